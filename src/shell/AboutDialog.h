#pragma once

#include <QDialog>

class Ui_AboutDialog;

// Shows the program's name, build version and build date.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

private:
    Ui_AboutDialog* m_ui;
};
