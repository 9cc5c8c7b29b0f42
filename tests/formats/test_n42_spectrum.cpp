/*
 * Tests the ANSI N42 spectrum export saveSpectAnsiN42 and its helpers: write_channels,
 * n42::microsecondsToSeconds, getNumOfTrailingZeroes and nanosecToDuration. Each export runs into
 * a temporary folder and returns 0 on success or -1 on failure. The checks compare whole files
 * against a golden document, search for CRLF-terminated fragments, or parse the XML back.
 * Data-driven cases pin the duration rounding, the instrument id derivation and the CountedZeroes
 * channel layout with its line wrapping. Other tests cover replacing existing files, paths that
 * cannot be written and writes that fail partway.
 */
#include "filefaults.h"
#include "n42testutil.h"
#include "xml.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QXmlStreamReader>

#include <climits>
#include <vector>

namespace {

QByteArray crlf(const char* text)
{
    // The writer ends lines with CRLF, so expected fragments written with \n are converted before
    // searching.
    QByteArray bytes(text);
    bytes.replace("\n", "\r\n");
    return bytes;
}

QString channelsText(const std::vector<int>& counts)
{
    // The string captures exactly what write_channels would put into a document. flush is needed
    // because QTextStream buffers until then.
    QString text;
    QTextStream out(&text);
    write_channels(int(counts.size()), counts.data(), out);
    out.flush();
    return text;
}

// Both ends are included, so run(1, 40) has 40 values. If from is greater than to, the vector is
// empty.
std::vector<int> run(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// a is taken by value and extended, so neither argument changes.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every channel data line starts with these 17 spaces of indentation.
const char* const kSpaces17 = "                 ";

} // namespace

class TestN42Spectrum : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // Counts 1..42 in channels 0..41, zeros after.
    std::vector<int> goldenCounts() const
    {
        std::vector<int> counts(1024, 0);
        for (int i = 0; i < 42; ++i)
            counts[size_t(i)] = i + 1;
        return counts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // In-process as well: a comma-decimal locale and a zone west of UTC.
        qputenv("TZ", "America/New_York");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void goldenDocument()
    {
        const std::vector<int> counts = goldenCounts();
        // The times are 123456789 µs and 98765432 µs (123.45679 and 98.76543 s in durations_data).
        // There is no compressed spectrum, instrument id or nuclide list, and the start time is 0.
        QCOMPARE(saveSpectAnsiN42(path("golden.xml"), 123456789, 98765432, counts.data(), nullptr, QString(),
                                  QList<QStringList>(), 0, 0),
                 0);
        QFile golden(QStringLiteral(N42_GOLDEN_DIR "/golden_1024.xml"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        const QByteArray expected = golden.readAll();

        QCOMPARE(readAll(path("golden.xml")), expected);
    }

    void instrumentAndNuclides()
    {
        const std::vector<int> c1024(1024, 0);
        // The compressed block gets the counts 1..256.
        const std::vector<int> c256 = run(1, 256);
        const QList<QStringList> nuclides = {{QStringLiteral("Cs-137"), QStringLiteral("Industrial"),
                                              QStringLiteral("90"), QStringLiteral("high")},
                                             {QStringLiteral("A&B<C>"), QStringLiteral("x\x01y"),
                                              QStringLiteral("1"), QStringLiteral("low"),
                                              QStringLiteral("ignored")}};
        // The second nuclide has a fifth field, which must not appear, and a \x01 in its type,
        // which must be dropped.
        QCOMPARE(saveSpectAnsiN42(path("nuc.xml"), 2250000, 123456, c1024.data(), c256.data(),
                                  QStringLiteral("ABCD0042"), nuclides, 1700000000, 0),
                 0);
        const QByteArray doc = readAll(path("nuc.xml"));
        QVERIFY(doc.contains(crlf("     <InstrumentModel>VX-12</InstrumentModel>\n"
                                  "     <InstrumentID>42</InstrumentID>\n"
                                  "  </InstrumentInformation>\n")));
        // Start time 1700000000 is written in UTC with a Z suffix even though TZ is set to New
        // York.
        QVERIFY(doc.contains("<StartTime>2023-11-14T22:13:20Z</StartTime>"));
        // The first time argument becomes SampleRealTime (2250000 µs gives 2.25000) and the second
        // becomes LiveTime (123456 µs rounds to 0.12346).
        QVERIFY(doc.contains("<SampleRealTime>PT2.25000S</SampleRealTime>"));
        QVERIFY(doc.contains("<LiveTime>PT0.12346S</LiveTime>"));
        QVERIFY(doc.contains(
            crlf("  </DetectorData>\n"
                 "  <AnalysisResults>\n"
                 "    <NuclideAnalysis ActivityUnits=\"Bq\">\n"
                 "       <Nuclide>\n"
                 "           <NuclideName>Cs-137</NuclideName>\n"
                 "           <NuclideType>Industrial</NuclideType>\n"
                 "           <NuclideIDConfidenceIndication>90</NuclideIDConfidenceIndication>\n"
                 "           <NuclideIDConfidenceDescription>high</NuclideIDConfidenceDescription>\n"
                 "       </Nuclide>\n"
                 "       <Nuclide>\n"
                 "           <NuclideName>A&amp;B&lt;C&gt;</NuclideName>\n"
                 "           <NuclideType>xy</NuclideType>\n")));
        QVERIFY(doc.contains(crlf("    </NuclideAnalysis>\n  </AnalysisResults>\n</Measurement>\n")));
        QVERIFY(!doc.contains("ignored"));

        // Well-formed, and the texts read back as given (the forbidden character dropped).
        QXmlStreamReader xml(doc);
        QStringList names;
        QString cmpData;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("NuclideName"))
                names << xml.readElementText();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(names, QStringList({QStringLiteral("Cs-137"), QStringLiteral("A&B<C>")}));
    }

    void instrumentNumbers_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("line");
        // The InstrumentID value is characters 5-8 of the id read as a number: "ABCD0042" gives
        // "0042", written 42, and "XY-Z12345678" gives "1234". A shorter id, or one with
        // non-digits there, gives 0.
        QTest::newRow("digits 5-8") << QStringLiteral("ABCD0042")
                                    << QByteArray("<InstrumentID>42</InstrumentID>");
        QTest::newRow("longer id") << QStringLiteral("XY-Z12345678")
                                   << QByteArray("<InstrumentID>1234</InstrumentID>");
        QTest::newRow("four chars") << QStringLiteral("ABCD") << QByteArray("<InstrumentID>0</InstrumentID>");
        QTest::newRow("not digits") << QStringLiteral("ABCDxy12")
                                    << QByteArray("<InstrumentID>0</InstrumentID>");
        // With an empty id, no InstrumentID element is written at all.
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void instrumentNumbers()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, line);
        const std::vector<int> counts(1024, 1);
        QCOMPARE(saveSpectAnsiN42(path("id.xml"), 0, 0, counts.data(), nullptr, id, {}, 0, 0), 0);
        const QByteArray doc = readAll(path("id.xml"));
        if (line.isEmpty())
            QVERIFY(!doc.contains("InstrumentID"));
        else
            QVERIFY(doc.contains("     " + line + "\r\n"));
    }

    void durations_data()
    {
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<QString>("text");
        // Microseconds become seconds with exactly five decimals. 123456 µs is 0.123456 s, which
        // rounds to 0.12346, and INT_MAX µs is 2147.483647 s, which rounds to 2147.48365.
        QTest::newRow("2.25 s") << qint64(2250000) << QStringLiteral("2.25000");
        QTest::newRow("rounded up") << qint64(123456) << QStringLiteral("0.12346");
        QTest::newRow("real time") << qint64(123456789) << QStringLiteral("123.45679");
        QTest::newRow("live time") << qint64(98765432) << QStringLiteral("98.76543");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0.00000");
        QTest::newRow("negative") << qint64(-1500000) << QStringLiteral("-1.50000");
        QTest::newRow("int max") << qint64(INT_MAX) << QStringLiteral("2147.48365");
        QTest::newRow("int min") << qint64(INT_MIN) << QStringLiteral("-2147.48365");
        // Ties round away from zero (5 us is 0.000005 s: up to 0.00001).
        QTest::newRow("tie") << qint64(5) << QStringLiteral("0.00001");
        QTest::newRow("tie 15") << qint64(15) << QStringLiteral("0.00002");
        QTest::newRow("tie above a second") << qint64(1000015) << QStringLiteral("1.00002");
        QTest::newRow("negative tie") << qint64(-5) << QStringLiteral("-0.00001");
        // A negative time that rounds to zero keeps its sign, as "%.5f" writes it.
        QTest::newRow("negative to zero") << qint64(-3) << QStringLiteral("-0.00000");
        QTest::newRow("two hours") << qint64(7200000000LL) << QStringLiteral("7200.00000");
    }

    void durations()
    {
        QFETCH(qint64, microseconds);
        QFETCH(QString, text);
        // n42::microsecondsToSeconds returns only the number, without the "PT" and "S" that the
        // document adds around it.
        QCOMPARE(n42::microsecondsToSeconds(microseconds), text);
    }

    void extremeTimesInDocument()
    {
        const std::vector<int> counts(1024, 0);
        // Real time INT_MIN and live time INT_MAX test both 32-bit ends, and start time -1 tests
        // the unsigned reading.
        QCOMPARE(saveSpectAnsiN42(path("ext.xml"), INT_MIN, INT_MAX, counts.data(), nullptr, {}, {}, -1, 0),
                 0);
        const QByteArray doc = readAll(path("ext.xml"));
        QVERIFY(doc.contains("<SampleRealTime>PT-2147.48365S</SampleRealTime>"));
        QVERIFY(doc.contains("<LiveTime>PT2147.48365S</LiveTime>"));
        // The start time is taken as an unsigned value.
        QVERIFY(doc.contains("<StartTime>2106-02-07T06:28:15Z</StartTime>"));
    }

    void longAssayTimes()
    {
        // Times beyond 2147.48 s (the 32-bit microsecond range) are written as they are.
        const std::vector<int> counts(1024, 0);
        // The live time 7199999995 µs is 7199.999995 s. Its tie rounds away from zero to
        // 7200.00000, so it matches the real time.
        QCOMPARE(saveSpectAnsiN42(path("long.xml"), 7200000000LL, 7199999995LL, counts.data(), nullptr, {},
                                  {}, 0, 0),
                 0);
        const QByteArray doc = readAll(path("long.xml"));
        QVERIFY(doc.contains("<SampleRealTime>PT7200.00000S</SampleRealTime>"));
        // The real time and live time each appear twice in the document.
        QCOMPARE(doc.count("<RealTime>PT7200.00000S</RealTime>"), 2);
        QCOMPARE(doc.count("<LiveTime>PT7200.00000S</LiveTime>"), 2);
    }

    void channels_data()
    {
        QTest::addColumn<QVector<int>>("counts");
        QTest::addColumn<QString>("text");
        const QString s17 = QLatin1String(kSpaces17);
        // These are the values 1..40, each followed by a space, which is one full channel line.
        const QString forty = [] {
            QString t;
            for (int i = 1; i <= 40; ++i)
                t += QString::number(i) + QLatin1Char(' ');
            return t;
        }();
        auto vec = [](const std::vector<int>& v) { return QVector<int>(v.begin(), v.end()); };
        // A run of zeros is written as 0 and the run length: {0,0,5,7,0} becomes "0 2 5 7 0 1 ".
        // Each value is followed by a space, and lines are joined by CRLF with no CRLF after the
        // last one.
        QTest::newRow("example") << QVector<int>{0, 0, 5, 7, 0} << s17 + QStringLiteral("0 2 5 7 0 1 ");
        QTest::newRow("all zero") << QVector<int>(1024, 0) << s17 + QStringLiteral("0 1024 ");
        // No channels means no indentation either: the text is empty.
        QTest::newRow("nothing") << QVector<int>() << QString();
        // A negative count is written as it is. Only a zero starts a run.
        QTest::newRow("negative counts") << QVector<int>{-3, 0, 4} << s17 + QStringLiteral("-3 0 1 4 ");
        QTest::newRow("40th is last") << vec(run(1, 40)) << s17 + forty;
        // A line holds 40 values, so the 41st starts a new indented line.
        QTest::newRow("41 values") << vec(run(1, 41)) << s17 + forty + QStringLiteral("\r\n") + s17 + "41 ";
        // The line break also applies when the next item is a zero run: "0 3" and then 9 are on
        // the second line.
        QTest::newRow("40, zeros, value")
            << vec(run(1, 40) + std::vector<int>{0, 0, 0, 9}) << s17 + forty + "\r\n" + s17 + "0 3 9 ";
        QTest::newRow("40, zeros only")
            << vec(run(1, 40) + std::vector<int>{0, 0}) << s17 + forty + "\r\n" + s17 + "0 2 ";
        QTest::newRow("80 and 81") << vec(run(1, 81)) << s17 + forty + "\r\n" + s17 + [] {
            QString t;
            for (int i = 41; i <= 80; ++i)
                t += QString::number(i) + QLatin1Char(' ');
            return t;
        }() + "\r\n" + s17 + "81 ";
    }

    void channels()
    {
        QFETCH(QVector<int>, counts);
        QFETCH(QString, text);
        // QVector rows are converted to std::vector because channelsText takes that type.
        QCOMPARE(channelsText(std::vector<int>(counts.begin(), counts.end())), text);
    }

    void parsesBackToSameCounts()
    {
        std::vector<int> counts(1024);
        for (size_t i = 0; i < counts.size(); ++i)
            counts[i] = (i % 7 == 0 || i > 1000) ? 0 : int(i * 37 % 1000) - 3;
        QCOMPARE(saveSpectAnsiN42(path("back.xml"), 5000000, 4000000, counts.data(), nullptr, {}, {}, 0, 0),
                 0);
        QFile file(path("back.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString calibration;
        std::vector<int> linear;
        QString realTime;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("Spectrum"))
                calibration = xml.attributes().value(QLatin1String("CalibrationIDs")).toString();
            else if (xml.name() == QLatin1String("SampleRealTime"))
                realTime = xml.readElementText();
            else if (xml.name() == QLatin1String("ChannelData") && calibration == QLatin1String("LinEnCal"))
                linear = decodeCountedZeroes(xml.readElementText());
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(realTime, QStringLiteral("PT5.00000S"));
        QCOMPARE(linear, counts);
    }

    void repeatableAndReplacing()
    {
        const std::vector<int> counts = goldenCounts();
        QFile old(path("twice.xml"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is 100000 bytes, larger than the export, so any old content left after the
        // new document would show.
        old.write(QByteArray(100000, 'x'));
        old.close();
        QCOMPARE(saveSpectAnsiN42(path("twice.xml"), 1, 2, counts.data(), nullptr, {}, {}, 0, 0), 0);
        const QByteArray first = readAll(path("twice.xml"));
        QVERIFY(first.startsWith("<?xml"));
        QVERIFY(first.endsWith("</N42InstrumentData>\r\n"));
        QVERIFY(!first.contains("xxxx")); // nothing of the old content is left
        QVERIFY(first.size() < 100000);
        // A second export with the same inputs must produce the same bytes. With start time 0,
        // nothing in this document changes between runs.
        QCOMPARE(saveSpectAnsiN42(path("twice.xml"), 1, 2, counts.data(), nullptr, {}, {}, 0, 0), 0);
        QCOMPARE(readAll(path("twice.xml")), first);
    }

    void unwritablePathFails()
    {
        const std::vector<int> counts(1024, 0);
        const QString target = dir.filePath(QStringLiteral("missing/sub/file.xml"));
        // This writer reports failure with -1, where the identification exports return 1.
        QCOMPARE(saveSpectAnsiN42(target, 0, 0, counts.data(), nullptr, {}, {}, 0, 0), -1);
        QVERIFY(!QFile::exists(target));
    }

    // An existing file that may be written, in a folder where no file may be created: written in place.
    void writesIntoLockedFolder()
    {
        LockedFolder locked(dir, QStringLiteral("locked"));
        const QString target = locked.addFile(QStringLiteral("spectrum.xml"), "old", true);
        const std::vector<int> counts = goldenCounts();
        UnprivilegedFileAccess user;
        QVERIFY(user.holds());
        QCOMPARE(saveSpectAnsiN42(target, 123456789, 98765432, counts.data(), nullptr, {}, {}, 0, 0), 0);
        QFile golden(QStringLiteral(N42_GOLDEN_DIR "/golden_1024.xml"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(readAll(target), golden.readAll());
        // The folder must still list only spectrum.xml, so the export leaves no other file there.
        QCOMPARE(locked.entries(), QStringList(QStringLiteral("spectrum.xml")));
    }

    // A write that fails after the file was opened (a full disk) reports failure and keeps the old file.
    void failedWriteKeepsOldFile()
    {
        const QString target = path("full.xml");
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        const std::vector<int> counts = goldenCounts();
        {
            FileSizeLimit full(1000);
            // -1 is reported while the limit is active, and the limit ends with the block before
            // the file is read back.
            QCOMPARE(saveSpectAnsiN42(target, 1, 2, counts.data(), nullptr, {}, {}, 0, 0), -1);
        }
        QCOMPARE(readAll(target), QByteArray("old"));
        // The pattern includes hidden files, so any leftover file whose name starts with full.xml
        // would be caught.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("full.xml*")}, QDir::Files | QDir::Hidden),
                 QStringList(QStringLiteral("full.xml")));
    }

    void trailingZeroesAndNanoseconds()
    {
        // Decimal zeros at the end are counted: 1200 gives 2 and -50 gives 1. Zero and INT_MIN
        // both give 0.
        QCOMPARE(getNumOfTrailingZeroes(1200), 2);
        QCOMPARE(getNumOfTrailingZeroes(-50), 1);
        QCOMPARE(getNumOfTrailingZeroes(7), 0);
        QCOMPARE(getNumOfTrailingZeroes(0), 0);
        QCOMPARE(getNumOfTrailingZeroes(INT_MIN), 0);
        QString text;
        // The same string is reused, and each call replaces its content. Trailing zeros are
        // removed but one decimal stays: 2000000000 ns gives "PT2.0S" and 123 ns gives nine
        // decimals.
        nanosecToDuration(text, 1500000000);
        QCOMPARE(text, QStringLiteral("PT1.5S"));
        nanosecToDuration(text, 2000000000);
        QCOMPARE(text, QStringLiteral("PT2.0S"));
        nanosecToDuration(text, 123);
        QCOMPARE(text, QStringLiteral("PT0.000000123S"));
        nanosecToDuration(text, INT_MIN);
        QCOMPARE(text, QStringLiteral("PT-2.147483648S"));
    }
};

QTEST_GUILESS_MAIN(TestN42Spectrum)
#include "test_n42_spectrum.moc"
