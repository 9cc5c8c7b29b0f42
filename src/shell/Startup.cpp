/*
 * Starts the program. prepareApplication sets up process-wide Qt state. runApplication then
 * registers the log levels, builds and shows the main window and runs the event loop. A
 * std::runtime_error from the window becomes a line on standard error and exit status 1.
 */
#include "Startup.h"

#include "Console.h"
#include "MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QResource>
#include <QTranslator>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int StartupFailureStatus = 1;

} // namespace

QString resourceFilePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/res.dat");
}

QString translationBaseName()
{
    // Example: a system locale named de_DE gives "_de_DE"; the name is relative, so QTranslator
    // searches the working directory.
    return QStringLiteral("_") + QLocale::system().name();
}

QString styleSheetFromBytes(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

void prepareApplication(QApplication& application, QTranslator& translator)
{
    // Registered before the style sheet is opened, so a ":/" path from the registered file can be
    // found. A failed registration, translation load or style sheet open is ignored, and the
    // program runs without it.
    QResource::registerResource(resourceFilePath());
    (void)translator.load(translationBaseName());
    QApplication::setStyle(QStringLiteral("Fusion"));
    QFile styleSheet(QStringLiteral(":/stylesheet/stylesheet.qss"));
    if (styleSheet.open(QIODevice::ReadOnly))
        application.setStyleSheet(styleSheetFromBytes(styleSheet.readAll()));
    QCoreApplication::installTranslator(&translator);
    // These names decide where every default-constructed QSettings reads and writes, so they are
    // set before any of them is used.
    QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
    QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
}

int runApplication(int& argc, char** argv)
{
    QApplication application(argc, argv);
    QTranslator translator;
    prepareApplication(application, translator);
    // The log levels go to the log file before the first line is written.
    Console::registerDefaultLevels();
    try {
        // Built inside the try, so a transport start-up failure in the constructor ends the run
        // before the event loop starts.
        MainWindow window;
        window.show();
        return application.exec();
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return StartupFailureStatus;
    }
}
