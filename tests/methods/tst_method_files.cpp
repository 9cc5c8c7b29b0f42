// The workbench's files without a probe: the method text file (written, checked, refused), the numbers
// of the editor, and the calibration-spectrum file as an upload reads it and a download writes it.

#include "calibspectrumfile.h"
#include "m30records.h"
#include "methodnumbers.h"
#include "methodtextfile.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

M30_calibration_methods goldenMethod()
{
    M30_calibration_methods m;
    // Rows 0 to 6 all get values. Row 0 holds 0.5 to 3.0 in steps of 0.5, and row r index i holds
    // r*10+i+1, so row 3 index 2 is 33.
    for (int row = 0; row <= 6; ++row)
        for (int i = 0; i < 6; ++i)
            m.setValue(row, i, row == 0 ? 0.5f * float(i + 1) : float(row * 10 + i + 1));
    // This overwrites row 1 index 0 with a number that needs seven digits. general() writes it as
    // 1.23457e+06, which the golden test looks up by valueLine(1, 0).
    m.setValue(1, 0, 1234567.0f);
    // Only rows 1 to 6 get ROIs, a correction and limits here. Row 0's fields of these kinds are
    // left as the default record holds them.
    for (int row = 1; row <= 6; ++row) {
        for (int i = 0; i < 6; ++i) {
            // ROI low is 100*row+10*i and ROI high is 5.5 above it, so row 2 index 3 gets 230 and
            // 235.5.
            m.setRoiLow(row, i, float(100 * row + 10 * i));
            m.setRoiHigh(row, i, float(100 * row + 10 * i) + 5.5f);
        }
        m.setCorr(row, 1.0f + 0.125f * float(row));
        // Row 1's limit of 1e-7 is the case general() writes in exponent form, "1e-07". Rows 2 to
        // 6 get 0.002 to 0.006.
        m.setDetLimit(row, row == 1 ? 1e-7f : 0.001f * float(row));
        m.setAlarmLimit(row, 1000.0f * float(row) + 0.25f);
    }
    // The file takes the times of the background row.
    m.setMeasTime(0, 3600);
    m.setCalibTime(0, 7200);
    m.setBgTime(0, 1800);
    // Row 1 gets a measuring time of 1, which differs from row 0's 3600.
    m.setMeasTime(1, 1);
    return m;
}

QByteArray goldenFile()
{
    // The golden file is read from the directory named by TQ70_METHODS_DATA. An unset variable or
    // an unreadable file gives an empty array, which goldenMethodFile refuses through its isEmpty
    // check.
    QFile file(qEnvironmentVariable("TQ70_METHODS_DATA") + QStringLiteral("/golden_method.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> goldenLines()
{
    // The file ends in a newline, so split leaves one empty element after the last line.
    QList<QByteArray> lines = goldenFile().split('\n');
    // Dropping that empty element leaves one entry per line. An empty file splits into one empty
    // element, so this leaves an empty list.
    lines.removeLast();
    return lines;
}

QByteArray joined(const QList<QByteArray>& lines)
{
    // This is the inverse of goldenLines: joining the lines and adding the final newline gives the
    // file's layout again.
    return lines.join('\n') + '\n';
}

// A spectrum file: live time, clock time, the counts (channel c holds c * 7 + 1) and the extra lines.
QByteArray spectrumText(int countLines, const QList<QByteArray>& after = {}, const QByteArray& eol = "\n")
{
    // Both times are above the 32-bit range (5e9 and 6e9), so the liveTime and clockTime checks
    // fail unless the reader keeps 64 bits.
    QList<QByteArray> lines{"5000000000", "6000000000"};
    // Channel 0 holds 1, channel 1 holds 8 and channel 255 holds 1786.
    for (int c = 0; c < countLines; ++c)
        lines.append(QByteArray::number(c * 7 + 1));
    // Lines in `after` come after the last count, for example the FWHM/calibration line or stray
    // lines for the refusal cases.
    lines.append(after);
    // eol separates the lines and also ends the last one, so 1024 counts give 1026 lines, each one
    // terminated.
    return lines.join(eol) + eol;
}

bool readSpectrum(const QByteArray& text, int channels, CalibSpectrumFile* spectrum, QString* error)
{
    // An in-memory buffer lets the device overload of read be tested on exact bytes, with no file
    // on disk.
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return CalibSpectrumFile::read(buffer, channels, spectrum, error);
}

} // namespace

class TestMethodFiles : public QObject
{
    Q_OBJECT
private slots:
    void goldenMethodFile()
    {
        const QStringList comps{"Cs-134", "Cs-137", "K-40", "", "", ""};
        const QStringList units{"Bq/kg", "Bq/kg", QString::fromUtf8("µSv"), "", "", ""};
        // Three components and units are named and three are left empty. "µSv" checks that
        // non-ASCII text reaches the file and comes back intact.
        const MethodTextFile file(QStringLiteral("Food"), comps, units, goldenMethod());
        const QByteArray golden = goldenFile();
        QVERIFY(!golden.isEmpty());
        QCOMPARE(file.toUtf8(), golden);
        // The golden file has 148 newline-terminated lines. The refusal rows build on this, so one
        // extra line reports "149".
        QCOMPARE(golden.count('\n'), 148);
        QCOMPARE(file.line(MethodTextFile::valueLine(1, 0)), QStringLiteral("1.23457e+06"));

        QString error;
        const std::optional<MethodTextFile> back = MethodTextFile::parse(golden, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->line(14), QStringLiteral("1.23457e+06"));
        QCOMPARE(back->line(MethodTextFile::unitLine(3)), QString::fromUtf8("µSv"));
        QCOMPARE(back->toUtf8(), golden);
    }

    // Whatever the probe stored, the file of it reads back: negative numbers, NaN, infinities, the extremes.
    void writtenFileReadsBack()
    {
        M30_calibration_methods m = goldenMethod();
        m.setValue(6, 0, -2.5f);
        m.setValue(5, 1, std::numeric_limits<float>::quiet_NaN());
        m.setValue(0, 5, -std::numeric_limits<float>::infinity());
        m.setRoiLow(1, 0, std::numeric_limits<float>::infinity());
        m.setRoiHigh(6, 5, std::numeric_limits<float>::max());
        m.setCorr(3, -std::numeric_limits<float>::max());
        m.setDetLimit(2, -1e-7f);
        m.setAlarmLimit(4, std::numeric_limits<float>::denorm_min());
        // 4294967295 is the largest quint32, which is also the upper bound parseSeconds accepts.
        m.setBgTime(0, 4294967295u);
        // With empty component and unit lists, those lines of the file are written without text,
        // and the parse must still accept them.
        const MethodTextFile file(QStringLiteral("Food"), {}, {}, m);
        QString error;
        const std::optional<MethodTextFile> back = MethodTextFile::parse(file.toUtf8(), &error);
        QVERIFY2(back, qPrintable(error));
        // Byte equality after parsing holds only if the parser accepts every form general()
        // writes, such as "nan", "-inf" and "3.40282e+38".
        QCOMPARE(back->toUtf8(), file.toUtf8());
        QCOMPARE(back->line(MethodTextFile::valueLine(6, 0)), QStringLiteral("-2.5"));
        QCOMPARE(back->line(MethodTextFile::valueLine(5, 1)), QStringLiteral("nan"));
        QCOMPARE(back->line(MethodTextFile::valueLine(0, 5)), QStringLiteral("-inf"));
        // FLT_MAX rounds at six digits to 3.40282e+38, which is just below FLT_MAX. That is why
        // parseWritten must accept this text but refuses 3.40283e+38.
        QCOMPARE(back->line(MethodTextFile::roiHighLine(6, 5)), QStringLiteral("3.40282e+38"));
    }

    void methodFileEndings()
    {
        QList<QByteArray> lines = goldenLines();
        QString error;
        // CR LF endings are accepted.
        QVERIFY(MethodTextFile::parse(lines.join("\r\n") + "\r\n", &error));
        // A file with no final newline is accepted.
        QVERIFY(MethodTextFile::parse(lines.join('\n'), &error));
        // Extra empty lines after the last one are accepted.
        QVERIFY(MethodTextFile::parse(joined(lines) + "\n\n", &error));
    }

    void methodFileRefusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        const QList<QByteArray> lines = goldenLines();
        // `with` replaces one line, counted from 1 as the messages count it, in an otherwise
        // golden file.
        auto with = [&lines](int number, const QByteArray& text) {
            QList<QByteArray> changed = lines;
            changed[number - 1] = text;
            return joined(changed);
        };
        // The messages are matched as substrings, and a truncated file reports how many lines it
        // really has.
        QTest::newRow("truncated") << joined(lines.mid(0, 120)) << "this one has 120";
        QTest::newRow("empty") << QByteArray() << "this one has 0";
        QTest::newRow("line too many") << joined(lines + QList<QByteArray>{"x"}) << "this one has 149";
        QTest::newRow("text in a value") << with(20, "abc") << "Line 20 ";
        QTest::newRow("comma decimal") << with(15, "1,5") << "Line 15 ";
        QTest::newRow("plus sign") << with(57, "+1") << "Line 57 ";
        QTest::newRow("empty limit") << with(140, "") << "Line 140 ";
        // 1e39 is beyond the float range, so even a well-formed number is refused there.
        QTest::newRow("not a float") << with(100, "1e39") << "Line 100 ";
        QTest::newRow("time with text") << with(146, "12x") << "Line 146 ";
        // 4294967296 is 2^32, one more than a quint32 time can hold.
        QTest::newRow("time too large") << with(148, "4294967296") << "Line 148 ";
        // These bytes form a single line, yet the message is "too long", not a line count. So the
        // size is checked before the lines are counted.
        QTest::newRow("too long") << QByteArray(MethodTextFile::MaxBytes + 1, '1') << "too long";
    }

    void methodFileRefusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QString error;
        QVERIFY(!MethodTextFile::parse(bytes, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void numbers()
    {
        // general() gives six significant digits and drops trailing zeros, so 1234567 becomes
        // "1.23457e+06" and 12 becomes "12".
        QCOMPARE(MethodNumbers::general(1234567.0f), QStringLiteral("1.23457e+06"));
        QCOMPARE(MethodNumbers::general(1e-7f), QStringLiteral("1e-07"));
        QCOMPARE(MethodNumbers::general(0.1f), QStringLiteral("0.1"));
        QCOMPARE(MethodNumbers::general(12.0f), QStringLiteral("12"));
        // fixed() always gives two decimals: 1.0 becomes "1.00" and 1234.5678 becomes "1234.57".
        QCOMPARE(MethodNumbers::fixed(1.0f), QStringLiteral("1.00"));
        QCOMPARE(MethodNumbers::fixed(1234.5678f), QStringLiteral("1234.57"));

        // parse accepts a missing digit on either side of the point, but not a point alone.
        QCOMPARE(MethodNumbers::parse("1.5"), std::optional<double>(1.5));
        QCOMPARE(MethodNumbers::parse(".5"), std::optional<double>(0.5));
        QCOMPARE(MethodNumbers::parse("2."), std::optional<double>(2.0));
        // The result is the value of the written text, 1234570, not the 1234567 it was rounded
        // from.
        QCOMPARE(MethodNumbers::parse("1.23457e+06"), std::optional<double>(1234570.0));
        // parse refuses any sign, space, comma, hex or named value, so a negative number never
        // passes it.
        for (const char* refused : {"", ".", "1,5", "1 000", "-1", "+1", " 1", "nan", "inf", "1e", "e5", "0x10"})
            QVERIFY2(!MethodNumbers::parse(QString::fromLatin1(refused)), refused);
        // parseFloat refuses text that parses but cannot be held in a float.
        QVERIFY(!MethodNumbers::parseFloat("1e39"));
        // The file's numbers: what general() writes, signs and NaN included.
        QCOMPARE(MethodNumbers::parseWritten("-2.5"), std::optional<float>(-2.5f));
        QCOMPARE(MethodNumbers::parseWritten("-1e-07"), std::optional<float>(-1e-7f));
        QCOMPARE(MethodNumbers::parseWritten("inf"),
                 std::optional<float>(std::numeric_limits<float>::infinity()));
        QCOMPARE(MethodNumbers::parseWritten("-inf"),
                 std::optional<float>(-std::numeric_limits<float>::infinity()));
        // NaN never compares equal, so isnan is tested. value_or(0) makes a refusal fail this
        // check.
        QVERIFY(std::isnan(MethodNumbers::parseWritten("nan").value_or(0)));
        // The largest float is written 3.40282e+38; above the float range nothing was written.
        QCOMPARE(MethodNumbers::parseWritten("3.40282e+38"), std::optional<float>(3.40282e38f));
        QCOMPARE(MethodNumbers::parseWritten("-3.40282e+38"), std::optional<float>(-3.40282e38f));
        // Only the lower-case spellings general() writes are accepted, so "NaN" and "infinity" are
        // refused. Text above 3.40282e+38 is refused because general() never writes it.
        for (const char* refused : {"", "-", "--1", "+1", "1,5", "NaN", "infinity", "3.40283e+38",
                                    "-3.40283e+38", "3.40284e+38", "1e39", "- 1"})
            QVERIFY2(!MethodNumbers::parseWritten(QString::fromLatin1(refused)), refused);
        // A fraction is cut, not rounded: "12.9" gives 12 seconds.
        QCOMPARE(MethodNumbers::parseSeconds("12.9"), std::optional<quint32>(12));
        QCOMPARE(MethodNumbers::parseSeconds("4294967295"), std::optional<quint32>(4294967295u));
        QVERIFY(!MethodNumbers::parseSeconds("4294967296"));

        // An untouched text keeps the stored value, even one that the notation cannot hold exactly.
        const float stored = 0.123456789f;
        // Here the text equals what the formatter makes of the stored value. keptOrParsed then
        // returns the stored 0.123456789f rather than the parsed 0.123457.
        QCOMPARE(MethodNumbers::keptOrParsed(stored, &MethodNumbers::general, "0.123457"),
                 std::optional<float>(stored));
        QCOMPARE(MethodNumbers::keptOrParsed(stored, &MethodNumbers::general, "0.5"), std::optional<float>(0.5f));
        QVERIFY(!MethodNumbers::keptOrParsed(stored, &MethodNumbers::general, "0,5"));
        const float negative = -2.0f;
        // "-2.00" is fixed(-2.0), so the stored value is kept even though parse alone refuses the
        // minus sign.
        QCOMPARE(MethodNumbers::keptOrParsed(negative, &MethodNumbers::fixed, "-2.00"),
                 std::optional<float>(negative));
        // As the method file writes it, the stored value is kept too; another negative text is refused.
        QCOMPARE(MethodNumbers::keptOrParsed(negative, &MethodNumbers::fixed, "-2"),
                 std::optional<float>(negative));
        // "-3" matches neither written form of -2, and parse refuses its sign.
        QVERIFY(!MethodNumbers::keptOrParsed(negative, &MethodNumbers::fixed, "-3"));
    }

    // Text, channels, accepted, the message of a refusal.
    void spectrumFileLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");

        // The download form has two time lines followed by one count per channel.
        QTest::newRow("download form, N + 2 lines") << spectrumText(1024) << 1024 << true << "";
        QTest::newRow("with FWHM and calibration") << spectrumText(1024, {"680 0.000000 3.000000 0.000000"}) << 1024
                                                   << true << "";
        QTest::newRow("CR LF") << spectrumText(256, {}, "\r\n") << 256 << true << "";
        // The trailer line is accepted even when badly formed.
        QTest::newRow("malformed trailer") << spectrumText(256, {"680  0.0 3.0 0.0"}) << 256 << true << "";
        // One count too few is refused as a whole, and no short spectrum is read.
        QTest::newRow("1025 lines") << spectrumText(1023) << 1024 << false << "File must have 1027 or 1028 lines!";
        QTest::newRow("one count short, 256") << spectrumText(255) << 256 << false
                                              << "File must have 259 or 260 lines!";
        QTest::newRow("256 counts for 1024") << spectrumText(256) << 1024 << false
                                             << "File must have 1027 or 1028 lines!";
        // 50 counts plus three extra lines make 55 lines, far from what 100 channels need.
        QTest::newRow("empty line among the counts") << spectrumText(50, {"", "5", "5"}) << 100 << false
                                                     << "File must have 103 or 104 lines!";
        QTest::newRow("empty file") << QByteArray() << 256 << false << "File must have 259 or 260 lines!";
    }

    void spectrumFileLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, channels);
        QFETCH(bool, accepted);
        QFETCH(QString, message);

        CalibSpectrumFile spectrum;
        QString error;
        QCOMPARE(readSpectrum(text, channels, &spectrum, &error), accepted);
        if (!accepted) {
            QCOMPARE(error, message);
            return;
        }
        // Both times keep their full 64-bit values.
        QCOMPARE(spectrum.liveTime, 5000000000ull);
        QCOMPARE(spectrum.clockTime, 6000000000ull);
        QCOMPARE(spectrum.counts.size(), channels);
        // Every channel, the last one too.
        for (int c = 0; c < channels; ++c)
            QCOMPARE(spectrum.counts[c], quint32(c * 7 + 1));
        // body() copies the spectrum into the protocol record: its channel count, both times and
        // every count.
        const M30_spectrum_data body = spectrum.body();
        QCOMPARE(body.channelCount(), quint32(channels));
        QCOMPARE(body.liveTime(), 5000000000ull);
        QCOMPARE(body.clockTime(), 6000000000ull);
        QCOMPARE(body.count(channels - 1), quint32((channels - 1) * 7 + 1));
        // A channel past the last one reads as 0.
        QCOMPARE(body.count(channels), 0u);
    }

    void spectrumFileValues()
    {
        // Unparsable text reads 0; a count past 32 bits signed still fits; an overlong line is cut.
        QList<QByteArray> lines{"x", "7"};
        for (int c = 0; c < 256; ++c)
            lines.append("3000000000");
        lines[2] = "abc";
        // An overlong count line of 100000 nines is cut and reads as 0 without refusing the file.
        lines[3] = QByteArray(100000, '9');
        CalibSpectrumFile spectrum;
        QString error;
        QVERIFY(readSpectrum(joined(lines), 256, &spectrum, &error));
        QCOMPARE(spectrum.liveTime, 0ull);
        QCOMPARE(spectrum.clockTime, 7ull);
        QCOMPARE(spectrum.counts[0], 0u);
        QCOMPARE(spectrum.counts[1], 0u);
        // 3000000000 is above the int32 range but fits the quint32 count.
        QCOMPARE(spectrum.counts[255], 3000000000u);

        // The path overload fails when the file cannot be opened.
        QVERIFY(!CalibSpectrumFile::read(QStringLiteral("/nonexistent/a.spc"), 1024, &spectrum, &error));
        // For a file that cannot be opened the error text is empty, so callers cannot tell it
        // apart from an error by its message.
        QCOMPARE(error, QString());
    }

    void downloadText()
    {
        M30_calib_spectrum spectrum;
        M30_spectrum_data body;
        body.setChannelCount(256);
        body.setLiveTime(5000000000ull);
        body.setClockTime(42);
        for (int c = 0; c < 256; ++c)
            body.setCount(c, quint32(c * 7 + 1));
        spectrum.setBody(body);
        const QByteArray text = CalibSpectrumFile::text(spectrum);
        // Two time lines plus 256 counts give 258 lines.
        QCOMPARE(text.count('\n'), 258);
        // The clock time is 42, and channels 0 and 1 hold 1 and 8.
        QVERIFY(text.startsWith("5000000000\n42\n1\n8\n"));
        // The last channel, 255, holds 255*7+1 = 1786.
        QVERIFY(text.endsWith("\n1786\n"));

        // The text reads back as it was written.
        CalibSpectrumFile back;
        QString error;
        QVERIFY(readSpectrum(text, 256, &back, &error));
        QCOMPARE(back.counts[255], 1786u);

        // A channel count beyond 1024 gives 1024 count lines.
        body.setChannelCount(5000);
        spectrum.setBody(body);
        QCOMPARE(CalibSpectrumFile::text(spectrum).count('\n'), 1026);
    }
};

QTEST_GUILESS_MAIN(TestMethodFiles)
#include "tst_method_files.moc"
