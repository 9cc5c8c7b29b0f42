#include "paramsdialoghooks.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

ParamsDialogHooks::FileNameHook saveFileNameHook;
ParamsDialogHooks::FileNameHook openFileNameHook;
ParamsDialogHooks::MessageHook warningHook;
ParamsDialogHooks::MessageHook criticalHook;

} // namespace

QString ParamsDialogHooks::getSaveFileName(QWidget* parent, const QString& caption,
                                           const QString& path, const QString& filter)
{
    if (saveFileNameHook)
        return saveFileNameHook(parent, caption, path, filter);
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

QString ParamsDialogHooks::getOpenFileName(QWidget* parent, const QString& caption,
                                           const QString& path, const QString& filter)
{
    if (openFileNameHook)
        return openFileNameHook(parent, caption, path, filter);
    return QFileDialog::getOpenFileName(parent, caption, path, filter);
}

void ParamsDialogHooks::warning(QWidget* parent, const QString& title, const QString& text)
{
    if (warningHook)
        warningHook(parent, title, text);
    else
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void ParamsDialogHooks::critical(QWidget* parent, const QString& title, const QString& text)
{
    if (criticalHook)
        criticalHook(parent, title, text);
    else
        QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

void ParamsDialogHooks::setSaveFileNameHook(FileNameHook hook)
{
    saveFileNameHook = std::move(hook);
}

void ParamsDialogHooks::setOpenFileNameHook(FileNameHook hook)
{
    openFileNameHook = std::move(hook);
}

void ParamsDialogHooks::setWarningHook(MessageHook hook)
{
    warningHook = std::move(hook);
}

void ParamsDialogHooks::setCriticalHook(MessageHook hook)
{
    criticalHook = std::move(hook);
}
