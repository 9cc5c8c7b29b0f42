/*
 * Routes the lines of the C logging back end into an optional HTML window. create() stores the
 * window, wires it to one shared helper object and redirects the back end to htmlOutput.
 * htmlOutput turns each line of a level registered through addLevel into a fragment with htmlLine,
 * and the helper's queued signal inserts it on the window's thread, then scrolls down if the
 * operator left the bar at its end. The window pointer and the level styles are shared state
 * behind one lock.
 */
#include "Console.h"
#include "Console_p.h"

#include "logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextEdit>

QTextEdit* Console::m_output = nullptr;
QMap<QString, QPair<Console::TextColor, Console::TextStyle>> Console::m_logs;

namespace {

// Guards the window pointer and the level styles, which lines logged on other threads read.
QBasicMutex outputLock;

const char* colourName(Console::TextColor colour)
{
    switch (colour) {
    case Console::Red: return "#FF0000";
    case Console::Green: return "#00FF00";
    case Console::Blue: return "#0000FF";
    case Console::Yellow: return "#FFFF00";
    }
    return "#000000";
}

QString styleTag(Console::TextStyle style, bool closing)
{
    // Plain, or any other value, has no tag, so both the opening and the closing call give an
    // empty string.
    const char* tag = style == Console::Bold ? "b" : style == Console::Italic ? "i" : nullptr;
    if (!tag)
        return QString();
    return QString(closing ? "</%1>" : "<%1>").arg(QLatin1String(tag));
}

} // namespace

detail::ConsoleHelper& Console::helper()
{
    // One helper serves the whole run, so each window connects to the same object and close() can
    // disconnect by it.
    static detail::ConsoleHelper instance;
    return instance;
}

void Console::log(const char* level, const QString& text)
{
    log_write(level, "%s", text.toUtf8().constData());
}

void Console::create(QTextEdit* window)
{
    if (!window)
        return;
    // A previous window is detached first, so at most one window receives lines.
    close();
    {
        QMutexLocker locker(&outputLock);
        m_output = window;
    }
    detail::ConsoleHelper* consoleHelper = &helper();
    QObject::connect(window, &QObject::destroyed, consoleHelper, &detail::ConsoleHelper::consoleWinDestroyed);
    // Queued, so lines logged on other threads are inserted by the window's own thread; the scroll
    // check after each text change is queued the same way.
    QObject::connect(consoleHelper, &detail::ConsoleHelper::appendText, window, &QTextEdit::insertHtml,
                     Qt::QueuedConnection);
    QObject::connect(window, &QTextEdit::textChanged, consoleHelper, &detail::ConsoleHelper::scrollToBottom,
                     Qt::QueuedConnection);
    QObject::connect(window->verticalScrollBar(), &QScrollBar::sliderMoved, consoleHelper,
                     &detail::ConsoleHelper::canAutoScroll);
    log_seterror(0, 1, 0, 0, "");
    log_redirect(&Console::htmlOutput);
}

void Console::close()
{
    QTextEdit* window = m_output;
    if (!window)
        return;
    {
        QMutexLocker locker(&outputLock);
        m_output = nullptr;
    }
    // Cuts the connections in both directions between the window, its scroll bar and the helper;
    // the window itself is not deleted here.
    QObject::disconnect(window, nullptr, &helper(), nullptr);
    QObject::disconnect(window->verticalScrollBar(), nullptr, &helper(), nullptr);
    QObject::disconnect(&helper(), nullptr, window, nullptr);
}

void Console::windowDestroyed()
{
    QMutexLocker locker(&outputLock);
    m_output = nullptr;
}

void Console::addLevel(const QString& name, TextColor colour, TextStyle style)
{
    {
        QMutexLocker locker(&outputLock);
        m_logs[name] = qMakePair(colour, style);
    }
    log_addlevel(name.toUtf8().constData(), 0, 1, 0, 0, "");
}

QString Console::htmlLine(const char* level, const QString& text)
{
    QPair<TextColor, TextStyle> format;
    {
        QMutexLocker locker(&outputLock);
        // The style is copied under the lock and the lock is released before formatting; a null
        // level looks up the empty name.
        const auto look = m_logs.constFind(QString::fromLatin1(level ? level : ""));
        // A level not registered through addLevel produces no fragment.
        if (look == m_logs.constEnd())
            return QString();
        format = *look;
    }
    const TextColor colour = format.first;
    const TextStyle style = format.second;
    const QString time = QDateTime::fromSecsSinceEpoch(log_time()).toString(QStringLiteral("hh:mm:ss"));
    // Green and Bold give the time in angle brackets, then an opening b tag and font tag, the
    // escaped text ("a<b" becomes "a&lt;b"), the closing font and b tags and a line break.
    return QStringLiteral("<b>&lt;") + time + QStringLiteral("&gt; ") + styleTag(style, false)
        + QStringLiteral("<font color=\"") + QLatin1String(colourName(colour)) + QStringLiteral("\">")
        + text.toHtmlEscaped() + QStringLiteral("</font>") + styleTag(style, true) + QStringLiteral("<br />");
}

int Console::htmlOutput(const char* level, int data, const char* text)
{
    Q_UNUSED(data);
    {
        // Only the window's presence is checked here: htmlLine takes the same non-recursive lock,
        // so it must be released before that call.
        QMutexLocker locker(&outputLock);
        if (!m_output)
            return 0;
    }
    const QString fragment = htmlLine(level, QString::fromUtf8(text));
    // An empty fragment, from an unregistered level, is not emitted.
    if (!fragment.isEmpty())
        helper().emitAppendText(fragment);
    return 0;
}

QString Console::defaultLogFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/logs/tq70-remote.log");
}

bool Console::registerDefaultLevels()
{
    const QString path = defaultLogFile();
    // The log folder must exist before the back end opens the file; if it cannot be made, no level
    // is registered.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray encodedPath = QFile::encodeName(path);
    bool registered = true;
    for (const char* level : {"MAIN", "DEVICES", "ERROR"})
        registered = log_addlevel(level, 1, 0, 1, 0, encodedPath.constData()) == 0 && registered;
    return registered;
}

namespace detail {

void ConsoleHelper::emitAppendText(const QString& text)
{
    emit appendText(text);
}

void ConsoleHelper::consoleWinDestroyed()
{
    Console::windowDestroyed();
}

void ConsoleHelper::canAutoScroll(int value)
{
    // Auto-scroll stays on only while the operator leaves the slider at its maximum; dragging it
    // up turns it off until it is dragged back to the end.
    if (auto* bar = qobject_cast<QScrollBar*>(sender()))
        m_autoScroll = value == bar->maximum();
}

void ConsoleHelper::scrollToBottom()
{
    QTextEdit* window = Console::m_output;
    // Ignores a signal from a window that is no longer the current one.
    if (!window || sender() != window)
        return;
    QScrollBar* bar = window->verticalScrollBar();
    if (bar && m_autoScroll && bar->value() != bar->maximum())
        bar->setValue(bar->maximum());
}

} // namespace detail
