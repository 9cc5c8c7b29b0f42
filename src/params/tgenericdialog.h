#pragma once

#include <QDialog>
#include <QSize>
#include <QVariant>

class TGenericPanel;

// Modal OK/Cancel form whose fields are records bound to the caller's variables.
class TGenericDialog : public QDialog
{
    Q_OBJECT

public:
    TGenericDialog(QWidget* parent, QString title, QString okText, QString cancelText, QSize size);

    // Builds the form when asked (or when it was never built), then runs it modally.
    bool execute(bool build);
    void updateValue(int index, const QVariant& value);
    void clearItems();
    void createAll();

    TGenericPanel* panel;

public slots:
    void okButtonClicked();

private:
    QString okText;
    QString cancelText;
};
