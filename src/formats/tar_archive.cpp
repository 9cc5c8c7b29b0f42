#include "tar_archive.h"

#include <QByteArray>
#include <QDataStream>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace {

const int kBlock = 512;
const int kNameOffset = 0, kNameLength = 100;
const int kSizeOffset = 124, kSizeDigits = 11;
const int kTypeOffset = 156;
const int kMagicOffset = 257;
const int kPrefixOffset = 345, kPrefixLength = 155;
// Longest GNU long name kept; the rest of such a record is skipped.
const int kMaxLongName = 65536;

quint64 roundedUpToBlocks(quint64 size)
{
    return (size + kBlock - 1) / kBlock * kBlock;
}

// Bytes of a field up to its first NUL byte.
QByteArray fieldBytes(const char* field, int length)
{
    const void* end = std::memchr(field, 0, size_t(length));
    return QByteArray(field, end ? static_cast<const char*>(end) - field : length);
}

// Names are Latin-1 text.
QString fieldText(const char* field, int length)
{
    return QString::fromLatin1(fieldBytes(field, length));
}

// The size field: octal digits with blanks allowed around them, below 4 GiB.
std::optional<quint64> octalSize(const char* block)
{
    const QByteArray digits = fieldBytes(block + kSizeOffset, kSizeDigits).trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '7')
            return std::nullopt;
        value = value * 8 + quint64(c - '0');
    }
    if (value > 0xFFFFFFFFu)
        return std::nullopt;
    return value;
}

// Reads `length` bytes or fails.
bool readExactly(QDataStream& stream, char* buffer, int length)
{
    return stream.readRawData(buffer, length) == length;
}

// Skips up to `length` bytes (the stream takes at most an int at a time); the number skipped.
quint64 skip(QDataStream& stream, quint64 length)
{
    quint64 skipped = 0;
    while (skipped < length) {
        const int chunk = int(std::min<quint64>(length - skipped, INT_MAX));
        const int count = stream.skipRawData(chunk);
        if (count <= 0)
            break;
        skipped += quint64(count);
        if (count < chunk)
            break;
    }
    return skipped;
}

} // namespace

TARArchive::Entry::Entry(QDataStream& stream) : stream_(&stream)
{
    char block[kBlock];
    for (;;) {
        valid_ = readExactly(stream, block, kBlock) && !stream.atEnd();
        if (!valid_ || !readHeader(block))
            return;
        if (block[kTypeOffset] != 'L')
            return;
        if (!readLongName())
            return;
    }
}

// Takes size, name and type from a header block; false (and invalid) when the size is not a number.
bool TARArchive::Entry::readHeader(const char* block)
{
    const std::optional<quint64> size = octalSize(block);
    if (!size) {
        valid_ = false;
        return false;
    }
    size_ = *size;
    position_ = 0;
    if (name_.isEmpty()) {
        name_ = fieldText(block + kNameOffset, kNameLength);
        // POSIX ustar keeps the leading folders of a long path in the prefix field.
        const bool ustar = std::memcmp(block + kMagicOffset, "ustar\0", 6) == 0;
        const QString prefix = ustar ? fieldText(block + kPrefixOffset, kPrefixLength) : QString();
        if (!prefix.isEmpty())
            name_ = prefix + QLatin1Char('/') + name_;
    }
    switch (block[kTypeOffset]) {
    case '5':
        type_ = Directory;
        break;
    case '0':
        type_ = File;
        break;
    default:
        type_ = Other;
        break;
    }
    return true;
}

// The data of a GNU long-name record, over as many blocks as its size takes: the next member's name.
bool TARArchive::Entry::readLongName()
{
    const quint64 blocks = roundedUpToBlocks(size_);
    const int kept = int(std::min<quint64>(size_, kMaxLongName));
    QByteArray name(kept, '\0');
    valid_ = readExactly(*stream_, name.data(), kept) &&
             skip(*stream_, blocks - quint64(kept)) == blocks - quint64(kept);
    if (valid_)
        name_ = fieldText(name.constData(), int(name.size()));
    size_ = 0;
    return valid_;
}

int TARArchive::Entry::read(unsigned char* buffer, unsigned int maxLength)
{
    if (position_ >= size_ || !buffer || !valid_ || !stream_)
        return -1;
    const qint64 length =
        qint64(std::min<quint64>({quint64(maxLength), size_ - position_, quint64(INT_MAX)}));
    const qint64 count = stream_->readRawData(reinterpret_cast<char*>(buffer), length);
    if (count < 0)
        return -1;
    position_ += quint64(count);
    return int(count);
}

void TARArchive::Entry::finish()
{
    if (valid_ && stream_)
        skip(*stream_, roundedUpToBlocks(size_) - position_);
    valid_ = false;
    position_ = size_;
}

TARArchive::TARArchive(QDataStream& stream) : stream_(&stream) {}

bool TARArchive::next()
{
    if (!entry_.valid_ && entry_.stream_)
        return false; // the walk has ended
    entry_.finish();
    entry_ = Entry(*stream_);
    return entry_.isValid();
}
