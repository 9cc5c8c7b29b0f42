// The spectrum decoder's table: one row per family difference, frames built byte by byte.

#include "familyspectrum.h"

#include <QTest>

#include <cstring>
#include <vector>

using Bytes = std::vector<unsigned char>;
// Registering both types with the meta-type system lets QTest::addColumn and QFETCH carry them
// through the data table.
Q_DECLARE_METATYPE(FamilySpectrum::Layout)
Q_DECLARE_METATYPE(Bytes)

namespace {

// Writes v little-endian, low byte first: 652 (0x028C) lands as 0x8C then 0x02. The caller must
// keep at + 1 inside b.
void put16(Bytes& b, std::size_t at, quint16 v)
{
    b[at] = uchar(v);
    b[at + 1] = uchar(v >> 8);
}

// Uses the same low-first order over four bytes, so 123456 (0x0001E240) is stored as 0x40, 0xE2,
// 0x01, 0x00.
void put32(Bytes& b, std::size_t at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = uchar(v >> (8 * i));
}

// Counts i + 1 (u16 or u32) from offset for n channels.
void fill(Bytes& b, std::size_t offset, int n, int width)
{
    // Channel i holds i + 1, so a first count reads 1 and the last of n reads n. A row that
    // expects 0 for the last value therefore shows that the decoder dropped or zeroed that
    // channel. Any width other than 2 writes u32.
    for (int i = 0; i < n; ++i) {
        if (width == 2)
            put16(b, offset + 2 * std::size_t(i), quint16(i + 1));
        else
            put32(b, offset + 4 * std::size_t(i), quint32(i + 1));
    }
}

Bytes m15Frame()
{
    // 552 bytes is the 40-byte header plus 256 u16 counts. The header holds the sequence at 4,
    // live time at 16, clock time at 20 and total at 24.
    Bytes b(552);
    put32(b, 4, 77);
    put32(b, 16, 900);
    put32(b, 20, 1000);
    put32(b, 24, 123456);
    fill(b, 40, 256, 2);
    return b;
}

Bytes m16Frame(qint16 channels, std::size_t countsRoom)
{
    // A 22-byte header, then room for countsRoom u16 counts. The room is independent of the stated
    // channel count, so rows can state more or fewer channels than actually fit.
    Bytes b(22 + 2 * countsRoom);
    put32(b, 0, 90);
    put32(b, 4, 100);
    put32(b, 8, 5000);
    put16(b, 12, quint16(channels));
    // The value 652 is expected back as FWHM 6.52, which is a division by 100.
    put16(b, 14, 652);
    // -2 is stored as 0xFFFE, and the decoder must sign-extend it to 0xFFFFFFFE.
    put16(b, 20, quint16(qint16(-2)));
    fill(b, 22, int(countsRoom), 2);
    return b;
}

Bytes m22Frame()
{
    // A 12-byte header plus 512 u16 counts, all 7. The expected times stay 0 even though the words
    // at 0, 4 and 8 are set.
    Bytes b(1036);
    put32(b, 0, 5);
    put32(b, 4, 6);
    put32(b, 8, 2);
    for (int i = 0; i < 512; ++i)
        put16(b, 12 + 2 * std::size_t(i), 7);
    return b;
}

Bytes m28Frame(qint32 channels, std::size_t countsRoom)
{
    // A 228-byte header, then u32 counts. The channel count at 0 is signed, so -1 and 5000 test
    // both ends of its range.
    Bytes b(228 + 4 * countsRoom);
    put32(b, 0, quint32(channels));
    put16(b, 4, 652);
    put16(b, 6, 31);
    // Clock time 2000 is at 110, live time 1800 at 114, and the total 4321 is a u16 at 118.
    put32(b, 110, 2000);
    put32(b, 114, 1800);
    put16(b, 118, 4321);
    fill(b, 228, int(countsRoom), 4);
    return b;
}

Bytes m26File(quint16 channels, quint16 bytesPerChannel, std::size_t countsBytes)
{
    // A 32-byte header. The word at 4 (12) is not checked. The FWHM at 28 is expected unscaled
    // (45).
    Bytes b(32 + countsBytes);
    put32(b, 0, 70000);
    put32(b, 4, 12);
    put32(b, 8, 950);
    put32(b, 12, 1000);
    put32(b, 16, 8);
    put16(b, 24, channels);
    put16(b, 26, bytesPerChannel);
    put16(b, 28, 45);
    // The number of counts written is bytes divided by width: 2048 / 4 = 512. This is why the row
    // stating 1024 channels expects a size of 512.
    fill(b, 32, int(countsBytes / (bytesPerChannel == 2 ? 2 : 4)), bytesPerChannel == 2 ? 2 : 4);
    return b;
}

} // namespace

class TestFamilySpectrum : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void nullPayloadGivesNoCounts();
};

void TestFamilySpectrum::decode_data()
{
    using L = FamilySpectrum::Layout;
    QTest::addColumn<L>("layout");
    QTest::addColumn<Bytes>("payload");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("secondLast");
    QTest::addColumn<int>("last");
    QTest::addColumn<uint>("live");
    QTest::addColumn<uint>("clock");
    QTest::addColumn<uint>("total");
    QTest::addColumn<uint>("sequence");
    QTest::addColumn<float>("fwhm");

    QTest::newRow("M15: 256 u16 counts from 40, last kept")
        << L::M15 << m15Frame() << 256 << 1 << 255 << 256 << 900u << 1000u << 123456u << 77u << 0.0f;
    Bytes shortM15 = m15Frame();
    // Cut to 240 bytes, only 100 counts remain. The size stays 256, and channels 100 to 255 read
    // 0.
    shortM15.resize(40 + 2 * 100);
    QTest::newRow("M15: short frame, missing counts 0")
        << L::M15 << shortM15 << 256 << 1 << 0 << 0 << 900u << 1000u << 123456u << 77u << 0.0f;
    QTest::newRow("M16: stated count, last zeroed, i16 sequence sign-extended")
        << L::M16 << m16Frame(1024, 1024) << 1024 << 1 << 1023 << 0 << 90u << 100u << 5000u << 0xFFFFFFFEu
        << 6.52f;
    // The frame states 2000 channels but holds only 300 counts, so the size is 300 and the last
    // channel is zeroed.
    QTest::newRow("M16: count beyond the frame cut to the counts received")
        << L::M16 << m16Frame(2000, 300) << 300 << 1 << 299 << 0 << 90u << 100u << 5000u << 0xFFFFFFFEu
        << 6.52f;
    QTest::newRow("M16: negative count")
        << L::M16 << m16Frame(-5, 10) << 0 << 0 << 0 << 0 << 90u << 100u << 5000u << 0xFFFFFFFEu << 6.52f;
    QTest::newRow("M22: 0-510 filled, 511 stays 0, no times")
        << L::M22 << m22Frame() << 512 << 7 << 7 << 0 << 0u << 0u << 0u << 0u << 0.0f;
    QTest::newRow("M28: i32 count, u32 counts at 228, 32-bit times, last zeroed")
        << L::M28 << m28Frame(1024, 1024) << 1024 << 1 << 1023 << 0 << 1800u << 2000u << 4321u << 31u
        << 6.52f;
    // 1100 counts are supplied, but the size is capped at 1024.
    QTest::newRow("M28: count above the room of 1024") << L::M28 << m28Frame(5000, 1100) << 1024 << 1 << 1023
                                                       << 0 << 1800u << 2000u << 4321u << 31u << 6.52f;
    QTest::newRow("M28: negative count")
        << L::M28 << m28Frame(-1, 16) << 0 << 0 << 0 << 0 << 1800u << 2000u << 4321u << 31u << 6.52f;
    QTest::newRow("M26: 2 bytes per channel, u16 counts, FWHM unscaled")
        << L::M26 << m26File(512, 2, 1024) << 512 << 1 << 511 << 512 << 950u << 1000u << 70000u << 8u
        << 45.0f;
    QTest::newRow("M26: 4 bytes per channel, u32 counts")
        << L::M26 << m26File(512, 4, 2048) << 512 << 1 << 511 << 512 << 950u << 1000u << 70000u << 8u
        << 45.0f;
    QTest::newRow("M26: count beyond the bytes read") << L::M26 << m26File(1024, 4, 2048) << 512 << 1 << 511
                                                      << 512 << 950u << 1000u << 70000u << 8u << 45.0f;
}

void TestFamilySpectrum::decode()
{
    QFETCH(FamilySpectrum::Layout, layout);
    QFETCH(Bytes, payload);
    QFETCH(int, size);
    QFETCH(int, first);
    QFETCH(int, secondLast);
    QFETCH(int, last);

    const auto spectrum = FamilySpectrum::makeSpectrum(layout, payload.data(), payload.size());
    QCOMPARE(int(spectrum->size()), size);
    // An empty spectrum has no elements to index, so the value checks are skipped for rows of size
    // 0.
    if (size > 0) {
        QCOMPARE(spectrum->data().first(), first);
        QCOMPARE(spectrum->data().at(size - 2), secondLast);
        QCOMPARE(spectrum->data().last(), last);
    }
    QTEST(spectrum->liveTime(), "live");
    QTEST(spectrum->clockTime(), "clock");
    QTEST(spectrum->totalCount(), "total");
    QTEST(spectrum->sequenceNumber(), "sequence");
    QTEST(spectrum->fwhmCs137(), "fwhm");
    // type() is 0 for every layout in the table.
    QCOMPARE(spectrum->type(), 0u);
}

void TestFamilySpectrum::nullPayloadGivesNoCounts()
{
    using L = FamilySpectrum::Layout;
    for (L layout : {L::M15, L::M16, L::M22, L::M26, L::M28}) {
        // A null pointer with a non-zero length must not be read: the counts must all be zero and
        // the live time 0.
        const auto d = FamilySpectrum::decode(layout, nullptr, 100);
        QVERIFY(std::all_of(d.counts.cbegin(), d.counts.cend(), [](int c) { return c == 0; }));
        QCOMPARE(d.liveTime, 0u);
    }
}

QTEST_GUILESS_MAIN(TestFamilySpectrum)
#include "tst_familyspectrum.moc"
