// The assay results record at its byte offsets, the number format of the results table, the density
// look-up in corr.txt, and the bytes of the three result files.
#include "PanelTestSupport.h"
#include "filefaults.h"

#include "AssayResultFiles.h"
#include "DensityCorrection.h"
#include "TQ70DeviceUI.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace paneltest;

// Lets QTest data columns hold std::optional<float>.
Q_DECLARE_METATYPE(std::optional<float>)

namespace {

// The file whose look-ups fail with EIO, as on a network share's hiccup; none when null.
const char* failingLookName = nullptr;

// errno is set to EIO only on a match, so a caller sees -1 and EIO, as from a failing system call.
bool isFailingLook(const char* path)
{
    if (!failingLookName || std::strcmp(path, failingLookName) != 0)
        return false;
    errno = EIO;
    return true;
}

// While it lives, every look-up of the file by its name fails with EIO.
class FailingLook
{
public:
    // The global points into name_, so the pointer stays valid exactly as long as this object.
    // Copying is deleted so that no copy can clear the global or leave it pointing at a freed
    // buffer.
    explicit FailingLook(const QString& path) : name_(QFile::encodeName(path))
    {
        failingLookName = name_.constData();
    }
    ~FailingLook() { failingLookName = nullptr; }

    FailingLook(const FailingLook&) = delete;
    FailingLook& operator=(const FailingLook&) = delete;

private:
    QByteArray name_;
};

} // namespace

// Qt looks files up by name with statx. This definition comes before the C library's for every caller
// in the process, Qt included; it fails the look-ups of the chosen file and passes all others on.
extern "C" int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* buffer) noexcept
{
    // syscall(SYS_statx, ...) goes straight to the kernel and not back through this function, so
    // the paths that pass never recurse.
    return isFailingLook(path) ? -1 : int(syscall(SYS_statx, dirfd, path, flags, mask, buffer));
}

namespace {

// Little-endian: 0x01020304 is stored as the bytes 04 03 02 01.
void putU32(M30_assay_results& r, std::size_t at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        r.data()[at + std::size_t(i)] = uchar(v >> (8 * i));
}

// Stores the float's bit pattern as a little-endian 32-bit word.
void putF32(M30_assay_results& r, std::size_t at, float v)
{
    quint32 u;
    std::memcpy(&u, &v, 4);
    putU32(r, at, u);
}

// Copies strlen(text) bytes with no terminator.
void putText(M30_assay_results& r, std::size_t at, const char* text)
{
    std::memcpy(r.data() + at, text, std::strlen(text));
}

} // namespace

class ResultFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void recordFieldsAtTheirOffsets();
    void formatValue_data();
    void formatValue();
    void densityLookUp_data();
    void densityLookUp();
    void missingTableHasNoEntries();
    void resultsLine();
    void spectrumAndDoseTexts();
    void probeId_data();
    void probeId();
    void filesWrittenWholeAndAppended();
    void unwritableFolderNamesEveryFile();
    void fullDiskKeepsTheWholeFiles();
    void fullDiskKeepsResultsLinesWhole();
    void appendKeepsWhatWasThere_data();
    void appendKeepsWhatWasThere();
};

void ResultFilesTest::recordFieldsAtTheirOffsets()
{
    M30_assay_results r;
    // Byte 0 holds the row count, but rowCount() stops at 20.
    r.data()[0] = 25; // more rows than the record holds
    putText(r, 2, "Food");
    putF32(r, 28, 1.5f);
    putF32(r, 32, 85.0f);
    // Rows start at byte 36 and take 32 bytes each, so row 19 starts at 36 + 608 = 644. Its fields
    // are the nuclide at +0, the unit at +8, the value at +16, the uncertainty at +20, the limit
    // flag at +24 and the plain flag at +28.
    const std::size_t row19 = 36 + 32 * 19;
    putText(r, row19, "ABCDEFGH"); // fills its 8 bytes, no terminator
    putText(r, row19 + 8, "Bq/kg");
    putF32(r, row19 + 16, 10.0f);
    putF32(r, row19 + 20, 2.0f);
    putU32(r, row19 + 24, 1);
    putU32(r, row19 + 28, 0xFFFFFFFF);

    QCOMPARE(r.rowCount(), 20);
    QCOMPARE(r.method(), QStringLiteral("Food"));
    QCOMPARE(r.dose(), 1.5f);
    QCOMPARE(r.doseRate(), 85.0f);
    QCOMPARE(r.nuclide(19), QStringLiteral("ABCDEFGH"));
    QCOMPARE(r.unit(19), QStringLiteral("Bq/kg"));
    QCOMPARE(r.value(19), 10.0f);
    QCOMPARE(r.uncertainty(19), 2.0f);
    QCOMPARE(r.limitFlag(19), 1);
    // The plain flag 0xFFFFFFFF reads back as -1.
    QCOMPARE(r.plainFlag(19), -1);
    // Rows outside the record read nothing and take nothing.
    r.setValue(20, 7.0f);
    r.setNuclide(-1, QStringLiteral("X"));
    QCOMPARE(r.value(20), 0.0f);
    QVERIFY(r.nuclide(20).isEmpty());
    // Byte 672 = 644 + 28 is row 19's plain flag. It is unchanged, so the writes to rows 20 and -1
    // did not spill into the record.
    QCOMPARE(r.u32(672), 0xFFFFFFFFu);
}

void ResultFilesTest::formatValue_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // With decimals -1 the number of decimals follows the value. Above 99 there are none: 150.4
    // gives "150", and 99.6 rounds to "100".
    QTest::newRow("above 99, no decimals") << 150.4f << -1 << "150";
    QTest::newRow("99.6 rounds up") << 99.6f << -1 << "100";
    QTest::newRow("99, one decimal") << 99.0f << -1 << "99.0";
    QTest::newRow("0.5") << 0.5f << -1 << "0.5";
    // 0.1f is a little above the double 0.1 and shows as "0.1".
    QTest::newRow("float 0.1 is above double 0.1") << 0.1f << -1 << "0.1";
    QTest::newRow("0.05, two decimals") << 0.05f << -1 << "0.05";
    // Zero and negative values take two decimals.
    QTest::newRow("zero") << 0.0f << -1 << "0.00";
    QTest::newRow("negative") << -2.0f << -1 << "-2.00";
    // Decimals 0 pads to a width of 3: 7 gives "  7".
    QTest::newRow("width 3") << 7.0f << 0 << "  7";
    QTest::newRow("given decimals") << 1.5f << 3 << "1.500";
}

void ResultFilesTest::formatValue()
{
    QFETCH(float, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(TQ70DeviceUI::formatValue(value, decimals), text);
}

void ResultFilesTest::densityLookUp_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<float>("density");
    QTest::addColumn<std::optional<float>>("factor");
    const QByteArray two = "1.2 0.9\n1.25 0.8\n";
    // 1.25 finds its own entry. 1.24 falls to 1.2's factor, while 1.26 goes to 1.3, which has no
    // entry.
    QTest::newRow("exact") << two << 1.25f << std::optional<float>(0.8f);
    QTest::newRow("rounded down") << two << 1.24f << std::optional<float>(0.9f);
    QTest::newRow("rounded to a missing entry") << two << 1.26f << std::optional<float>();
    QTest::newRow("half away from zero") << QByteArray("0.8 1.1\n") << 0.75f << std::optional<float>(1.1f);
    // Of two entries for the same density, the first one wins.
    QTest::newRow("first entry wins") << QByteArray("1 1.5\n1 2.5\n") << 1.0f << std::optional<float>(1.5f);
    QTest::newRow("CR LF") << QByteArray("1.1 0.7\r\n1.2 0.9\r\n") << 1.2f << std::optional<float>(0.9f);
    // An empty line ends the table, so the entries after it are never seen.
    QTest::newRow("empty line ends the table")
        << QByteArray("1.1 0.7\n\n1.2 0.9\n") << 1.2f << std::optional<float>();
    QTest::newRow("CR LF empty line ends it")
        << QByteArray("1.1 0.7\r\n\r\n1.2 0.9\r\n") << 1.2f << std::optional<float>();
    // A line with two blanks, a tab or a third field is skipped as a whole. The next entry for 1.2
    // gives 0.5, which shows the skip because the first entry otherwise wins.
    QTest::newRow("two blanks skipped")
        << QByteArray("1.2  0.9\n1.2 0.5\n") << 1.2f << std::optional<float>(0.5f);
    QTest::newRow("tab skipped") << QByteArray("1.2\t0.9\n1.2 0.5\n") << 1.2f << std::optional<float>(0.5f);
    QTest::newRow("third field skipped")
        << QByteArray("1.2 0.9 7\n1.2 0.5\n") << 1.2f << std::optional<float>(0.5f);
    // Malformed numbers would give the factor 0 and zero the Cs figures.
    QTest::newRow("blank alone skipped") << QByteArray(" \n0 0.5\n") << 0.0f << std::optional<float>(0.5f);
    QTest::newRow("text factor skipped")
        << QByteArray("1.2 abc\n1.2 0.5\n") << 1.2f << std::optional<float>(0.5f);
    QTest::newRow("text density skipped") << QByteArray("x 0.9\n") << 0.0f << std::optional<float>();
    QTest::newRow("not finite skipped")
        << QByteArray("1.2 nan\n1.2 inf\n1.2 0.5\n") << 1.2f << std::optional<float>(0.5f);
}

void ResultFilesTest::densityLookUp()
{
    QFETCH(QByteArray, table);
    QFETCH(float, density);
    QFETCH(std::optional<float>, factor);
    DensityCorrection correction;
    correction.parse(table);
    QCOMPARE(correction.factorFor(density), factor);
}

void ResultFilesTest::missingTableHasNoEntries()
{
    DensityCorrection correction;
    correction.parse("1 2\n");
    // A failed load also drops the entries parsed before it.
    QVERIFY(!correction.load(QDir::temp().filePath(QStringLiteral("no-such-folder/corr.txt"))));
    QVERIFY(correction.densities().isEmpty());
    QVERIFY(!correction.factorFor(1.0f));
}

// Limits (any flag but 0) with "<", Cs of any letter case corrected, the plain flag ignored, control
// characters of the probe's texts dropped.
void ResultFilesTest::resultsLine()
{
    const M30_assay_results record =
        assayResults(QStringLiteral("Food"),
                     {{QStringLiteral("Cs-134"), QStringLiteral("Bq/kg"), 4.0f, 1.5f, 1},
                      {QStringLiteral("Cs-137"), QStringLiteral("Bq/kg"), 10.0f, 2.0f, 0, 1},
                      {QStringLiteral("cs-137"), QStringLiteral("Bq/l"), 3.0f, 0.5f},
                      {QStringLiteral("K"), QStringLiteral("%"), 0.5f, 0.05f, 2},
                      {QStringLiteral("K-40"), QStringLiteral("Bq/kg"), 350.0f, 40.0f},
                      {QStringLiteral("Ra\n\t1"), QStringLiteral("Bq\r"), 1.0f, 0.25f}},
                     12.345f, 85.0f);
    // With factor 1.5, Cs-137 gives 10 → 15.00 and cs-137 gives 3 → 4.50, with uncertainties
    // unchanged. Flags 1 and 2 are both written as "<" with no uncertainty. The plain flag is
    // ignored. "Ra\n\t1" becomes "Ra1", and 12.345 becomes 12.35.
    QCOMPARE(AssayResultFiles::resultsLine(QStringLiteral("12"), record, 1.5f),
             QByteArray("12     Cs-134 <4.00 Bq/kg     Cs-137 15.00 2.00 Bq/kg     cs-137 4.50 0.50 Bq/l"
                        "     K <0.50 %     K-40 350.00 40.00 Bq/kg     Ra1 1.00 0.25 Bq    12.35 nSv"
                        "    85.00 nSv/hr\n"));
    // An empty record writes only the label and the two dose fields.
    QCOMPARE(AssayResultFiles::resultsLine(QStringLiteral("n/a"), M30_assay_results(), 1.0f),
             QByteArray("n/a    0.00 nSv    0.00 nSv/hr\n"));
}

void ResultFilesTest::spectrumAndDoseTexts()
{
    QVector<int> counts(1000);
    for (int i = 0; i < counts.size(); ++i)
        counts[i] = 3 * i;
    const QByteArray spectrum = AssayResultFiles::spectrumText(59, 60, counts);
    const QList<QByteArray> lines = spectrum.split('\n');
    QCOMPARE(lines.size(), 1027);
    QCOMPARE(lines.at(0), QByteArray("59"));
    QCOMPARE(lines.at(1), QByteArray("60"));
    QCOMPARE(lines.at(2), QByteArray("0"));
    QCOMPARE(lines.at(1001), QByteArray("2997"));
    QCOMPARE(lines.at(1002), QByteArray("0")); // channels the spectrum lacks
    QCOMPARE(lines.at(1025), QByteArray("0"));
    QCOMPARE(lines.at(1026), QByteArray("0 0 3 0"));

    QVector<int> doseRates(305, 0);
    doseRates[0] = 12;
    doseRates[299] = -4;
    doseRates[300] = 99;
    // Exactly 300 lines are written. Index 300 (99) is dropped, and negative values are kept.
    const QByteArray dose = AssayResultFiles::doseText(doseRates);
    QCOMPARE(dose.count('\n'), 300);
    QVERIFY(dose.startsWith("12\n0\n"));
    QVERIFY(dose.endsWith("\n0\n-4\n"));
    // An empty input gives 300 lines of 0.
    QCOMPARE(AssayResultFiles::doseText({}), QByteArray("0\n").repeated(300));
}

void ResultFilesTest::probeId_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("id");
    // Drops the first four characters and keeps only ASCII letters and digits. "1234567" keeps
    // just "1234".
    QTest::newRow("eight characters") << "C7001234"
                                      << "1234";
    QTest::newRow("longer") << "C7001234567"
                            << "1234";
    QTest::newRow("four or fewer") << "C700"
                                   << "";
    QTest::newRow("path characters") << "C700../x"
                                     << "x";
    // "C7/0a\\-Z" loses "C7/0", then "\\" and "-", which leaves "aZ".
    QTest::newRow("separators and letters") << "C7/0a\\-Z"
                                            << "aZ";
    QTest::newRow("beyond ASCII") << QString::fromUtf8("C700\xc3\xa9"
                                                       "12")
                                  << "12";
}

void ResultFilesTest::probeId()
{
    QFETCH(QString, serial);
    QFETCH(QString, id);
    QCOMPARE(AssayResultFiles::probeId(serial), id);
}

void ResultFilesTest::filesWrittenWholeAndAppended()
{
    // The results file is appended to, while the spectrum and dose files are rewritten. Two writes
    // therefore give two results lines and only the second spectrum.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    AssayResultFiles::Assay assay;
    assay.results = assayResults(QStringLiteral("Food"),
                                 {{QStringLiteral("Cs-137"), QStringLiteral("Bq/kg"), 10.0f, 2.0f}});
    assay.correctionFactor = 2.0f;
    assay.counts = QVector<int>(1024, 1);
    assay.doseRates = QVector<int>(300, 5);
    QVERIFY(
        AssayResultFiles::write(folder.path(), QStringLiteral("1234"), QStringLiteral("7"), assay).isEmpty());
    assay.counts = QVector<int>(1024, 2);
    QVERIFY(
        AssayResultFiles::write(folder.path(), QStringLiteral("1234"), QStringLiteral("7"), assay).isEmpty());

    const QByteArray line = "7     Cs-137 20.00 2.00 Bq/kg    0.00 nSv    0.00 nSv/hr\n";
    QCOMPARE(fileContent(folder.filePath(QStringLiteral("1234_results"))), line + line);
    QCOMPARE(fileContent(folder.filePath(QStringLiteral("1234_7_spect"))),
             "0\n0\n" + QByteArray("2\n").repeated(1024) + "0 0 3 0");
    QCOMPARE(fileContent(folder.filePath(QStringLiteral("1234_7_dose"))), QByteArray("5\n").repeated(300));
    // Counting hidden files too shows that no other file is left in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void ResultFilesTest::unwritableFolderNamesEveryFile()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString notAFolder = parent.filePath(QStringLiteral("plain-file"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Each of the three files fails, listed in the order results, spectrum, dose.
    const QStringList failed = AssayResultFiles::write(notAFolder, QStringLiteral("1234"),
                                                       QStringLiteral("7"), AssayResultFiles::Assay());
    QCOMPARE(failed, QStringList({notAFolder + QStringLiteral("/1234_results"),
                                  notAFolder + QStringLiteral("/1234_7_spect"),
                                  notAFolder + QStringLiteral("/1234_7_dose")}));
    // Nothing is created next to the plain file.
    QCOMPARE(QDir(parent.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("plain-file")});
}

// The spectrum and dose files of an earlier assay stay as they were when the disk fills up.
void ResultFilesTest::fullDiskKeepsTheWholeFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    AssayResultFiles::Assay assay;
    assay.counts = QVector<int>(1024, 1);
    assay.doseRates = QVector<int>(300, 5);
    QVERIFY(
        AssayResultFiles::write(folder.path(), QStringLiteral("1234"), QStringLiteral("7"), assay).isEmpty());
    const QString spectrum = folder.filePath(QStringLiteral("1234_7_spect"));
    const QString dose = folder.filePath(QStringLiteral("1234_7_dose"));
    const QByteArray oldSpectrum = fileContent(spectrum);
    const QByteArray oldDose = fileContent(dose);

    assay.counts = QVector<int>(1024, 2);
    assay.doseRates = QVector<int>(300, 6);
    QStringList failed;
    {
        // The limit holds only inside this block, so the files are read back without it.
        FileSizeLimit full(100);
        failed = AssayResultFiles::write(folder.path(), QStringLiteral("1234"), QStringLiteral("7"), assay);
    }
    QVERIFY(failed.contains(spectrum));
    QVERIFY(failed.contains(dose));
    // The old content is intact, so each file is replaced whole or not at all. Three files mean no
    // partial copy is left behind.
    QCOMPARE(fileContent(spectrum), oldSpectrum);
    QCOMPARE(fileContent(dose), oldDose);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// A results line that does not fit goes in not at all: earlier lines stay, the next line starts a line of
// its own, and no empty results file is left where there was none.
void ResultFilesTest::fullDiskKeepsResultsLinesWhole()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString results = folder.filePath(QStringLiteral("1234_results"));
    AssayResultFiles::Assay assay;
    assay.results = assayResults(QStringLiteral("Food"),
                                 {{QStringLiteral("Cs-137"), QStringLiteral("Bq/kg"), 10.0f, 2.0f}});
    const auto writeRecord = [&](const char* record, rlim_t limit) {
        FileSizeLimit full(limit);
        return AssayResultFiles::write(folder.path(), QStringLiteral("1234"), QLatin1String(record), assay);
    };

    // A 10-byte limit fails the line, and no results file is created.
    QVERIFY(writeRecord("6", 10).contains(results));
    QVERIFY(!QFile::exists(results));

    const QByteArray line7 = "7     Cs-137 10.00 2.00 Bq/kg    0.00 nSv    0.00 nSv/hr\n";
    QVERIFY(writeRecord("7", RLIM_INFINITY).isEmpty());
    QCOMPARE(fileContent(results), line7);

    // Room for 10 bytes beyond line7 is not enough for the next line, so the file keeps only
    // line7.
    QVERIFY(writeRecord("8", rlim_t(line7.size() + 10)).contains(results));
    QCOMPARE(fileContent(results), line7);

    QVERIFY(writeRecord("9", RLIM_INFINITY).isEmpty());
    // After the failed record "8", line "9" still starts right after line7's line end.
    QCOMPARE(fileContent(results), line7 + "9     Cs-137 10.00 2.00 Bq/kg    0.00 nSv    0.00 nSv/hr\n");
}

void ResultFilesTest::appendKeepsWhatWasThere_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("lookFails");
    QTest::addColumn<qint64>("room"); // bytes the file may grow by; -1: no limit
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("written");
    const QByteArray line7 = "7     Cs-137 10.00 2.00 Bq/kg    0.00 nSv    0.00 nSv/hr\n";
    // line7 cut inside its dose rate, with no line end.
    const QByteArray cut7 = "7     Cs-137 10.00 2.00 Bq/kg    0.00 nSv    0.0";
    const QByteArray line8 = "8     Cs-137 10.00 2.00 Bq/kg    0.00 nSv    0.00 nSv/hr\n";
    QTest::newRow("whole last line") << line7 << false << qint64(-1) << line7 + line8 << true;
    QTest::newRow("CR LF last line") << QByteArray("7 x\r\n") << false << qint64(-1)
                                     << QByteArray("7 x\r\n") + line8 << true;
    QTest::newRow("empty file") << QByteArray() << false << qint64(-1) << line8 << true;
    QTest::newRow("cut last line") << cut7 << false << qint64(-1) << cut7 + '\n' + line8 << true;
    // A single byte of room would fit the '\n' alone. Since the line does not fit, not even the
    // '\n' is written.
    QTest::newRow("cut last line, room for its line end only") << cut7 << false << qint64(1) << cut7 << false;
    QTest::newRow("look fails") << line7 << true << qint64(-1) << line7 + line8 << true;
    QTest::newRow("look fails, disk full") << line7 << true << qint64(10) << line7 << false;
    QTest::newRow("look fails, empty file, disk full")
        << QByteArray() << true << qint64(10) << QByteArray() << false;
}

// A results file that was there when the line was appended keeps every byte it held, also when looking it
// up by name fails; after a cut last line the record starts a line of its own, in the same all-or-nothing
// write.
void ResultFilesTest::appendKeepsWhatWasThere()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, lookFails);
    QFETCH(qint64, room);
    QFETCH(QByteArray, after);
    QFETCH(bool, written);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString results = folder.filePath(QStringLiteral("1234_results"));
    QFile file(results);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(before), before.size());
    file.close();
    AssayResultFiles::Assay assay;
    assay.results = assayResults(QStringLiteral("Food"),
                                 {{QStringLiteral("Cs-137"), QStringLiteral("Bq/kg"), 10.0f, 2.0f}});

    QStringList failed;
    {
        // The FailingLook exists only for the rows that ask for it, and it ends with this block,
        // before the file is read back.
        std::optional<FailingLook> look;
        if (lookFails) {
            look.emplace(results);
            // Shows that Qt's exists() goes through the statx defined above.
            QVERIFY(!QFile(results).exists());
        }
        // The limit is the old size plus the room: 10 bytes of room on line7 allows line7.size() +
        // 10 bytes in all.
        FileSizeLimit full(room < 0 ? RLIM_INFINITY : rlim_t(before.size() + room));
        failed = AssayResultFiles::write(folder.path(), QStringLiteral("1234"), QStringLiteral("8"), assay);
    }
    // A row that is not written must list the results file as failed.
    QCOMPARE(failed.contains(results), !written);
    QCOMPARE(fileContent(results), after);
}

QTEST_MAIN(ResultFilesTest)
#include "tst_result_files.moc"
