/*
 * Checks three formats through QDataStream: WAV::resample on 8-bit mono files, the reader and
 * writer for Durvik_vx12_stab_file logs, and the M20_conc_lut and M21_conc_lut tables. The helpers
 * build inputs by hand and run each operation over an in-memory QByteArray, so exact byte
 * positions in the output can be checked. The log tests depend on two helpers. filledLog puts a
 * varying value in every byte. readLog presets its target to 0xEE. Together they make any field
 * the reader neither reads nor clears show up in the comparisons.
 */
#include "concentration_serializer.h"
#include "stabilization_log_serializer.h"
#include "wav_resample.h"

#include <QBuffer>
#include <QDataStream>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace {

// Encodes a 32-bit value as four little-endian bytes, the byte order WAV headers use for their
// sizes and rates.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A canonical 8-bit mono PCM header.
QByteArray wavHeader(quint32 rate, quint32 dataSize)
{
    // Builds the 44-byte header. The RIFF size is dataSize + 36 because it counts everything after
    // its own field. The byte rate equals the sample rate because each sample is one byte.
    return "RIFF" + le32(dataSize + 36) + "WAVEfmt " + le32(16) + QByteArray::fromHex("01000100") +
           le32(rate) + le32(rate) + QByteArray::fromHex("01000800") + "data" + le32(dataSize);
}

// Each value is cut to one byte, so samples are given as 0 to 255 and compared as raw bytes.
QByteArray samples(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes += char(v);
    return bytes;
}

// Runs WAV::resample from an in-memory source to an in-memory target; the input is taken by value
// so the QBuffer can point at a local copy.
QByteArray resampled(QByteArray input, unsigned int rate)
{
    QBuffer in(&input);
    in.open(QIODevice::ReadOnly);
    QDataStream source(&in);
    QByteArray output;
    QDataStream target(&output, QIODevice::WriteOnly);
    WAV::resample(source, target, rate);
    return output;
}

// Serializes a log in the given byte order; the status is read before the stream goes out of
// scope, so tests can see WriteFailed.
QByteArray written(const Durvik_vx12_stab_file& file, QDataStream::ByteOrder order,
                   QDataStream::Status* status = nullptr)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(order);
    stream << file;
    if (status)
        *status = stream.status();
    return bytes;
}

std::unique_ptr<Durvik_vx12_stab_file> readLog(const QByteArray& bytes, QDataStream::ByteOrder order,
                                               QDataStream::Status* status = nullptr)
{
    // Every byte starts as 0xEE so a field the reader leaves untouched cannot pass for zero;
    // isZero and the short-stream checks rely on this.
    auto file = std::make_unique<Durvik_vx12_stab_file>();
    std::memset(static_cast<void*>(file.get()), 0xEE, sizeof(Durvik_vx12_stab_file)); // cleared by the reader
    QDataStream stream(bytes);
    stream.setByteOrder(order);
    stream >> *file;
    if (status)
        *status = stream.status();
    return file;
}

// A log whose every field holds something, with `count` records said to follow.
std::unique_ptr<Durvik_vx12_stab_file> filledLog(quint16 count)
{
    // Writes i × 31 + 7 into every byte so neighbouring bytes differ and no field is zero by
    // chance; the marked values below then sit at the first and last positions stabLogSizes
    // checks.
    auto file = std::make_unique<Durvik_vx12_stab_file>();
    auto* bytes = reinterpret_cast<unsigned char*>(file.get());
    for (std::size_t i = 0; i < sizeof(Durvik_vx12_stab_file); ++i)
        bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    file->header.header_word_1 = 0x0102;
    file->header.record_count = count;
    file->header.byte_block_1[0] = 0xB1;
    // Index 106 is the last of the 107 bytes in block 5, at stream offset 137: 10 bytes of words
    // and count, then blocks of 5, 6, 5 and 5 bytes, put block 5 at offset 31.
    file->header.byte_block_5[106] = 0xB5;
    file->header.final_byte = 0xFB;
    file->records[0].record_word_1 = 0xA1A2;
    file->records[0].record_word_8 = 0xA8A9;
    file->records[0].record_data[0] = 0xD0;
    // Index 3839 is the last data byte: 16 bytes of eight words plus 3840 data bytes make the
    // 3856-byte record.
    file->records[1].record_data[3839] = 0xDF;
    return file;
}

// Compares field by field rather than with one memcmp so that any padding bytes inside the struct,
// which hold the fill pattern or 0xEE, play no part.
bool sameHeader(const Durvik_vx12_stab_hdr& a, const Durvik_vx12_stab_hdr& b)
{
    return a.header_word_1 == b.header_word_1 && a.header_word_2 == b.header_word_2 &&
           a.header_word_3 == b.header_word_3 && a.header_word_4 == b.header_word_4 &&
           a.record_count == b.record_count && !std::memcmp(a.byte_block_1, b.byte_block_1, 5) &&
           !std::memcmp(a.byte_block_2, b.byte_block_2, 6) &&
           !std::memcmp(a.byte_block_3, b.byte_block_3, 5) &&
           !std::memcmp(a.byte_block_4, b.byte_block_4, 5) &&
           !std::memcmp(a.byte_block_5, b.byte_block_5, 107) && a.final_byte == b.final_byte;
}

bool sameRecord(const Durvik_vx12_stab_record& a, const Durvik_vx12_stab_record& b)
{
    return a.record_word_1 == b.record_word_1 && a.record_word_2 == b.record_word_2 &&
           a.record_word_3 == b.record_word_3 && a.record_word_4 == b.record_word_4 &&
           a.record_word_5 == b.record_word_5 && a.record_word_6 == b.record_word_6 &&
           a.record_word_7 == b.record_word_7 && a.record_word_8 == b.record_word_8 &&
           !std::memcmp(a.record_data, b.record_data, sizeof a.record_data);
}

bool isZero(const Durvik_vx12_stab_record& r)
{
    // A value-initialized record, all words and data zero, for checking slots beyond the record
    // count.
    static const Durvik_vx12_stab_record zero{};
    return sameRecord(r, zero);
}

// Fills Table::Size bytes with seed + 3i; different seeds give the two tables different contents,
// so swapping them would show.
template <class Table> Table patternTable(int seed)
{
    Table table;
    for (std::size_t i = 0; i < Table::Size; ++i)
        table.data()[i] = static_cast<unsigned char>(seed + i * 3);
    return table;
}

} // namespace

class TestSideFormats : public QObject
{
    Q_OBJECT

private slots:
    // 1000 samples at 8000 per second to 11025: 1378 samples, the header's sizes and rates with them.
    void wavTo11025()
    {
        // Samples alternate 0 and 100, so each interpolated value shows how far its position lies
        // from a whole sample.
        QByteArray source;
        for (int i = 0; i < 1000; ++i)
            source += char(i % 2 * 100);
        // 1000 × 11025 / 8000 is 1378.125, cut down to 1378 output samples.
        const QByteArray out = resampled(wavHeader(8000, 1000) + source, 11025);
        QCOMPARE(out.size(), 44 + 1378);
        QCOMPARE(out.left(44), wavHeader(11025, 1378)); // chunk size 1414; the other bytes as they were
        QCOMPARE(quint8(out[44]), quint8(0));           // the first sample
        // Output i lies at source position i x 1000 / 1378 between samples 0, 100, 0, 100, ...
        QCOMPARE(quint8(out[44 + 1]), quint8(73));  // 0.7257: 72.57
        QCOMPARE(quint8(out[44 + 2]), quint8(55));  // 1.4514: 100 x 0.5486
        QCOMPARE(quint8(out[44 + 3]), quint8(18));  // 2.1771: 100 x 0.1771
        QCOMPARE(quint8(out[44 + 689]), quint8(0)); // exactly sample 500
    }

    void wavSamples_data()
    {
        QTest::addColumn<quint32>("sourceRate");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<QByteArray>("expected");
        // Halving the rate keeps every second sample: the outputs come from source positions 0, 2,
        // 4 and 6.
        QTest::newRow("halved") << 8u << samples({0, 10, 20, 30, 40, 50, 60, 70}) << 4u
                                << samples({0, 20, 40, 60});
        QTest::newRow("same rate") << 22050u << samples({255, 0, 128, 7, 200}) << 22050u
                                   << samples({255, 0, 128, 7, 200});
        // Past the last sample there is nothing to interpolate with: it stands alone; halves round up.
        QTest::newRow("stretched") << 1u << samples({10, 20}) << 4u
                                   << samples({10, 13, 15, 18, 20, 20, 20, 20});
        QTest::newRow("no samples") << 8000u << QByteArray() << 11025u << QByteArray();
        // With a source rate of 0 the samples are copied unchanged, though the output header still
        // carries the target rate of 8000.
        QTest::newRow("source rate 0 keeps the samples")
            << 0u << samples({1, 2, 3}) << 8000u << samples({1, 2, 3});
        // A target rate of 0 yields a header with rate 0 and no samples.
        QTest::newRow("rate 0") << 8000u << samples({1, 2, 3}) << 0u << QByteArray();
        // One sample at three times the rate gives three outputs, each a copy of it.
        QTest::newRow("a single sample") << 100u << samples({9}) << 300u << samples({9, 9, 9});
    }

    void wavSamples()
    {
        QFETCH(quint32, sourceRate);
        QFETCH(QByteArray, source);
        QFETCH(quint32, rate);
        QFETCH(QByteArray, expected);
        // The source header states the real sample count; the expected header carries the target
        // rate and the expected count.
        const QByteArray out = resampled(wavHeader(sourceRate, quint32(source.size())) + source, rate);
        QCOMPARE(out.left(44), wavHeader(rate, quint32(expected.size())));
        QCOMPARE(out.mid(44), expected);
    }

    // Only the samples the stream delivers are used, however many the header claims.
    void wavShortStreamAndHeader()
    {
        // The header claims 0xFFFFFFF0 bytes of data but only 3 follow; the output header reports
        // 3.
        const QByteArray out = resampled(wavHeader(8000, 0xFFFFFFF0u) + samples({5, 6, 7}), 8000);
        QCOMPARE(out, wavHeader(8000, 3) + samples({5, 6, 7}));
        // A header one byte short of 44 produces no output at all, not even a header.
        QCOMPARE(resampled(wavHeader(8000, 10).left(43), 8000), QByteArray());
        QCOMPARE(resampled(QByteArray(), 8000), QByteArray());
    }

    void stabLogSizes()
    {
        auto log = filledLog(0);
        // With a record count of 0 nothing is written, not even the header.
        QCOMPARE(written(*log, QDataStream::BigEndian), QByteArray());
        log->header.record_count = 2;
        const QByteArray bytes = written(*log, QDataStream::BigEndian);
        // 139 header bytes and two records of 3856 bytes each: 7851 in all.
        QCOMPARE(bytes.size(), 139 + 2 * 3856);
        // Words follow the stream's byte order: 0x0102 written big-endian appears as 01 02.
        QCOMPARE(bytes.mid(0, 2), QByteArray::fromHex("0102"));
        QCOMPARE(bytes.mid(8, 2), QByteArray::fromHex("0002")); // record count
        QCOMPARE(quint8(bytes[10]), quint8(0xB1));              // byte block 1
        QCOMPARE(quint8(bytes[137]), quint8(0xB5));             // the last byte of block 5
        QCOMPARE(quint8(bytes[138]), quint8(0xFB));             // final byte
        QCOMPARE(bytes.mid(139, 2), QByteArray::fromHex("A1A2"));
        QCOMPARE(bytes.mid(139 + 14, 2), QByteArray::fromHex("A8A9"));
        QCOMPARE(quint8(bytes[139 + 16]), quint8(0xD0));
        QCOMPARE(quint8(bytes[139 + 2 * 3856 - 1]), quint8(0xDF));
        // Little-endian output puts the low byte of the count first.
        QCOMPARE(written(*log, QDataStream::LittleEndian).mid(8, 2), QByteArray::fromHex("0200"));
    }

    void stabLogRoundTrip_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("big-endian") << int(QDataStream::BigEndian);
        QTest::newRow("little-endian") << int(QDataStream::LittleEndian);
    }

    void stabLogRoundTrip()
    {
        QFETCH(int, order);
        const auto byteOrder = QDataStream::ByteOrder(order);
        const auto log = filledLog(2);
        QDataStream::Status status;
        const auto back = readLog(written(*log, byteOrder), byteOrder, &status);
        QCOMPARE(status, QDataStream::Ok);
        QVERIFY(sameHeader(back->header, log->header));
        QVERIFY(sameRecord(back->records[0], log->records[0]));
        QVERIFY(sameRecord(back->records[1], log->records[1]));
        // Slots past the record count come back zero although readLog filled them with 0xEE, so
        // the reader clears them.
        for (int i = 2; i < Durvik_vx12_stab_file::MaxRecords; ++i)
            QVERIFY(isZero(back->records[i]));
    }

    // A stream that runs out leaves zeros from there on.
    void stabLogShortStream()
    {
        const auto log = filledLog(2);
        // The cut keeps the header, all of record 0 and 10 bytes of record 1, which cover its
        // first five two-byte words.
        const QByteArray bytes = written(*log, QDataStream::BigEndian).left(139 + 3856 + 10);
        const auto back = readLog(bytes, QDataStream::BigEndian);
        QVERIFY(sameHeader(back->header, log->header));
        QVERIFY(sameRecord(back->records[0], log->records[0]));
        QCOMPARE(back->records[1].record_word_5, log->records[1].record_word_5);
        // Word 6 would need bytes 10 and 11 of record 1, which were cut off, so it reads as zero.
        QCOMPARE(back->records[1].record_word_6, quint16(0));
        QCOMPARE(back->records[1].record_data[0], quint8(0));
        QCOMPARE(back->records[1].record_data[3839], quint8(0));
    }

    // No record beyond the 1024th is read or written; the stream says the count was out of range.
    void stabLogCountBeyondRoom()
    {
        const auto log = filledLog(1025);
        QDataStream::Status status;
        const QByteArray bytes = written(*log, QDataStream::BigEndian, &status);
        // 1025 exceeds the 1024 slots, so the writer marks the stream WriteFailed yet still emits
        // the header and 1024 records.
        QCOMPARE(status, QDataStream::WriteFailed);
        QCOMPARE(bytes.size(), 139 + 1024 * 3856);
        // The count written is capped at 1024, 0x0400 big-endian, matching the records actually
        // present.
        QCOMPARE(bytes.mid(8, 2), QByteArray::fromHex("0400"));

        QByteArray claimed = bytes;
        // A count of 0xFFFF is patched into the header to test the reader's own limit.
        claimed[8] = char(0xFF);
        claimed[9] = char(0xFF);
        claimed += QByteArray(3856, 'x'); // a 1025th record that must not be read
        const auto back = readLog(claimed, QDataStream::BigEndian, &status);
        QCOMPARE(status, QDataStream::ReadCorruptData);
        // The reader caps the count at 1024 and reports ReadCorruptData, while record 1023 still
        // holds what was written.
        QCOMPARE(back->header.record_count, quint16(1024));
        QVERIFY(sameRecord(back->records[1023], log->records[1023]));
    }

    void concentrationTables()
    {
        for (auto order : {QDataStream::BigEndian, QDataStream::LittleEndian}) {
            const auto m20 = patternTable<M20_conc_lut>(1);
            const auto m21 = patternTable<M21_conc_lut>(2);
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setByteOrder(order);
            out << m20 << m21;
            // Each table goes out as its 116 raw bytes in either byte order, with no length prefix
            // or swapping.
            QCOMPARE(bytes, QByteArray(reinterpret_cast<const char*>(m20.data()), 116) +
                                QByteArray(reinterpret_cast<const char*>(m21.data()), 116));
            M20_conc_lut m20Back;
            M21_conc_lut m21Back;
            QDataStream in(bytes);
            in.setByteOrder(order);
            in >> m20Back >> m21Back;
            QCOMPARE(std::memcmp(m20Back.data(), m20.data(), 116), 0);
            QCOMPARE(std::memcmp(m21Back.data(), m21.data(), 116), 0);
        }
    }

    // A short stream fills what it has; the rest of the table keeps its bytes.
    void concentrationTableShortStream()
    {
        auto table = patternTable<M21_conc_lut>(5);
        QDataStream in(QByteArray(10, '\0'));
        in >> table;
        // The same seed rebuilds the table's earlier contents, to compare the 106 untouched bytes
        // against.
        const auto before = patternTable<M21_conc_lut>(5);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(table.data()), 10), QByteArray(10, '\0'));
        QCOMPARE(std::memcmp(table.data() + 10, before.data() + 10, 106), 0);
    }
};

QTEST_GUILESS_MAIN(TestSideFormats)
#include "test_side_formats.moc"
