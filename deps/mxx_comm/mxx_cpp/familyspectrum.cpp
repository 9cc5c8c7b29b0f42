/*
 * Decodes a spectrum payload by finding the layout's row in a constant table and reading every
 * field through one bounds-checked reader, so all five layouts share one code path. decode first
 * settles the count width (fixed by the row, or read from the payload). It then settles the
 * channel count (fixed, or read and bounded by the row's room and by the counts the payload
 * carries), fills the counts and reads the scalar fields. makeSpectrum wraps the result in a
 * Spectrum. A field a layout lacks has the None type and reads 0.
 */
#include "familyspectrum.h"

#include "mxx_pack.h"

#include <algorithm>

namespace FamilySpectrum {

namespace {

enum class Type { None, U16, I16, U32, I32 };

// A value at a byte offset of the payload; Type::None marks a field the layout does not have.
struct Field
{
    std::size_t offset;
    Type type;
};

constexpr Field none{0, Type::None};

struct Row
{
    Layout layout;
    Field channelCount; // None: fixedChannels channels, missing counts read 0
    int fixedChannels;
    int roomChannels; // a stated count above it is cut
    std::size_t countsOffset;
    Field countWidth; // None: countType; else 2 means u16 counts, any other value u32
    Type countType;
    int filledChannels; // channels taken from the payload; 0: all
    // True for M16 and M28: the last channel is overwritten with 0 after filling, whatever the
    // payload held there.
    bool zeroLast;
    Field liveTime;
    Field clockTime;
    Field totalCount;
    Field sequenceNumber;
    Field fwhm;
    double fwhmDivisor;
};

// One row per Layout enumerator; rowOf dereferences the match, so each new enumerator needs a row
// here.
const Row rows[] = {
    {Layout::M15,
     none,
     256,
     256,
     40,
     none,
     Type::U16,
     0,
     false,
     {16, Type::U32},
     {20, Type::U32},
     {24, Type::U32},
     {4, Type::U32},
     none,
     1.0},
    {Layout::M16,
     {12, Type::I16},
     0,
     32767,
     22,
     none,
     Type::U16,
     0,
     true,
     {0, Type::U32},
     {4, Type::U32},
     {8, Type::U32},
     {20, Type::I16},
     {14, Type::I16},
     100.0},
    {Layout::M22, none, 512, 512, 12, none, Type::U16, 511, false, none, none, none, none, none, 1.0},
    {Layout::M26,
     {24, Type::U16},
     0,
     65535,
     32,
     {26, Type::U16},
     Type::U32,
     0,
     false,
     {8, Type::U32},
     {12, Type::U32},
     {0, Type::U32},
     {16, Type::U32},
     {28, Type::U16},
     1.0},
    {Layout::M28,
     {0, Type::I32},
     0,
     1024,
     228,
     none,
     Type::U32,
     0,
     true,
     {114, Type::U32},
     {110, Type::U32},
     {118, Type::U16},
     {6, Type::U16},
     {4, Type::U16},
     100.0},
};

std::size_t width(Type type)
{
    switch (type) {
    case Type::U16:
    case Type::I16:
        return 2;
    case Type::U32:
    case Type::I32:
        return 4;
    case Type::None:
        break;
    }
    return 0;
}

// The field's value; a field that lies outside the payload reads 0.
qint64 read(const unsigned char* payload, std::size_t size, Field field)
{
    const std::size_t w = width(field.type);
    // The test is written as w > size - offset so that offset + w cannot wrap; with offset 20,
    // width 4 and size 22 the field reads 0.
    if (w == 0 || !payload || field.offset > size || w > size - field.offset)
        return 0;
    const unsigned char* at = payload + field.offset;
    switch (field.type) {
    case Type::U16:
        return mxx_get_u16(at);
    case Type::I16:
        // Sign-extends the 16-bit value, so 0xFFFF reads -1 and a negative M16 channel count later
        // clamps to 0.
        return qint16(mxx_get_u16(at));
    case Type::U32:
        return mxx_get_u32(at);
    case Type::I32:
        return mxx_get_i32(at);
    case Type::None:
        break;
    }
    return 0;
}

const Row& rowOf(Layout layout)
{
    return *std::find_if(std::begin(rows), std::end(rows),
                         [layout](const Row& r) { return r.layout == layout; });
}

} // namespace

Decoded decode(Layout layout, const unsigned char* payload, std::size_t size)
{
    const Row& row = rowOf(layout);
    if (!payload)
        size = 0;
    Decoded d;
    // Only M26 reads a width word, at byte 26: 2 gives u16 counts and any other value u32. The
    // other layouts take the row's countType, so countBytes is never 0.
    const Type countType = row.countWidth.type == Type::None
                               ? row.countType
                               : (read(payload, size, row.countWidth) == 2 ? Type::U16 : Type::U32);
    const std::size_t countBytes = width(countType);
    // Whole counts present after countsOffset; a trailing partial count is dropped. For example,
    // M28 with size 238 gives (238 - 228) / 4 = 2.
    const std::size_t received = size > row.countsOffset ? (size - row.countsOffset) / countBytes : 0;

    qint64 channels = row.fixedChannels;
    if (row.channelCount.type != Type::None) {
        // Example for M16: a stated count of 1024 with only 500 counts in the payload gives 500
        // channels.
        channels = std::clamp<qint64>(read(payload, size, row.channelCount), 0, row.roomChannels);
        channels = std::min<qint64>(channels, qint64(received));
    }
    d.counts = QVector<int>(int(channels), 0);
    // M22 fills 511 of its 512 channels. A fixed-channel layout with a short payload fills only
    // the received counts and leaves the rest 0.
    const qint64 filled = std::min<qint64>(row.filledChannels > 0 ? row.filledChannels : channels,
                                           std::min<qint64>(channels, qint64(received)));
    for (qint64 i = 0; i < filled; ++i)
        d.counts[int(i)] =
            int(read(payload, size, {row.countsOffset + std::size_t(i) * countBytes, countType}));
    if (row.zeroLast && !d.counts.isEmpty())
        d.counts.last() = 0;

    // Fields the row marks as none, such as all of M22's, come out 0.
    d.liveTime = uint(read(payload, size, row.liveTime));
    d.clockTime = uint(read(payload, size, row.clockTime));
    d.totalCount = uint(read(payload, size, row.totalCount));
    d.sequenceNumber = uint(read(payload, size, row.sequenceNumber));
    // M16 and M28 divide by 100, so a raw 1234 gives 12.34; the others keep the raw value.
    d.fwhm = float(double(read(payload, size, row.fwhm)) / row.fwhmDivisor);
    return d;
}

std::shared_ptr<Spectrum> makeSpectrum(Layout layout, const unsigned char* payload, std::size_t size)
{
    const Decoded d = decode(layout, payload, size);
    return std::make_shared<Spectrum>(d.counts, d.liveTime, d.clockTime, d.totalCount, d.sequenceNumber,
                                      d.fwhm);
}

} // namespace FamilySpectrum
