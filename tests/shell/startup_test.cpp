// Start-up: the style sheet text, the translation and resource names, the prepared application,
// and the real program with the transport library made to fail.
#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStyle>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// Each private slot below is run by QtTest as a separate test case, in the order declared.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void styleSheetCutAtNulAndReadAsLatin1();
    void namesOfResourceAndTranslation();
    void preparedApplication();
    void libraryFailureEndsWithoutWindowOrSettings();
};

// Checks the conversion of raw resource bytes into style-sheet text: the text ends at the first
// NUL, each byte maps to one Latin-1 character, and no bytes give a null string.
void StartupTest::styleSheetCutAtNulAndReadAsLatin1()
{
    // The explicit length 36 keeps the embedded NUL: 17 characters, the NUL, then 18 more; only
    // the first 17 survive.
    QCOMPARE(styleSheetFromBytes(QByteArray("QLabel{color:red}\0QLabel{color:blue}", 36)),
             QStringLiteral("QLabel{color:red}"));
    // The two bytes stay two separate characters instead of being joined as UTF-8, which shows the
    // Latin-1 reading.
    QCOMPARE(styleSheetFromBytes(QByteArray("/* \xc3\xa9 */")), QStringLiteral("/* \u00c3\u00a9 */"));
    // An empty input must give a null QString, not just an empty one.
    QCOMPARE(styleSheetFromBytes(QByteArray()), QString());
}

// The test runs with LC_ALL=de_DE.UTF-8.
void StartupTest::namesOfResourceAndTranslation()
{
    // The base name is the locale name with a leading underscore, taken from the environment
    // locale set for the run.
    QCOMPARE(translationBaseName(), QStringLiteral("_de_DE"));
    // The resource is looked up in a data folder beside the running executable, so it moves with
    // the binary.
    QCOMPARE(resourceFilePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/data/res.dat"));
}

void StartupTest::preparedApplication()
{
    // The translator must outlive the preparation call in case it is installed on the application.
    QTranslator translator;
    // Runs on the shared test application, so the settings checked below stay for the rest of the
    // process.
    prepareApplication(*qApp, translator);
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    // Organization and application names decide where settings are stored, which the last test
    // relies on.
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Kalvenor"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("tq70-remote"));
    // No resource file beside the test program: no style sheet, nothing reported.
    QVERIFY(qApp->styleSheet().isEmpty());
}

void StartupTest::libraryFailureEndsWithoutWindowOrSettings()
{
    // A temporary home keeps the child's config and data files out of the real user folders and is
    // removed afterwards.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This variable makes the transport library fail its start-up in the child process.
    environment.insert(QStringLiteral("TQ70_COMM_INIT_FAIL"), QStringLiteral("1"));
    // Offscreen rendering lets the program start without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TQ70_REMOTE_BINARY), QStringList());
    // Sixty seconds is the limit; a hang fails the test instead of blocking the run.
    QVERIFY(program.waitForFinished(60000));
    // A normal exit with a non-zero code means the program stopped on purpose rather than
    // crashing.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY(program.exitCode() != 0);
    QVERIFY2(program.readAllStandardError().contains("MXX initialization failed!\n"), "no message on stderr");
    // The settings file path comes from the XDG config home plus the organization and application
    // names; it must not be written when start-up fails.
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("config/Kalvenor/tq70-remote.conf"))));
    // The config folder may be missing or empty, but nothing else may appear in it.
    QVERIFY(QDir(home.filePath(QStringLiteral("config"))).isEmpty() || !QDir(home.filePath(QStringLiteral("config"))).exists());
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
