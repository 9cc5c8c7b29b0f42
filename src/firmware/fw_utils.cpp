/*
 * Reads and writes firmware containers made of a 72-byte header, stored field by field in
 * little-endian order, followed by the image. encodeHeader and decodeHeader walk the Numbers table
 * of member pointers, so the table's order is the file layout; the stream operators, readKFW and
 * createKFW all go through them. readKFW checks both header checksums against the loaded image.
 * createKFW builds the image, masks it when asked, derives the header with makeKFWHeader and
 * writes both through a QSaveFile.
 */
#include "fw_utils.h"

#include "Console.h"
#include "kfw_mask.h"
#include "wholefile.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr char Banner[] = "KALVENOR FIRMWARE";
constexpr quint32 EncryptedFlag = 1;

// The numbers follow the two text fields, in this order.
constexpr int NumbersAt = 2 * KFWHeader::TextSize;
// Each entry takes 4 bytes in turn from offset 40: image_size at 40, device_code at 44, and so on
// up to flags at 68.
constexpr quint32 KFWHeader::*Numbers[] = {&KFWHeader::image_size, &KFWHeader::device_code, &KFWHeader::version,
                                           &KFWHeader::raw_chsum,  &KFWHeader::enc_chsum,   &KFWHeader::date,
                                           &KFWHeader::time,       &KFWHeader::flags};
// 40 text bytes plus 8 numbers of 4 bytes give 72; adding or dropping a field without changing
// Size stops the build.
static_assert(NumbersAt + 4 * std::size(Numbers) == KFWHeader::Size, "the numbers fill the header");

QByteArray encodeHeader(const KFWHeader& h)
{
    QByteArray raw(KFWHeader::Size, '\0');
    std::memcpy(raw.data(), h.banner, KFWHeader::TextSize);
    std::memcpy(raw.data() + KFWHeader::TextSize, h.device_name, KFWHeader::TextSize);
    for (size_t i = 0; i < std::size(Numbers); ++i)
        qToLittleEndian<quint32>(h.*Numbers[i], raw.data() + NumbersAt + 4 * i);
    return raw;
}

KFWHeader decodeHeader(const char* raw)
{
    KFWHeader h;
    std::memcpy(h.banner, raw, KFWHeader::TextSize);
    std::memcpy(h.device_name, raw + KFWHeader::TextSize, KFWHeader::TextSize);
    for (size_t i = 0; i < std::size(Numbers); ++i)
        h.*Numbers[i] = qFromLittleEndian<quint32>(raw + NumbersAt + 4 * i);
    return h;
}

quint32 wordChecksum(const QByteArray& image, bool masked)
{
    // With masked set, each word is unmasked before it is XORed, so a stored masked image yields
    // the plain image's checksum without unmasking a copy.
    return kfw_word_checksum(reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()),
                             masked ? 1 : 0);
}

void logFailure(const char* level, const QString& what, const QString& name)
{
    Console::log(level, what + name + QLatin1Char('!'));
}

} // namespace

QDataStream& operator<<(QDataStream& stream, const KFWHeader& header)
{
    const QByteArray raw = encodeHeader(header);
    stream.writeRawData(raw.constData(), int(raw.size()));
    return stream;
}

QDataStream& operator>>(QDataStream& stream, KFWHeader& header)
{
    // On a short read the header keeps its old value and the stream reports ReadPastEnd.
    char raw[KFWHeader::Size];
    if (stream.readRawData(raw, KFWHeader::Size) == KFWHeader::Size)
        header = decodeHeader(raw);
    else
        stream.setStatus(QDataStream::ReadPastEnd);
    return stream;
}

bool isKFWEncrypted(const KFWHeader& header)
{
    return header.flags & EncryptedFlag;
}

bool loadKFW(const QString& fileName, KFWHeader& header, QByteArray& buffer)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return readKFW(file, fileName, header, buffer);
}

bool readKFW(QIODevice& in, const QString& name, KFWHeader& header, QByteArray& buffer)
{
    char raw[KFWHeader::Size];
    if (in.read(raw, KFWHeader::Size) != KFWHeader::Size)
        return false;
    header = decodeHeader(raw);
    // The caller sizes the buffer; one smaller than the declared image is refused before anything
    // is read into it.
    if (quint64(buffer.size()) < header.image_size)
        return false;
    // Bytes past what the device delivers stay 0xFF, and the checksums below cover the whole
    // buffer, this padding included.
    buffer.fill(char(0xFF));
    if (in.read(buffer.data(), qint64(header.image_size)) < 0)
        return false;

    const quint32 stored = wordChecksum(buffer, false);
    // For a plain image the stored and plain checksums are the same value; for a masked image the
    // plain one unmasks each word as it goes.
    const quint32 plain = isKFWEncrypted(header) ? wordChecksum(buffer, true) : stored;
    if (plain != header.raw_chsum) {
        logFailure("MAIN", QStringLiteral("Incorrect raw checksum while loading"), name);
        return false;
    }
    if (stored != header.enc_chsum) {
        logFailure("MAIN", QStringLiteral("Incorrect enc checksum while loading"), name);
        return false;
    }
    return true;
}

KFWHeader makeKFWHeader(const QByteArray& storedImage, unsigned deviceCode, const QString& deviceName,
                        unsigned major, unsigned minor, bool encrypt, const QDateTime& when)
{
    KFWHeader h;
    std::memcpy(h.banner, Banner, sizeof Banner - 1);
    const QByteArray name = deviceName.toUtf8();
    // A name longer than 20 UTF-8 bytes is cut, possibly inside a multi-byte character; a shorter
    // one keeps the zero padding.
    std::memcpy(h.device_name, name.constData(), std::min<size_t>(size_t(name.size()), KFWHeader::TextSize));
    h.image_size = quint32(storedImage.size());
    h.device_code = deviceCode;
    // Only the low 8 bits of each part are kept: major 2 and minor 5 give 0x0205, and major 300
    // puts 44 in the high byte.
    h.version = (major & 0xFF) << 8 | (minor & 0xFF);
    // storedImage is already masked when encrypt is set, so raw_chsum unmasks it to describe the
    // plain image, while enc_chsum describes the bytes as written.
    h.raw_chsum = wordChecksum(storedImage, encrypt);
    h.enc_chsum = wordChecksum(storedImage, false);
    const QDate date = when.date();
    const QTime time = when.time();
    h.date = quint32(date.year() & 0xFFFF) << 16 | quint32(date.month() & 0xFF) << 8 | quint32(date.day() & 0xFF);
    h.time = quint32(time.hour() & 0xFF) << 16 | quint32(time.minute() & 0xFF) << 8 | quint32(time.second() & 0xFF);
    h.flags = encrypt ? EncryptedFlag : 0;
    return h;
}

bool createKFW(const QString& outFile, const QString& inFile, unsigned deviceCode, const QString& deviceName,
               unsigned major, unsigned minor, bool encrypt, unsigned imageSize)
{
    QFile input(inFile);
    if (!input.open(QIODevice::ReadOnly)) {
        logFailure("ERROR", QStringLiteral("Can't open file "), inFile);
        return false;
    }
    if (imageSize > MaxKFWImageSize) {
        logFailure("ERROR", QStringLiteral("Image too large for a firmware container: "), inFile);
        return false;
    }
    // A raw file shorter than imageSize leaves the rest as 0xFF; a longer one is cut at imageSize.
    QByteArray image(qsizetype(imageSize), char(0xFF));
    const qint64 wanted = std::min<qint64>(input.size(), imageSize);
    if (input.read(image.data(), wanted) != wanted) {
        logFailure("DEVICES", QStringLiteral("Can't read data from "), inFile);
        return false;
    }
    input.close();

    // Masking happens before the header is made, so enc_chsum matches the stored bytes that
    // readKFW will see.
    if (encrypt)
        kfw_mask_image(reinterpret_cast<uint8_t*>(image.data()), size_t(image.size()));
    const KFWHeader header =
        makeKFWHeader(image, deviceCode, deviceName, major, minor, encrypt, QDateTime::currentDateTime());

    // Because the output is a QSaveFile, outFile is replaced only when the commit succeeds.
    QSaveFile output(outFile);
    if (!wholefile::open(output)) {
        logFailure("ERROR", QStringLiteral("Can't open file "), outFile);
        return false;
    }
    QDataStream stream(&output);
    stream << header;
    output.write(image);
    if (!wholefile::commit(output)) {
        logFailure("ERROR", QStringLiteral("Can't write file "), outFile);
        return false;
    }
    return true;
}
