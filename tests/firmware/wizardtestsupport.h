// The firmware wizard under test: a simulated probe linked through the device layer, every dialog answered
// by script, and the wizard's pages driven through its own buttons.
#pragma once

#include "simprobelink.h"

#include "Dialogs.h"
#include "upg_firmware_wizard.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTreeWidget>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace fwtest {

// Answers every message box, file dialog and text prompt while it lives, and records them.
class ScriptedDialogs
{
public:
    ScriptedDialogs()
    {
        m_messageHook = Dialogs::setMessageHook([this](const Dialogs::Message& m) {
            static const char* const kinds[] = {"information", "warning", "critical", "question"};
            messages << QString::fromLatin1(kinds[int(m.kind)]) + QLatin1Char('|') + m.title + QLatin1Char('|') +
                            m.text;
            parents << m.parent;
            return m.kind == Dialogs::MessageKind::Question ? answer : QMessageBox::Ok;
        });
        m_fileHook = Dialogs::setFileHook([this](const Dialogs::FileRequest& r) {
            fileRequests << r.caption + QLatin1Char('|') + r.dir + QLatin1Char('|') + r.filter;
            return openName;
        });
        m_textHook = Dialogs::setTextHook([this](const Dialogs::TextRequest& r) {
            prompts << r.title + QLatin1Char('|') + r.label + QLatin1Char('|') +
                           (r.echo == QLineEdit::Password ? QStringLiteral("password") : QStringLiteral("plain"));
            return textAnswer;
        });
    }
    ~ScriptedDialogs()
    {
        Dialogs::setMessageHook(m_messageHook);
        Dialogs::setFileHook(m_fileHook);
        Dialogs::setTextHook(m_textHook);
    }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    QStringList messages; // "kind|title|text"
    QList<QWidget*> parents;
    QStringList fileRequests; // "caption|dir|filter"
    QStringList prompts;      // "title|label|echo"
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QString openName;
    std::optional<QString> textAnswer;

private:
    Dialogs::MessageHook m_messageHook;
    Dialogs::FileHook m_fileHook;
    Dialogs::TextHook m_textHook;
};

template <typename T>
T* part(const QWidget& wizard, const char* name)
{
    return wizard.findChild<T*>(QLatin1String(name));
}

// The forward button as the operator sees it: Next on page 0, Commit (labelled as Next) on page 1.
inline QAbstractButton* forward(UploadFirmwareWizard& wizard)
{
    return wizard.button(wizard.currentId() == 1 ? QWizard::CommitButton : QWizard::NextButton);
}

// Page 1 of a shown wizard with the file road (internet false) or the server road.
inline void enterPageOne(UploadFirmwareWizard& wizard, bool internet)
{
    wizard.show();
    part<QAbstractButton>(wizard, internet ? "radio_internet" : "radio_file")->click();
    forward(wizard)->click();
}

// Chooses a file with the Browse button.
inline void browse(UploadFirmwareWizard& wizard, ScriptedDialogs& dialogs, const QString& file)
{
    dialogs.openName = file;
    part<QAbstractButton>(wizard, "browse_btn")->click();
}

// The wizard's detail rows as "param|value".
inline QStringList detailRows(const UploadFirmwareWizard& wizard)
{
    QStringList rows;
    const QTreeWidget* tree = part<QTreeWidget>(wizard, "details_tree");
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows << tree->topLevelItem(i)->text(0) + QLatin1Char('|') + tree->topLevelItem(i)->text(1);
    return rows;
}

inline std::unique_ptr<UploadFirmwareWizard> tq70Wizard(SimProbeLink& probe, QWidget* parent = nullptr)
{
    return std::make_unique<UploadFirmwareWizard>(parent, probe.system(), QStringLiteral("tq70.kfw"), 12u,
                                                  0xffffffffu, QStringLiteral("TQ-70"), 1, 64);
}

} // namespace fwtest
