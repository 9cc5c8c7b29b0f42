#pragma once

#include <QObject>
#include <QString>

namespace detail {

// Carries log lines to the output window through the event loop and keeps it scrolled down.
class ConsoleHelper : public QObject
{
    Q_OBJECT
public:
    void emitAppendText(const QString& text);

signals:
    void appendText(const QString& text);

public slots:
    void consoleWinDestroyed();
    void canAutoScroll(int value);
    void scrollToBottom();

private:
    bool m_autoScroll = true;
};

} // namespace detail
