/*
 * Tests the parameter serializers against real files in a temporary folder. SimpleParamsSerializer
 * is checked for writing sorted, converted "key = value" lines, refusing bad values without
 * touching the old file, and reading lines back with locale-dependent decimal marks.
 * SlaveParamsSerializer is checked for its labelled report and its raw reader, and
 * SettingsParamsSerializer for storing into nested QSettings groups. The writeFile and readFile
 * helpers move raw bytes in and out, so each test sees exactly what was stored on disk.
 * initTestCase runs before every test: it checks the locale and sets the application names that
 * QSettings() relies on later.
 */
#include "filefaults.h"
#include "localecheck.h"
#include "paramstextfile.h"
#include "settingsparamsserializer.h"
#include "simpleparamsserializer.h"
#include "slaveparamsserializer.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
// Defined when building with AddressSanitizer under GCC, which sets __SANITIZE_ADDRESS__; the
// branch below covers Clang, which reports it through __has_feature.
#define TQ70_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQ70_ALLOCATION_HOOKS 1
#endif
#endif

namespace {

#ifdef TQ70_ALLOCATION_HOOKS
// Sanitizer runtime entry point that registers callbacks for every malloc and free in the process;
// the test requires a nonzero return before trusting the recorded numbers.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

// The largest single allocation while watching.
std::atomic<bool> watchingAllocations{false};
std::atomic<size_t> largestAllocation{0};

// Runs on every allocation in the process, so it does nothing unless the one constructor under
// measurement is running.
void noteAllocation(const volatile void*, size_t size)
{
    if (!watchingAllocations)
        return;
    size_t largest = largestAllocation;
    // On failure compare_exchange_weak reloads largest with the current maximum, so the loop
    // retries only while this size still beats it; e.g. recorded 100, threads with 200 and 150
    // race, and whichever loses stops once it sees a bigger value.
    while (size > largest && !largestAllocation.compare_exchange_weak(largest, size)) {
    }
}

// Frees are not tracked; the installer takes a free hook alongside the malloc hook.
void noteFree(const volatile void*)
{
}
#endif

} // namespace

// Qt Test runs each private slot as one test case, in declaration order, sharing one temporary
// folder.
class ParamsFileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writesSortedConvertedLines();
    void writesEmptyFileWithoutWritableKeys();
    void refusesLineBreaksAndKeepsOldFile();
    void failedWriteReportsReason();
    void writeFailingAfterOpenKeepsOldFile();
    void readsLines_data();
    void readsLines();
    void roundTripsConvertedKeys();
    void honoursByteOrderMark();
    void unreadableFileGivesEmptyStoreWithReason();
    void readsWhatTheFileHoldsUpToTheCap();
    void slaveReportAndReader();
    void settingsStoreUsesNestedGroups();

private:
    QByteArray readFile(const QString& name);
    QString writeFile(const QByteArray& bytes);

    // Holds every file the tests write; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir dir;
    // Makes each writeFile name unique within a run: in1.txt, in2.txt, and so on.
    int fileCounter = 0;
};

void ParamsFileTest::initTestCase()
{
    // Fails at once if the system decimal point differs from what the locale helpers assume, since
    // readsLines picks its expected value from the same helpers.
    QCOMPARE(QLocale::system().decimalPoint(), expectedDecimalPoint());
    // These names give a default-constructed QSettings its storage location, which
    // settingsStoreUsesNestedGroups reads back.
    QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
    QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
    QVERIFY(dir.isValid());
}

QByteArray ParamsFileTest::readFile(const QString& name)
{
    QFile file(name);
    // Returns a marker rather than empty bytes, so a missing file cannot pass a comparison with an
    // empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

QString ParamsFileTest::writeFile(const QByteArray& bytes)
{
    const QString name = dir.filePath(QStringLiteral("in%1.txt").arg(++fileCounter));
    QFile file(name);
    // An empty name is returned on failure; the serializer built from it then reports an error, so
    // the test fails instead of reading a stale file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return name;
}

void ParamsFileTest::writesSortedConvertedLines()
{
    SimpleParamsSerializer store;
    store.store(QStringLiteral("SlaveParams.defaults.ppCs137"), QStringLiteral("6.62"));
    store.store(QStringLiteral("SlaveParams.defaults.nch"), QStringLiteral("1024"));
    store.store(QStringLiteral("Params.show_dose"), QStringLiteral("31"));
    store.store(QStringLiteral("Params.serial_no"), QStringLiteral("KQ7XYZWV"));
    // A group list with a trailing empty part still produces the plain key Params.bg_const in the
    // output.
    store.store(QStringList{QStringLiteral("Params"), QString()}, QStringLiteral("bg_const"),
                QStringLiteral("15"));
    store.store(QStringLiteral("Params.alpha"), QStringLiteral("Berlin, Mitte"));
    store.store(QStringLiteral("Params.Zeta"), QStringLiteral("z"));
    store.store(QStringLiteral("Params.dpdata0"), QStringLiteral("0"));
    store.store(QStringLiteral("Params.error_mask"), QStringLiteral("31"));
    store.store(QStringLiteral("Params.set_current_time"), QStringLiteral("1"));
    store.store(QStringLiteral("SlaveParams.actual.fwhmCs137"), QStringLiteral("7.5"));
    store.store(QStringLiteral("Params.ratio"), QStringLiteral("1.5"));
    store.store(QStringLiteral("Params.host"), QStringLiteral("192.168.0.1"));

    const QString name = dir.filePath(QStringLiteral("written.txt"));
    QVERIFY(store.saveAll(name));
    // Lines are sorted by byte value, so Params.Zeta ('Z' is 0x5A) comes before Params.alpha ('a'
    // is 0x61). show_dose and error_mask 31 become 0x1f, and dpdata0 0 becomes 0x0. ppCs137 6.62
    // becomes 662 and fwhmCs137 7.5 becomes 750. serial_no and set_current_time are left out,
    // while nch 1024 passes unchanged.
    QCOMPARE(readFile(name), QByteArray("Params.Zeta = z\n"
                                        "Params.alpha = Berlin, Mitte\n"
                                        "Params.bg_const = 15\n"
                                        "Params.dpdata0 = 0x0\n"
                                        "Params.error_mask = 0x1f\n"
                                        "Params.host = 192.168.0.1\n"
                                        "Params.ratio = 1.5\n"
                                        "Params.show_dose = 0x1f\n"
                                        "SlaveParams.actual.fwhmCs137 = 750\n"
                                        "SlaveParams.defaults.nch = 1024\n"
                                        "SlaveParams.defaults.ppCs137 = 662\n"));
}

void ParamsFileTest::writesEmptyFileWithoutWritableKeys()
{
    SimpleParamsSerializer store;
    store.store(QStringLiteral("Params.serial_no"), QStringLiteral("KQ7XYZWV"));
    store.store(QStringLiteral("Params.set_current_time"), QStringLiteral("0"));
    const QString name = dir.filePath(QStringLiteral("empty.txt"));
    // Saving succeeds and creates an empty file even when every stored key is one that is never
    // written.
    QVERIFY(store.saveAll(name));
    QCOMPARE(readFile(name), QByteArray());
}

void ParamsFileTest::refusesLineBreaksAndKeepsOldFile()
{
    const QString name = writeFile("Params.old = 1\n");
    // Both a line feed and a bare carriage return would otherwise let a value smuggle an extra key
    // line into the file.
    const QStringList injected{QStringLiteral("x\nParams.serial_no = 1"), QStringLiteral("x\rParams.a = 1")};
    for (const QString& value : injected) {
        SimpleParamsSerializer store;
        store.store(QStringLiteral("Params.note"), value);
        QVERIFY(!store.saveAll(name));
        // The error names the offending key, and the old contents must survive untouched.
        QVERIFY(store.errorString().contains(QStringLiteral("Params.note")));
        QCOMPARE(readFile(name), QByteArray("Params.old = 1\n"));
    }
}

void ParamsFileTest::failedWriteReportsReason()
{
    SimpleParamsSerializer store;
    store.store(QStringLiteral("Params.a"), QStringLiteral("1"));
    // saveAll does not create missing folders; it fails and sets a reason.
    QVERIFY(!store.saveAll(dir.filePath(QStringLiteral("no/such/folder/p.txt"))));
    QVERIFY(!store.errorString().isEmpty());
}

void ParamsFileTest::writeFailingAfterOpenKeepsOldFile()
{
    QDir folder(dir.path());
    QVERIFY(folder.mkpath(QStringLiteral("full")));
    const QString name = dir.filePath(QStringLiteral("full/params.txt"));
    {
        QFile old(name);
        // 15 is the byte length of "Params.old = 1\n".
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("Params.old = 1\n") == 15);
    }
    SimpleParamsSerializer store;
    store.store(QStringLiteral("Params.note"), QString(300, QLatin1Char('n')));
    {
        // The guard is scoped to the single save, so the reads and directory listing afterwards
        // run without the limit.
        FileSizeLimit limit(100);
        QVERIFY(!store.saveAll(name));
    }
    QVERIFY(!store.errorString().isEmpty());
    QCOMPARE(readFile(name), QByteArray("Params.old = 1\n"));
    // Hidden files are listed too, so a leftover temporary file from the failed save would show up
    // here.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("full"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("params.txt")});
}

void ParamsFileTest::readsLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("pointValue");
    QTest::addColumn<QString>("commaValue");

    // Used as the load default, so a key that was never stored is told apart from one with an
    // empty value.
    const QString none = QStringLiteral("<none>");
    // A key without a dot prefix is stored under Params., e.g. gps_enable becomes
    // Params.gps_enable.
    QTest::newRow("prefixless key") << QByteArray("gps_enable=1") << "Params.gps_enable" << "1" << "1";
    QTest::newRow("slave key kept") << QByteArray("SlaveParams.defaults.nch = 1024")
                                    << "SlaveParams.defaults.nch" << "1024" << "1024";
    QTest::newRow("hex upper prefix") << QByteArray("Params.show_dose = 0X1F") << "Params.show_dose"
                                      << "31" << "31";
    QTest::newRow("hex without prefix") << QByteArray("Params.show_dose = 17") << "Params.show_dose"
                                        << "17" << "17";
    // For a hex key, text that is not a number is kept exactly as written.
    QTest::newRow("hex key with text") << QByteArray("Params.show_dose = a.b, c") << "Params.show_dose"
                                       << "a.b, c" << "a.b, c";
    QTest::newRow("hex key with number") << QByteArray("Params.show_dose = 1.5") << "Params.show_dose"
                                         << "1.5" << "1,5";
    // Unparseable hex digits after 0x read as "0".
    QTest::newRow("hex unreadable digits") << QByteArray("Params.show_dose = 0xzz")
                                           << "Params.show_dose" << "0" << "0";
    QTest::newRow("hex key in capitals") << QByteArray("PARAMS.SHOW_DOSE = 0x1")
                                         << "PARAMS.SHOW_DOSE" << "1" << "1";
    // Keys keep their case and lookup is exact, so the capitalised line is not found under
    // Params.show_dose.
    QTest::newRow("capitals not found by exact key") << QByteArray("PARAMS.SHOW_DOSE = 0x1")
                                                     << "Params.show_dose" << none << none;
    QTest::newRow("error mask") << QByteArray("Params.error_mask = 0x1f") << "Params.error_mask"
                                << "31" << "31";
    QTest::newRow("scaled") << QByteArray("SlaveParams.defaults.ppCs137 = 662")
                            << "SlaveParams.defaults.ppCs137" << "6.62" << "6.62";
    // Read scaling divides by 100 whatever the decimal mark: "7,5" gives 0.075 in both locales.
    QTest::newRow("scaled with comma") << QByteArray("SlaveParams.actual.fwhmCs137 = 7,5")
                                       << "SlaveParams.actual.fwhmCs137" << "0.075" << "0.075";
    QTest::newRow("point number") << QByteArray("Params.ratio = 1.5") << "Params.ratio" << "1.5"
                                  << "1,5";
    QTest::newRow("comma number") << QByteArray("Params.ratio = 2,25") << "Params.ratio" << "2.25"
                                  << "2,25";
    QTest::newRow("comma decimal") << QByteArray("x = 1,5") << "Params.x" << "1.5" << "1,5";
    QTest::newRow("hex key with comma number") << QByteArray("Params.show_dose = 1,5")
                                               << "Params.show_dose" << "1.5" << "1,5";
    QTest::newRow("point number with three decimals") << QByteArray("Params.ratio = 1.234")
                                                      << "Params.ratio" << "1.234" << "1,234";
    // Runs of blanks collapse and the ends are trimmed: "  Berlin,  Mitte " gives "Berlin, Mitte".
    QTest::newRow("text with comma") << QByteArray("Params.city =  Berlin,  Mitte ")
                                     << "Params.city" << "Berlin, Mitte" << "Berlin, Mitte";
    QTest::newRow("dotted address") << QByteArray("Params.host = 192.168.0.1") << "Params.host"
                                    << "192.168.0.1" << "192.168.0.1";
    QTest::newRow("short dotted address") << QByteArray("Params.host = 10.0.0.1") << "Params.host"
                                          << "10.0.0.1" << "10.0.0.1";
    QTest::newRow("text with comma, no blank") << QByteArray("Params.city = Berlin,Mitte") << "Params.city"
                                               << "Berlin,Mitte" << "Berlin,Mitte";
    // Only the first '=' splits key from value, so the value keeps the second one.
    QTest::newRow("value with equals") << QByteArray("a = b = c") << "Params.a" << "b = c"
                                       << "b = c";
    // A line with no '=' stores nothing, not even under the whole line as its key.
    QTest::newRow("line without equals") << QByteArray("Params.lonely 5") << "Params.lonely 5"
                                         << none << none;
    QTest::newRow("empty value") << QByteArray("Params.empty =") << "Params.empty" << "" << "";
    // The passphrase is returned raw, with its blanks and "1.5" untouched in both locales.
    QTest::newRow("passphrase raw") << QByteArray("Params.manual_mode_passphrase =  two  sp 1.5 ")
                                    << "Params.manual_mode_passphrase" << " two  sp 1.5 "
                                    << " two  sp 1.5 ";
    QTest::newRow("never-written key is read") << QByteArray("Params.serial_no = KQ7XY")
                                               << "Params.serial_no" << "KQ7XY" << "KQ7XY";
}

void ParamsFileTest::readsLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    QFETCH(QString, pointValue);
    QFETCH(QString, commaValue);

    // Placing the tested line between two others checks that it neither swallows nor breaks its
    // neighbours.
    const QString name = writeFile("Params.other = 1\n" + line + "\nParams.last = 2\n");
    SimpleParamsSerializer store(name);
    QVERIFY(store.errorString().isEmpty());
    // A decimal-comma locale expects commaValue; otherwise pointValue is expected.
    QCOMPARE(store.load(key, QStringLiteral("<none>")), expectDecimalComma() ? commaValue : pointValue);
    QCOMPARE(store.load(QStringLiteral("Params.last"), QString()), QStringLiteral("2"));
}

void ParamsFileTest::roundTripsConvertedKeys()
{
    SimpleParamsSerializer store;
    store.store(QStringLiteral("Params.error_mask"), QStringLiteral("31"));
    store.store(QStringLiteral("Params.show_dose"), QStringLiteral("1"));
    store.store(QStringLiteral("SlaveParams.actual.fwhmCs137"), QStringLiteral("7.5"));
    store.store(QStringLiteral("Params.manual_mode_passphrase"), QStringLiteral("a  b "));
    const QString name = dir.filePath(QStringLiteral("roundtrip.txt"));
    QVERIFY(store.saveAll(name));

    // Reading back through the factory must undo each write conversion: 0x1f gives 31, 750 gives
    // 7.5, and the passphrase keeps its blanks.
    const std::shared_ptr<ParamsSerializer> back = SimpleParamsSerializer::createSerializer(name);
    QCOMPARE(back->load(QStringLiteral("Params.error_mask"), QString()), QStringLiteral("31"));
    QCOMPARE(back->load(QStringLiteral("Params.show_dose"), QString()), QStringLiteral("1"));
    QCOMPARE(back->load(QStringLiteral("SlaveParams.actual.fwhmCs137"), QString()),
             QStringLiteral("7.5"));
    QCOMPARE(back->load(QStringLiteral("Params.manual_mode_passphrase"), QString()),
             QStringLiteral("a  b "));
}

void ParamsFileTest::honoursByteOrderMark()
{
    // FF FE is the UTF-16 little-endian byte order mark.
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : QStringLiteral("Params.town = K\u00f6ln\n"))
        bytes.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    SimpleParamsSerializer store(writeFile(bytes));
    QCOMPARE(store.load(QStringLiteral("Params.town"), QString()), QStringLiteral("K\u00f6ln"));
}

void ParamsFileTest::unreadableFileGivesEmptyStoreWithReason()
{
    // A missing file does not stop construction; the store starts empty and records why.
    SimpleParamsSerializer store(dir.filePath(QStringLiteral("missing.txt")));
    QVERIFY(!store.errorString().isEmpty());
    QCOMPARE(store.load(QStringLiteral("Params.a"), QStringLiteral("d")), QStringLiteral("d"));
}

// A small file costs what it holds, not the cap; a file at the cap is read, one byte more is refused.
void ParamsFileTest::readsWhatTheFileHoldsUpToTheCap()
{
    const QString small = writeFile("Params.a = 1\n");
#ifdef TQ70_ALLOCATION_HOOKS
    // Static, so the hooks are installed only once even if this test runs again in the same
    // process.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteFree) != 0;
    QVERIFY(hooked);
    largestAllocation = 0;
    watchingAllocations = true;
    SimpleParamsSerializer store(small);
    watchingAllocations = false;
    QCOMPARE(store.load(QStringLiteral("Params.a"), QString()), QStringLiteral("1"));
    // The largest allocation is printed on failure, so an oversized buffer shows its size.
    QVERIFY2(largestAllocation < 256 * 1024, qPrintable(QString::number(largestAllocation)));
#endif

    const QByteArray line("Params.a = 1\n");
    QByteArray atCap = line;
    // line is 13 bytes, so padding with maxFileSize minus 13 '#' makes the file exactly
    // maxFileSize bytes.
    atCap.append(QByteArray(ParamsTextFile::maxFileSize - line.size(), '#'));
    SimpleParamsSerializer full(writeFile(atCap));
    QVERIFY(full.errorString().isEmpty());
    QCOMPARE(full.load(QStringLiteral("Params.a"), QString()), QStringLiteral("1"));
    SimpleParamsSerializer over(writeFile(atCap + '#'));
    // One byte over the cap is refused with an error naming the cap, and nothing from the file is
    // loaded.
    QVERIFY(over.errorString().contains(QString::number(ParamsTextFile::maxFileSize)));
    QCOMPARE(over.load(QStringLiteral("Params.a"), QStringLiteral("<none>")), QStringLiteral("<none>"));
}

void ParamsFileTest::slaveReportAndReader()
{
    SlaveParamsSerializer report;
    report.store(QStringList{QStringLiteral("SlaveParams"), QStringLiteral("defaults")},
                 QStringLiteral("nch"), QStringLiteral("1024"));
    report.store(QStringLiteral("SlaveParams.defaults.unlabelled"), QStringLiteral("7"));
    const QString name = dir.filePath(QStringLiteral("report.txt"));
    QVERIFY(report.saveAll(name));
    // Only keys with a label reach the report, written as "label: value"; the unlabelled key is
    // dropped.
    QCOMPARE(readFile(name), QByteArray("Number of channels: 1024\n"));

    // The reader keeps keys exactly as written, with no Params. prefix added, and returns "1.5"
    // unconverted.
    SlaveParamsSerializer reader(writeFile("gps_enable = 1.5\nSlaveParams.defaults.nch = 1024\n"));
    QCOMPARE(reader.load(QStringLiteral("gps_enable"), QString()), QStringLiteral("1.5"));
    QCOMPARE(reader.load(QStringLiteral("Params.gps_enable"), QStringLiteral("<none>")),
             QStringLiteral("<none>"));
}

void ParamsFileTest::settingsStoreUsesNestedGroups()
{
    {
        // Values go under the QSettings group "G", nested below the application settings.
        SettingsParamsSerializer store(QStringLiteral("G"));
        store.store(QStringList{QStringLiteral("A"), QString()}, QStringLiteral("B"),
                    QStringLiteral("v"));
        QCOMPARE(store.load(QStringList{QStringLiteral("A")}, QStringLiteral("B"), QString()),
                 QStringLiteral("v"));
        QCOMPARE(store.load(QStringLiteral("absent"), QStringLiteral("d")), QStringLiteral("d"));
        const QString name = dir.filePath(QStringLiteral("settings.txt"));
        QVERIFY(store.saveAll(name));
        // saveAll reports success but writes nothing to the given path, since QSettings keeps the
        // data.
        QVERIFY(!QFile::exists(name));
    }
    // The inner scope ends the serializer before a fresh QSettings, using the names from
    // initTestCase, reads G/A/B.
    QCOMPARE(QSettings().value(QStringLiteral("G/A/B")).toString(), QStringLiteral("v"));
}

// Creates a QCoreApplication without a GUI and runs the slots; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(ParamsFileTest)
#include "tst_paramsfile.moc"
