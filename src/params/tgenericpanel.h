/*
 * Declares the panel that holds the form's records and builds, reads and refreshes one widget row
 * per record.
 */
#pragma once

#include "tdlgrecord.h"

#include <QFrame>
#include <QList>
#include <QSize>

class QVBoxLayout;

// Rows of a record-driven form, checked and written back on OK.
class TGenericPanel : public QFrame
{
    Q_OBJECT

public:
    // Checks the whole set; a non-empty result is the reason for refusal.
    using ValidateEvent = QString (*)(QList<TDlgRecord>* records, int userData);

    TGenericPanel(QWidget* parent, QSize size);

    // Each add method stores the caller's pointer, not the value, and returns the record's index;
    // a null pointer binds the record to its own field.
    int addString(QString label, QString* value, QString defaultText, int maxLength, int flags,
                  QWidget* extraWidget, QString hint, int marker);
    int addInt(QString label, int* value, int defaultNumber, QString integerText, int minimum,
               int maximum, int flags, QWidget* extraWidget, QString hint, int marker);
    int addChoiceInt(QString label, QStringList choices, int* value, int defaultNumber, int flags,
                     QWidget* extraWidget, QString hint, int marker);
    int addCheckBox(QString label, int* value, int defaultNumber, int flags, QWidget* extraWidget,
                    QString hint, int marker, QColor markerColour);
    // The callback runs on OK after every field passes, and userData is handed back to it
    // unchanged.
    void setValidateEvent(ValidateEvent callback, int userData);

    QSize minimumSizeHint() const override;
    QSize maximumSizeHint() const;

    QList<TDlgRecord>& records();
    bool isBuilt() const;

    // Builds the rows of every record that has none yet.
    void createAll();
    // Returns true only after every field passes and the callback, if set, returns empty text;
    // only then are the bound variables written.
    bool getRecords();

    void createString(TDlgRecord& record);
    void createInt(TDlgRecord& record);
    void createChoiceInt(TDlgRecord& record);
    void createCheckBox(TDlgRecord& record);
    // With dryRun, the get methods fill enteredText or enteredNumber but leave the bound variable
    // alone.
    bool getString(TDlgRecord& record, bool dryRun);
    bool getInt(TDlgRecord& record, bool dryRun);
    bool getChoiceInt(TDlgRecord& record, bool dryRun);
    bool getCheckBox(TDlgRecord& record, bool dryRun);
    void updateString(TDlgRecord& record, const QString& text);
    void updateCheckbox(TDlgRecord& record, int checked);

private:
    int append(TDlgRecord record, int kind, const QString& label, int flags, QWidget* extraWidget,
               const QString& hint, int marker);
    void createRow(TDlgRecord& record);
    void addLabelledRow(TDlgRecord& record, QWidget* editor, int extraStretch);
    bool check(TDlgRecord& record, bool dryRun);
    bool refuse(TDlgRecord& record, const char* message);

    QList<TDlgRecord> recordList;
    int userData = 0;
    QSize panelSize;
    // Null until the first createAll; isBuilt and createAll both go by it.
    QVBoxLayout* fieldsLayout = nullptr;
    ValidateEvent validate = nullptr;
};
