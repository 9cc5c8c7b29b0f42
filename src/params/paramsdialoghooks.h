#pragma once

#include <QString>

#include <functional>

class QWidget;

// Message boxes and file dialogs of the parameter dialogs, replaceable so that unattended
// runs answer them without a modal loop; without a hook the standard Qt dialogs run.
class ParamsDialogHooks
{
public:
    enum class MessageKind { Warning, Critical };
    struct Message
    {
        MessageKind kind;
        QWidget* parent;
        QString title;
        QString text;
    };
    using MessageHook = std::function<void(const Message&)>;

    enum class FileKind { Open, Save };
    struct FileRequest
    {
        FileKind kind;
        QWidget* parent;
        QString caption;
        QString dir;
        QString filter;
    };
    // Returns the chosen path, or an empty text for a cancelled dialog.
    using FileHook = std::function<QString(const FileRequest&)>;

    static void warning(QWidget* parent, const QString& title, const QString& text);
    static void critical(QWidget* parent, const QString& title, const QString& text);
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter);
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter);

    // Installs a hook (an empty one restores the real dialogs); returns the previous hook.
    static MessageHook setMessageHook(MessageHook hook);
    static FileHook setFileHook(FileHook hook);

private:
    static void message(const Message& message);
    static QString file(const FileRequest& request);
};
