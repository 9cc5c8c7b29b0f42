#pragma once

#include <QString>

#include <functional>

class QWidget;

// File dialogs and message boxes of the parameter dialogs, replaceable so that
// unattended runs never block on them. An unset hook uses the standard dialog.
class ParamsDialogHooks
{
public:
    using FileNameHook = std::function<QString(QWidget* parent, const QString& caption,
                                               const QString& path, const QString& filter)>;
    using MessageHook = std::function<void(QWidget* parent, const QString& title,
                                           const QString& text)>;

    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                   const QString& filter);
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& path,
                                   const QString& filter);
    static void warning(QWidget* parent, const QString& title, const QString& text);
    static void critical(QWidget* parent, const QString& title, const QString& text);

    static void setSaveFileNameHook(FileNameHook hook);
    static void setOpenFileNameHook(FileNameHook hook);
    static void setWarningHook(MessageHook hook);
    static void setCriticalHook(MessageHook hook);
};
