/*
 * While a recorder lives, it takes over the Dialogs hooks. Each message box is recorded and
 * answered Ok when Ok is offered, otherwise Yes. Each file request is recorded and answered with
 * the first queued path, or an empty string when none is queued. The destructor puts the previous
 * hooks back.
 */
#include "dialogrecorder.h"

DialogRecorder::DialogRecorder()
{
    m_previousMessageHook = Dialogs::setMessageHook([this](const Dialogs::Message& message) {
        messages.append(message);
        return message.buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
    });
    m_previousFileHook = Dialogs::setFileHook([this](const Dialogs::FileRequest& request) {
        fileRequests.append(request);
        // The queued path is removed as it is handed out, so each path answers one dialog only.
        return nextFiles.isEmpty() ? QString() : nextFiles.takeFirst();
    });
}

DialogRecorder::~DialogRecorder()
{
    Dialogs::setMessageHook(m_previousMessageHook);
    Dialogs::setFileHook(m_previousFileHook);
}

QStringList DialogRecorder::messageTexts() const
{
    QStringList texts;
    for (const Dialogs::Message& message : messages)
        texts.append(message.title + QLatin1Char('|') + message.text);
    return texts;
}

void DialogRecorder::clear()
{
    messages.clear();
    fileRequests.clear();
    nextFiles.clear();
}
