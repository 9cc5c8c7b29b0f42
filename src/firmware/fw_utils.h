// Firmware container: a 72-byte header followed by the image (extension .kfw).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

class QDataStream;
class QIODevice;

// Every number is an unsigned 32-bit little-endian field in the file.
struct KFWHeader
{
    static constexpr int Size = 72;
    static constexpr int TextSize = 20;

    char banner[TextSize] = {};      // "KALVENOR FIRMWARE", zero-padded
    char device_name[TextSize] = {}; // UTF-8, zero-padded; no terminator when 20 bytes long
    quint32 image_size = 0;          // image bytes after the header
    quint32 device_code = 0;         // device type the image is for
    quint32 version = 0;             // major in bits 8-15, minor in bits 0-7
    quint32 raw_chsum = 0;           // XOR of the plain image words
    quint32 enc_chsum = 0;           // XOR of the image words as stored
    quint32 date = 0;                // year bits 16-31, month bits 8-15, day bits 0-7
    quint32 time = 0;                // hour bits 16-23, minute bits 8-15, second bits 0-7
    quint32 flags = 0;               // bit 0: the image is masked
};

// Largest image a container may hold or the wizard loads (it is held in memory whole).
constexpr quint32 MaxKFWImageSize = 64u << 20;

// The 72 header bytes, raw, whatever byte order the stream is set to.
QDataStream& operator<<(QDataStream& stream, const KFWHeader& header);
QDataStream& operator>>(QDataStream& stream, KFWHeader& header);

bool isKFWEncrypted(const KFWHeader& header);

// Reads a container into buffer, whose size the caller chooses (at least image_size); true when both
// checksums match. The buffer then holds the image as stored, then 0xFF up to its size.
bool loadKFW(const QString& fileName, KFWHeader& header, QByteArray& buffer);
// The same from an open device; name only goes into the log lines.
bool readKFW(QIODevice& in, const QString& name, KFWHeader& header, QByteArray& buffer);

// Makes a container of imageSize image bytes (the raw image cut or filled with 0xFF) and writes it whole
// or not at all.
bool createKFW(const QString& outFile, const QString& inFile, unsigned deviceCode, const QString& deviceName,
               unsigned major, unsigned minor, bool encrypt, unsigned imageSize);

// The header of a container made at the given local time from the image as it will be stored
// (masked when encrypt is set): what createKFW writes.
KFWHeader makeKFWHeader(const QByteArray& storedImage, unsigned deviceCode, const QString& deviceName,
                        unsigned major, unsigned minor, bool encrypt, const QDateTime& when);
