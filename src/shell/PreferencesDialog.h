#pragma once

#include <QDialog>
#include <QStringList>

class Ui_PreferencesDialog;

// Edits the application data folder and the privilege mode of the run.
class PreferencesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PreferencesDialog(QWidget* parent = nullptr);
    ~PreferencesDialog() override;

signals:
    void settingsChanged(QStringList keys);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void loadPreferences();
    void savePreferences();
    void chooseDataDir();
    void changePrivileges();
    void resetPrivileges();

private:
    void showMode(int mode);

    Ui_PreferencesDialog* m_ui;
};
