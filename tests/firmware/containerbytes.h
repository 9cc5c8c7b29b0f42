// Firmware containers assembled byte by byte at the header's offsets, independent of the container code,
// and the log lines the back end passes on.
#pragma once

#include "kfw_mask.h"
#include "logcapture.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

namespace fwtest {

// Puts the least significant byte first, so 0x0105 becomes the bytes 05 01 00 00.
inline QByteArray le32(quint32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

// XOR of the whole little-endian words.
inline quint32 wordXor(const QByteArray& image)
{
    quint32 sum = 0;
    // Stops at the last whole word, so one to three trailing bytes never count. For example, 01 00
    // 00 00 02 00 00 00 gives 1 ^ 2 = 3.
    for (qsizetype i = 0; i + 4 <= image.size(); i += 4)
        sum ^= quint32(quint8(image[i])) | quint32(quint8(image[i + 1])) << 8 | quint32(quint8(image[i + 2])) << 16 |
               quint32(quint8(image[i + 3])) << 24;
    return sum;
}

inline QByteArray masked(QByteArray image)
{
    // The array comes in by value and data() gives this copy its own buffer, so only the copy is
    // masked and the caller's bytes stay as they were.
    kfw_mask_image(reinterpret_cast<uint8_t*>(image.data()), size_t(image.size()));
    return image;
}

// Holds a firmware image and its header fields. bytes() lays them out as the back end expects to
// read them.
struct Container
{
    QByteArray plain;
    quint32 deviceCode = 12;
    quint32 version = 0x0105;
    bool masked = false;
    // Packs the year into the top half, then the month and the day, one byte each. The time below
    // packs hours, minutes and seconds the same way.
    quint32 date = 2014u << 16 | 12u << 8 | 1u; // 1 December 2014
    quint32 time = 9u << 16 | 5u << 8 | 3u;     // 09:05:03
    QByteArray name = "TQ-70";

    QByteArray stored() const { return masked ? fwtest::masked(plain) : plain; }

    QByteArray bytes() const
    {
        // The header is a 20-byte padded magic string and a 20-byte padded name. Eight
        // little-endian words follow, at offsets 40 to 68: stored size, device code, version,
        // plain checksum, stored checksum, date, time and the masked flag. The image starts at 72.
        QByteArray out = QByteArray("KALVENOR FIRMWARE").leftJustified(20, '\0');
        out += name.left(20).leftJustified(20, '\0');
        const QByteArray image = stored();
        // One checksum covers the plain image and one covers the stored image. The two are equal
        // when masked is false.
        out += le32(quint32(image.size())) + le32(deviceCode) + le32(version) + le32(wordXor(plain)) +
               le32(wordXor(image)) + le32(date) + le32(time) + le32(masked ? 1 : 0);
        return out + image;
    }
};

// A linear congruential sequence that takes byte 2 of each state. The same size and seed always
// give the same bytes, so a test can rebuild its expected image.
inline QByteArray pattern(int size, int seed = 1)
{
    QByteArray b(size, '\0');
    quint32 x = quint32(seed) * 2654435761u;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 16);
    }
    return b;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // False when the file cannot be opened or fewer bytes were written than given.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, the same result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a log capture holds, as "LEVEL|text" lines.
inline QStringList logLines(const logtest::LogCapture& log)
{
    QStringList lines;
    for (const logtest::CapturedLine& line : log.lines())
        lines << QString::fromStdString(line.level) + QLatin1Char('|') + QString::fromStdString(line.text);
    return lines;
}

} // namespace fwtest
