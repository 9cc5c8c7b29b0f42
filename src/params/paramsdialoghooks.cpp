/*
 * Routes the parameter dialogs' message boxes and file choices through two file-scope hooks. Each
 * public call packs its arguments into a Message or FileRequest, and message() or file() hands
 * that to the hook when one is set; otherwise the matching Qt dialog runs. The setters swap in the
 * new hook and return the old one, so a caller can put it back when done.
 */
#include "paramsdialoghooks.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// Empty until set, so the real dialogs run by default.
ParamsDialogHooks::MessageHook messageHook;
ParamsDialogHooks::FileHook fileHook;

} // namespace

void ParamsDialogHooks::warning(QWidget* parent, const QString& title, const QString& text)
{
    message({MessageKind::Warning, parent, title, text});
}

void ParamsDialogHooks::critical(QWidget* parent, const QString& title, const QString& text)
{
    message({MessageKind::Critical, parent, title, text});
}

QString ParamsDialogHooks::getOpenFileName(QWidget* parent, const QString& caption,
                                           const QString& dir, const QString& filter)
{
    return file({FileKind::Open, parent, caption, dir, filter});
}

QString ParamsDialogHooks::getSaveFileName(QWidget* parent, const QString& caption,
                                           const QString& dir, const QString& filter)
{
    return file({FileKind::Save, parent, caption, dir, filter});
}

ParamsDialogHooks::MessageHook ParamsDialogHooks::setMessageHook(MessageHook hook)
{
    // After the swap the parameter holds the previous hook, which is returned; installing an empty
    // function clears the hook.
    std::swap(messageHook, hook);
    return hook;
}

ParamsDialogHooks::FileHook ParamsDialogHooks::setFileHook(FileHook hook)
{
    std::swap(fileHook, hook);
    return hook;
}

void ParamsDialogHooks::message(const Message& message)
{
    if (messageHook) {
        // With a hook set, no message box opens.
        messageHook(message);
        return;
    }
    // Any kind other than Warning is shown as a critical box.
    if (message.kind == MessageKind::Warning)
        QMessageBox::warning(message.parent, message.title, message.text, QMessageBox::Ok);
    else
        QMessageBox::critical(message.parent, message.title, message.text, QMessageBox::Ok);
}

QString ParamsDialogHooks::file(const FileRequest& request)
{
    if (fileHook)
        return fileHook(request);
    if (request.kind == FileKind::Open)
        return QFileDialog::getOpenFileName(request.parent, request.caption, request.dir,
                                            request.filter);
    // Any request that is not Open gets the save dialog.
    return QFileDialog::getSaveFileName(request.parent, request.caption, request.dir,
                                        request.filter);
}
