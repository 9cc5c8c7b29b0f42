// The log facade: texts as data, the start-up log file, the HTML output window.
#include "Console.h"
#include "logging.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

namespace {

// Installed with log_setclock so every line carries the same timestamp, which lets the tests
// compare exact file and HTML output.
time_t fixedClock()
{
    return 1417449832; // 1 December 2014, 16:03:52 UTC (TZ=UTC)
}

// Returns an empty array when the file cannot be opened, so a missing log fails the comparison
// rather than the read.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ConsoleTest : public QObject
{
    Q_OBJECT

private slots:
    // The organisation and application names decide the default log path checked below, and the
    // fixed clock must be in place before any line is logged.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
        QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
        log_setclock(fixedClock);
    }

    // The log path is built under XDG_DATA_HOME from those names. The file starts with a bare
    // newline, then one line per logged call with the date and time prefix. Texts are written as
    // given, so % sequences are not expanded, and the unregistered level writes nothing.
    void defaultLevelsShareTheApplicationLogFile()
    {
        const QString expected = QDir(qEnvironmentVariable("XDG_DATA_HOME"))
                                     .filePath(QStringLiteral("Kalvenor/tq70-remote/logs/tq70-remote.log"));
        QCOMPARE(Console::defaultLogFile(), expected);
        QVERIFY(Console::registerDefaultLevels());

        Console::log("MAIN", QStringLiteral("100% done, %s and %% stay\n"));
        Console::log("DEVICES", QStringLiteral("Device 'probe': CONNECTED.\n"));
        Console::log("ERROR", QStringLiteral("Restart device: FAILED\n"));
        Console::log("UNKNOWN", QStringLiteral("goes nowhere\n"));
        QCOMPARE(readAll(expected), QByteArray("\n"
                                               "01/12/2014 16:03:52 100% done, %s and %% stay\n"
                                               "01/12/2014 16:03:52 Device 'probe': CONNECTED.\n"
                                               "01/12/2014 16:03:52 Restart device: FAILED\n"));
    }

    // In these rows colour 0 gives red, 2 blue and 7 black; style 1 wraps the text in <b>, 2 in
    // <i> and 0 in nothing. Each fragment starts with a bold, escaped time tag and ends in <br />,
    // and markup and ampersands in the text are escaped.
    void htmlLine_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("blue italic") << 2 << 2 << QStringLiteral("text")
                                     << QStringLiteral("<b>&lt;16:03:52&gt; <i><font color=\"#0000FF\">text</font></i><br />");
        QTest::newRow("red bold") << 0 << 1 << QStringLiteral("alarm")
                                  << QStringLiteral("<b>&lt;16:03:52&gt; <b><font color=\"#FF0000\">alarm</font></b><br />");
        QTest::newRow("other colour, plain, markup")
            << 7 << 0 << QStringLiteral("Device '<b>probe</b>' & co")
            << QStringLiteral("<b>&lt;16:03:52&gt; <font color=\"#000000\">Device '&lt;b&gt;probe&lt;/b&gt;' &amp; co</font><br />");
    }

    void htmlLine()
    {
        QFETCH(int, colour);
        QFETCH(int, style);
        QFETCH(QString, text);
        QFETCH(QString, fragment);
        // Each row registers HTML again, so that row's colour and style apply; a level never
        // registered yields an empty fragment.
        Console::addLevel(QStringLiteral("HTML"), Console::TextColor(colour), Console::TextStyle(style));
        QCOMPARE(Console::htmlLine("HTML", text), fragment);
        QVERIFY(Console::htmlLine("NOT_SHOWN", text).isEmpty());
    }

    // Lines reach the window asynchronously, hence QTRY_VERIFY, and the escaped markup shows as
    // typed in the plain text. Logging after the window is deleted must not touch it, and the
    // final event processing runs any queued delivery.
    void outputWindowShowsEscapedLinesUntilDestroyed()
    {
        auto* window = new QTextEdit;
        Console::create(window);
        Console::addLevel(QStringLiteral("WINDOW"), Console::Green, Console::Bold);
        Console::log("NOT_SHOWN", QStringLiteral("hidden line\n"));
        Console::log("WINDOW", QStringLiteral("Device '<probe>': CONNECTED.\n"));
        QTRY_VERIFY(window->toPlainText().contains(QStringLiteral("<16:03:52> Device '<probe>': CONNECTED.")));
        QVERIFY(!window->toPlainText().contains(QStringLiteral("hidden")));

        delete window;
        Console::log("WINDOW", QStringLiteral("after the window\n"));
        QCoreApplication::processEvents();
    }

    // New lines keep the view at the bottom only while the scroll bar sits at its maximum. After
    // the bar is dragged to 0, twenty more lines leave it there; once it is back at the bottom it
    // follows again. dragTo holds the slider down during the move, as a drag does.
    void outputWindowFollowsNewLinesWhileTheBarStaysAtTheBottom()
    {
        QTextEdit window;
        window.resize(200, 80);
        window.show();
        Console::create(&window);
        Console::addLevel(QStringLiteral("SCROLL"), Console::Blue, Console::Plain);
        QScrollBar* bar = window.verticalScrollBar();
        const auto logLines = [](int first, int count) {
            for (int i = first; i < first + count; ++i)
                Console::log("SCROLL", QStringLiteral("line %1\n").arg(i));
        };
        const auto dragTo = [bar](int value) {
            bar->setSliderDown(true);
            bar->setSliderPosition(value);
            bar->setSliderDown(false);
        };

        logLines(0, 40);
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());

        dragTo(0);
        logLines(40, 20);
        QTRY_VERIFY(window.toPlainText().contains(QStringLiteral("line 59")));
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 0);

        dragTo(bar->maximum());
        logLines(60, 20);
        QTRY_VERIFY(window.toPlainText().contains(QStringLiteral("line 79")));
        QTRY_COMPARE(bar->value(), bar->maximum());

        // A detached window receives nothing further.
        Console::close();
        logLines(80, 1);
        QCoreApplication::processEvents();
        QVERIFY(!window.toPlainText().contains(QStringLiteral("line 80")));
    }
};

QTEST_MAIN(ConsoleTest)
#include "ConsoleTest.moc"
