/*
 * Dialog for the data folder and the privilege mode. A typed code changes the mode of the run at
 * once, in the session settings only. OK writes the folder choice to the persistent settings and
 * stores the token of a warden or overseer mode. Cancel sets the session mode back to the mode of
 * the stored token. Every showing reloads the controls, and settingsChanged names the keys that
 * listeners should read again.
 */
#include "PreferencesDialog.h"
#include "ui_PreferencesDialog.h"

#include "Console.h"
#include "Dialogs.h"
#include "PrivilegeSettings.h"
#include "SessionSettings.h"
#include "Utils.h"

#include <QSettings>

namespace {

const QString modeKey = QStringLiteral("Application/Mode");
const QString dataDirKey = QStringLiteral("Application/DataDir");
const QString privilegesKey = QStringLiteral("Application/Privileges");

QString modeLabel(int mode)
{
    switch (mode) {
    case Permissions::User: return QStringLiteral("User");
    case Permissions::Warden: return QStringLiteral("Warden");
    case Permissions::Overseer: return QStringLiteral("Overseer");
    }
    return QStringLiteral("N/A");
}

// The stored folder with %NAME% environment references expanded; an empty setting gives an empty
// string.
QString storedDataDir()
{
    QString dataDir = QSettings().value(dataDirKey).toString();
    return resolveEnv(dataDir);
}

} // namespace

PreferencesDialog::PreferencesDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui_PreferencesDialog)
{
    m_ui->setupUi(this);
    connect(m_ui->button_box, &QDialogButtonBox::accepted, this, &PreferencesDialog::savePreferences);
    connect(m_ui->button_box, &QDialogButtonBox::rejected, this, &PreferencesDialog::resetPrivileges);
    connect(m_ui->choose_data_dir_btn, &QPushButton::clicked, this, &PreferencesDialog::chooseDataDir);
    connect(m_ui->save_to_btn, &QRadioButton::toggled, m_ui->choose_data_dir_btn, &QWidget::setEnabled);
    connect(m_ui->save_to_btn, &QRadioButton::toggled, m_ui->data_dir_path, &QWidget::setEnabled);
    connect(m_ui->change_priv_btn, &QPushButton::clicked, this, &PreferencesDialog::changePrivileges);
    loadPreferences();
}

PreferencesDialog::~PreferencesDialog()
{
    delete m_ui;
}

void PreferencesDialog::showEvent(QShowEvent* event)
{
    // Reloads on every show, so settings changed since the last showing appear, and clears the
    // code field so an earlier entry does not stay in it.
    loadPreferences();
    m_ui->new_password->clear();
    QDialog::showEvent(event);
}

void PreferencesDialog::loadPreferences()
{
    // An empty stored folder selects the current-folder option and disables the path controls;
    // otherwise the save-to option shows the expanded folder.
    const bool currentDir = QSettings().value(dataDirKey).toString().isEmpty();
    (currentDir ? m_ui->current_data_dir_btn : m_ui->save_to_btn)->setChecked(true);
    m_ui->choose_data_dir_btn->setEnabled(!currentDir);
    m_ui->data_dir_path->setEnabled(!currentDir);
    m_ui->data_dir_path->setText(currentDir ? QString() : storedDataDir());
    // Without a mode in the session, 1 (user) is shown.
    showMode(SessionSettings::value(modeKey, 1).toInt());
}

void PreferencesDialog::savePreferences()
{
    QSettings settings;
    if (m_ui->save_to_btn->isChecked()) {
        // Compared with the expanded value, so an unchanged path keeps the stored text with its
        // references instead of being replaced by their expansion.
        if (storedDataDir() != m_ui->data_dir_path->text())
            settings.setValue(dataDirKey, m_ui->data_dir_path->text());
    } else if (m_ui->current_data_dir_btn->isChecked()) {
        settings.setValue(dataDirKey, QString());
    }
    // Only warden and overseer store a token; in user mode the stored token is left as it is.
    const int mode = SessionSettings::value(modeKey).toInt();
    if (mode == Permissions::Warden || mode == Permissions::Overseer)
        settings.setValue(privilegesKey, PrivilegeSettings::token(static_cast<Permissions::Mode>(mode)));
    // Both keys are reported on every accept, whether or not either changed.
    emit settingsChanged({modeKey, dataDirKey});
}

void PreferencesDialog::chooseDataDir()
{
    const QString folder = Dialogs::getExistingDirectory(
        this, QStringLiteral("Select a directory for application data"), storedDataDir(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        m_ui->data_dir_path->setText(folder);
}

void PreferencesDialog::changePrivileges()
{
    const QString code = m_ui->new_password->text();
    // Cleared before the check, so the typed code never stays in the field, whatever the outcome.
    m_ui->new_password->clear();
    // Sets the mode only for this run; it lasts beyond the run only if OK later stores its token.
    switch (PrivilegeSettings::unlockedMode(code)) {
    case Permissions::Warden:
        Console::log("MAIN", QStringLiteral("Switched to 'WARDEN' mode.\n"));
        showMode(Permissions::Warden);
        SessionSettings::setValue(modeKey, int(Permissions::Warden));
        break;
    case Permissions::Overseer:
        Console::log("MAIN", QStringLiteral("Switched to 'OVERSEER' mode."));
        showMode(Permissions::Overseer);
        SessionSettings::setValue(modeKey, int(Permissions::Overseer));
        break;
    // A code that unlocks no mode leaves the current mode unchanged.
    case Permissions::User:
        Console::log("MAIN", QStringLiteral("wrong passphrase."));
        break;
    }
}

void PreferencesDialog::resetPrivileges()
{
    // A missing token, or one built on a computer with another host name or from other words,
    // gives user.
    const QString stored = QSettings().value(privilegesKey).toString();
    SessionSettings::setValue(modeKey, int(PrivilegeSettings::modeOfToken(stored)));
}

void PreferencesDialog::showMode(int mode)
{
    m_ui->current_privileges->setText(modeLabel(mode));
}
