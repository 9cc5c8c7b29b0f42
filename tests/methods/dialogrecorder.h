// Answers the program's message boxes and file dialogs while it lives: every message box is recorded and
// answered with its default, every file dialog is recorded and answered with the next queued path (a
// cancelled dialog when none is queued).
#pragma once

#include "Dialogs.h"

#include <QList>
#include <QStringList>

class DialogRecorder
{
public:
    DialogRecorder();
    ~DialogRecorder();

    QList<Dialogs::Message> messages;
    QList<Dialogs::FileRequest> fileRequests;
    QStringList nextFiles;

    // "<title>|<text>" of each message, in order.
    QStringList messageTexts() const;
    void clear();

private:
    Dialogs::MessageHook m_previousMessageHook;
    Dialogs::FileHook m_previousFileHook;
};
