/*
 * Wraps the Qt message, file and input dialogs behind static functions. Each one opens a
 * ModalScope on the parent, then either calls a replaceable hook or falls through to the standard
 * Qt dialog. The four message functions and the three file functions only build a request struct
 * and forward it to message() or file(), so a hook sees one request type that carries its kind.
 * Setting a hook returns the one it replaces, so a caller can restore it afterwards; an empty hook
 * brings back the Qt dialog.
 */
#include "Dialogs.h"

#include "ModalScope.h"

#include <QInputDialog>

#include <utility>

// Empty by default, so every call shows the real Qt dialog until a hook is set.
Dialogs::MessageHook Dialogs::m_messageHook;
Dialogs::FileHook Dialogs::m_fileHook;
Dialogs::NumberHook Dialogs::m_numberHook;
Dialogs::TextHook Dialogs::m_textHook;

QMessageBox::StandardButton Dialogs::information(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return message({MessageKind::Information, parent, title, text, buttons, defaultButton});
}

QMessageBox::StandardButton Dialogs::warning(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return message({MessageKind::Warning, parent, title, text, buttons, defaultButton});
}

QMessageBox::StandardButton Dialogs::critical(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return message({MessageKind::Critical, parent, title, text, buttons, defaultButton});
}

QMessageBox::StandardButton Dialogs::question(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return message({MessageKind::Question, parent, title, text, buttons, defaultButton});
}

QString Dialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
    const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    return file({FileKind::Open, parent, caption, dir, filter, selectedFilter, options});
}

QString Dialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
    const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    return file({FileKind::Save, parent, caption, dir, filter, selectedFilter, options});
}

QString Dialogs::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
    QFileDialog::Options options)
{
    // A directory request carries no filter and no selected filter.
    return file({FileKind::Directory, parent, caption, dir, QString(), nullptr, options});
}

double Dialogs::getDouble(QWidget* parent, const QString& title, const QString& label, double value,
    double minimum, double maximum, int decimals, bool* ok)
{
    // The scope is opened before the hook check, so hooked and real dialogs get the same scope.
    const ModalScope scope(parent);
    if (!m_numberHook)
        return QInputDialog::getDouble(parent, title, label, value, minimum, maximum, decimals, ok);
    // A hook that returns no value stands for a cancel: ok becomes false and the starting value is
    // returned.
    const std::optional<double> answer = m_numberHook({parent, title, label, value, minimum, maximum, decimals});
    if (ok)
        *ok = answer.has_value();
    return answer.value_or(value);
}

QString Dialogs::getText(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
    const QString& text, bool* ok)
{
    const ModalScope scope(parent);
    if (!m_textHook)
        return QInputDialog::getText(parent, title, label, echo, text, ok);
    // An empty answer sets ok to false and returns a null string.
    const std::optional<QString> answer = m_textHook({parent, title, label, echo, text});
    if (ok)
        *ok = answer.has_value();
    return answer.value_or(QString());
}

Dialogs::MessageHook Dialogs::setMessageHook(MessageHook hook)
{
    // std::exchange installs the new hook and hands back the previous one, which may be empty.
    return std::exchange(m_messageHook, std::move(hook));
}

Dialogs::FileHook Dialogs::setFileHook(FileHook hook)
{
    return std::exchange(m_fileHook, std::move(hook));
}

Dialogs::NumberHook Dialogs::setNumberHook(NumberHook hook)
{
    return std::exchange(m_numberHook, std::move(hook));
}

Dialogs::TextHook Dialogs::setTextHook(TextHook hook)
{
    return std::exchange(m_textHook, std::move(hook));
}

QMessageBox::StandardButton Dialogs::message(const Message& message)
{
    const ModalScope scope(message.parent);
    // The hook replaces the box completely, and the button it returns is what the caller gets.
    if (m_messageHook)
        return m_messageHook(message);
    // Question breaks out to the final return, and so does any value outside the enum, which shows
    // a question box.
    switch (message.kind) {
    case MessageKind::Information:
        return QMessageBox::information(message.parent, message.title, message.text, message.buttons,
                                        message.defaultButton);
    case MessageKind::Warning:
        return QMessageBox::warning(message.parent, message.title, message.text, message.buttons,
                                    message.defaultButton);
    case MessageKind::Critical:
        return QMessageBox::critical(message.parent, message.title, message.text, message.buttons,
                                     message.defaultButton);
    case MessageKind::Question:
        break;
    }
    return QMessageBox::question(message.parent, message.title, message.text, message.buttons,
                                 message.defaultButton);
}

QString Dialogs::file(const FileRequest& request)
{
    const ModalScope scope(request.parent);
    // The hook's string is returned as the chosen path, with no Qt dialog shown.
    if (m_fileHook)
        return m_fileHook(request);
    // Directory, and any kind outside the enum, ends at the directory chooser, which takes no
    // filter.
    switch (request.kind) {
    case FileKind::Open:
        return QFileDialog::getOpenFileName(request.parent, request.caption, request.dir, request.filter,
                                            request.selectedFilter, request.options);
    case FileKind::Save:
        return QFileDialog::getSaveFileName(request.parent, request.caption, request.dir, request.filter,
                                            request.selectedFilter, request.options);
    case FileKind::Directory:
        break;
    }
    return QFileDialog::getExistingDirectory(request.parent, request.caption, request.dir, request.options);
}
