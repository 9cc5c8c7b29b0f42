#pragma once

#include <QMap>
#include <QPair>
#include <QString>

class QTextEdit;

namespace detail {
class ConsoleHelper;
}

// Program-wide log facade over the C logging back end, with an optional HTML output window.
class Console
{
public:
    enum TextColor : int { Red = 0, Green = 1, Blue = 2, Yellow = 3 };
    enum TextStyle : int { Plain = 0, Bold = 1, Italic = 2 };

    // Logs the text as data (never as a format) under the level; adds no line end.
    static void log(const char* level, const QString& text);

    // Attaches the output window; a null window is ignored.
    static void create(QTextEdit* window);
    static void close();
    // Shows the level in the output window in the given colour and style (and echoes it to stdout).
    static void addLevel(const QString& name, TextColor colour, TextStyle style);

    // Redirect callback that create() installs: queues the line's HTML fragment for the window.
    static int htmlOutput(const char* level, int data, const char* text);
    // The HTML fragment of one line of a level shown in the window; empty for other levels.
    static QString htmlLine(const char* level, const QString& text);

    // Sends "MAIN", "DEVICES" and "ERROR" to defaultLogFile() (appended, no echo); false when
    // the file cannot be opened.
    static bool registerDefaultLevels();
    // <application local data folder>/logs/tq70-remote.log
    static QString defaultLogFile();

private:
    friend class detail::ConsoleHelper;
    static detail::ConsoleHelper& helper();
    // The window is being destroyed: Qt drops its connections, only forget it.
    static void windowDestroyed();

    static QTextEdit* m_output;
    static QMap<QString, QPair<TextColor, TextStyle>> m_logs;
};
