/*
 * Builds and runs a form from a list of TDlgRecord entries. The add methods append records,
 * createAll turns each into a row with a label, an editor and an optional extra widget, and
 * getRecords reads the editors back. Each record's editor pointer ties it to its widget, and a get
 * method that finds no editor of the expected type fails. Reading is done in two passes, so no
 * caller variable changes unless every field and the optional validate callback accept the input.
 */
#include "tgenericpanel.h"

#include "Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// ASCII letters, digits, space and the five marks - / . , % count as plain. Anything else,
// accented letters included, counts as other under OnlyPlainCharacters.
bool isPlainCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' '
           || u == '-' || u == '/' || u == '.' || u == ',' || u == '%';
}

QLabel* fieldLabel(const QString& label)
{
    return new QLabel(label + QLatin1Char(':'));
}

// Line edit of a text or integer field, echoing as a password when asked.
QLineEdit* fieldEdit(const QString& text, int flags)
{
    auto* edit = new QLineEdit(text);
    if (flags & TDlgRecord::Password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

void addExtraWidget(QHBoxLayout* row, QWidget* extraWidget, int stretch)
{
    if (extraWidget)
        row->addWidget(extraWidget, stretch, Qt::AlignCenter);
}

} // namespace

TGenericPanel::TGenericPanel(QWidget* parent, QSize size)
    : QFrame(parent)
    , panelSize(size)
{
}

// Takes the record by value and returns its position, which is the index updateValue later
// expects.
int TGenericPanel::append(TDlgRecord record, int kind, const QString& label, int flags,
                          QWidget* extraWidget, const QString& hint, int marker)
{
    record.kind = kind;
    record.label = label;
    record.flags = flags;
    record.extraWidget = extraWidget;
    record.hint = hint;
    record.colourMarker = marker;
    recordList.append(record);
    return int(recordList.size()) - 1;
}

int TGenericPanel::addString(QString label, QString* value, QString defaultText, int maxLength,
                             int flags, QWidget* extraWidget, QString hint, int marker)
{
    TDlgRecord record;
    record.boundText = value;
    record.defaultText = defaultText;
    record.maxLength = maxLength;
    return append(record, TDlgRecord::Text, label, flags, extraWidget, hint, marker);
}

int TGenericPanel::addInt(QString label, int* value, int defaultNumber, QString integerText,
                          int minimum, int maximum, int flags, QWidget* extraWidget, QString hint,
                          int marker)
{
    TDlgRecord record;
    record.boundNumber = value;
    record.defaultNumber = defaultNumber;
    record.integerText = integerText;
    // Bounds are kept as float and compared as float in getInt.
    record.minimum = float(minimum);
    record.maximum = float(maximum);
    return append(record, TDlgRecord::Integer, label, flags, extraWidget, hint, marker);
}

int TGenericPanel::addChoiceInt(QString label, QStringList choices, int* value, int defaultNumber,
                                int flags, QWidget* extraWidget, QString hint, int marker)
{
    TDlgRecord record;
    record.choices = choices;
    record.boundNumber = value;
    record.defaultNumber = defaultNumber;
    return append(record, TDlgRecord::Choice, label, flags, extraWidget, hint, marker);
}

int TGenericPanel::addCheckBox(QString label, int* value, int defaultNumber, int flags,
                               QWidget* extraWidget, QString hint, int marker, QColor markerColour)
{
    TDlgRecord record;
    record.boundNumber = value;
    record.defaultNumber = defaultNumber;
    record.markerColour = markerColour;
    return append(record, TDlgRecord::CheckBox, label, flags, extraWidget, hint, marker);
}

void TGenericPanel::setValidateEvent(ValidateEvent callback, int data)
{
    validate = callback;
    userData = data;
}

QSize TGenericPanel::minimumSizeHint() const
{
    return panelSize;
}

QSize TGenericPanel::maximumSizeHint() const
{
    return panelSize;
}

QList<TDlgRecord>& TGenericPanel::records()
{
    return recordList;
}

bool TGenericPanel::isBuilt() const
{
    return fieldsLayout != nullptr;
}

void TGenericPanel::createAll()
{
    // A later call reuses fieldsLayout, so rows for records added since then are appended under
    // the existing ones, and the outer layout is not made twice.
    const bool firstBuild = !fieldsLayout;
    if (firstBuild)
        fieldsLayout = new QVBoxLayout;
    for (TDlgRecord& record : recordList) {
        // A record that already has an editor keeps it; a record of an unknown kind never gets one
        // and is tried again on each call.
        if (!record.editor)
            createRow(record);
    }
    if (!firstBuild)
        return;
    auto* columns = new QHBoxLayout;
    columns->addLayout(fieldsLayout, 1);
    auto* outer = new QVBoxLayout;
    outer->addLayout(columns, 1);
    setLayout(outer);
    resize(panelSize);
    if (!recordList.isEmpty() && recordList.first().editor)
        recordList.first().editor->setFocus();
}

void TGenericPanel::createRow(TDlgRecord& record)
{
    switch (record.kind) {
    case TDlgRecord::Text:
        createString(record);
        break;
    case TDlgRecord::Integer:
        createInt(record);
        break;
    case TDlgRecord::Choice:
        createChoiceInt(record);
        break;
    case TDlgRecord::CheckBox:
        createCheckBox(record);
        break;
    default:
        break;
    }
}

// Label, editor and extra widget as one row of the fields layout; the editor becomes the record's.
void TGenericPanel::addLabelledRow(TDlgRecord& record, QWidget* editor, int extraStretch)
{
    // A disabled editor is still read by getRecords, so its shown value is written back on OK.
    editor->setEnabled(!(record.flags & TDlgRecord::Disabled));
    auto* row = new QHBoxLayout;
    row->addWidget(fieldLabel(record.label), 1);
    row->addWidget(editor, 0);
    addExtraWidget(row, record.extraWidget, extraStretch);
    fieldsLayout->addLayout(row, 0);
    // Setting editor last marks the record as built for createAll and gives the get and update
    // methods their widget.
    record.editor = editor;
}

void TGenericPanel::createString(TDlgRecord& record)
{
    QLineEdit* edit = fieldEdit(record.textVariable(), record.flags);
    edit->setReadOnly(record.flags & TDlgRecord::ReadOnly);
    addLabelledRow(record, edit, 1);
}

void TGenericPanel::createInt(TDlgRecord& record)
{
    // The integer edit starts empty; getInt gives defaultNumber for empty text only when
    // EmptyTakesDefault is set.
    addLabelledRow(record, fieldEdit(QString(), record.flags), 0);
}

void TGenericPanel::createChoiceInt(TDlgRecord& record)
{
    auto* box = new QComboBox;
    box->addItems(record.choices);
    box->setCurrentIndex(record.numberVariable());
    addLabelledRow(record, box, 0);
}

void TGenericPanel::createCheckBox(TDlgRecord& record)
{
    auto* row = new QHBoxLayout;
    // A nonzero marker puts a swatch of markerColour before the check box.
    if (record.colourMarker != 0) {
        auto* swatch = new QLabel(QStringLiteral("      "));
        QPalette palette = swatch->palette();
        palette.setColor(swatch->backgroundRole(), record.markerColour);
        swatch->setPalette(palette);
        swatch->setAutoFillBackground(true);
        row->addWidget(swatch, 0, Qt::AlignCenter);
    }
    auto* box = new QCheckBox(record.label);
    box->setChecked(record.numberVariable() != 0);
    box->setEnabled(!(record.flags & TDlgRecord::Disabled));
    row->addWidget(box, 0, Qt::AlignLeft);
    addExtraWidget(row, record.extraWidget, 0);
    // Check box rows get stretch 1 in the fields layout; labelled rows get 0.
    fieldsLayout->addLayout(row, 1);
    record.editor = box;
}

bool TGenericPanel::refuse(TDlgRecord& record, const char* message)
{
    // Focus goes to the offending editor before the error is shown. The message is translated in
    // the QObject context and the field's label is appended, for example "Field cannot be empty:"
    // followed by the label.
    record.editor->setFocus();
    Dialogs::critical(this, QStringLiteral("Error"),
                      QCoreApplication::translate("QObject", message) + record.label);
    return false;
}

bool TGenericPanel::getString(TDlgRecord& record, bool dryRun)
{
    auto* edit = qobject_cast<QLineEdit*>(record.editor);
    if (!edit)
        return false;
    const QString text = edit->text();
    const char* message = nullptr;
    // The length message is kept only when no flag rule below matches: a 12-character entry with a
    // space, maxLength 10 and NoSpaces reports the spaces instead.
    if (text.length() > record.maxLength)
        message = "Exceeded maxium field length:";
    bool hasSpace = false;
    bool hasDigit = false;
    bool hasOther = false;
    for (const QChar c : text) {
        hasSpace = hasSpace || c == QLatin1Char(' ');
        hasDigit = hasDigit || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        hasOther = hasOther || !isPlainCharacter(c);
    }
    // Only the first matching rule in this order is reported, even when several fail.
    if ((record.flags & TDlgRecord::NoSpaces) && hasSpace)
        message = "Spaces are not allowed in field:";
    else if ((record.flags & TDlgRecord::NoDigits) && hasDigit)
        message = "Number are not allowed in field:";
    else if ((record.flags & TDlgRecord::OnlyPlainCharacters) && hasOther)
        message = "Invalid characters in field:";
    else if ((record.flags & TDlgRecord::NotEmpty) && text.isEmpty())
        message = "Field cannot be empty:";
    if (message)
        return refuse(record, message);
    // enteredText is set on the dry run too, so the validate callback sees what was typed.
    record.enteredText = text;
    if (!dryRun)
        record.textVariable() = text;
    return true;
}

bool TGenericPanel::getInt(TDlgRecord& record, bool dryRun)
{
    auto* edit = qobject_cast<QLineEdit*>(record.editor);
    if (!edit)
        return false;
    const QString text = edit->text();
    bool valid = false;
    int number = text.toInt(&valid, 10);
    // EmptyTakesDefault wins over NotEmpty. Empty text with neither flag fails toInt and is
    // refused as non-numeric.
    if ((record.flags & TDlgRecord::EmptyTakesDefault) && text.isEmpty()) {
        number = record.defaultNumber;
    } else if ((record.flags & TDlgRecord::NotEmpty) && text.isEmpty()) {
        return refuse(record, "Field cannot be an empty:");
    } else if (!valid) {
        return refuse(record, "Field must be numeric value:");
    } else if (float(number) < record.minimum || float(number) > record.maximum) {
        return refuse(record, "Wrong field value:");
    }
    record.enteredNumber = number;
    if (!dryRun)
        record.numberVariable() = number;
    return true;
}

bool TGenericPanel::getChoiceInt(TDlgRecord& record, bool dryRun)
{
    auto* box = qobject_cast<QComboBox*>(record.editor);
    if (!box)
        return false;
    // The chosen row becomes the stored number; it is -1 when the box has no selection.
    record.enteredNumber = box->currentIndex();
    if (!dryRun)
        record.numberVariable() = record.enteredNumber;
    return true;
}

bool TGenericPanel::getCheckBox(TDlgRecord& record, bool dryRun)
{
    auto* box = qobject_cast<QCheckBox*>(record.editor);
    if (!box)
        return false;
    // Checked is stored as 1 and unchecked as 0.
    record.enteredNumber = box->isChecked() ? 1 : 0;
    if (!dryRun)
        record.numberVariable() = record.enteredNumber;
    return true;
}

bool TGenericPanel::check(TDlgRecord& record, bool dryRun)
{
    switch (record.kind) {
    case TDlgRecord::Text:
        return getString(record, dryRun);
    case TDlgRecord::Integer:
        return getInt(record, dryRun);
    case TDlgRecord::Choice:
        return getChoiceInt(record, dryRun);
    case TDlgRecord::CheckBox:
        return getCheckBox(record, dryRun);
    default:
        // An unknown kind fails the check, so getRecords refuses the whole form.
        return false;
    }
}

bool TGenericPanel::getRecords()
{
    // Before createAll there are no editors to read, so OK does nothing.
    if (!isBuilt())
        return false;
    // First pass: it stops at the first refused field, whose message has been shown, and writes
    // nothing.
    for (TDlgRecord& record : recordList) {
        if (!check(record, true))
            return false;
    }
    if (validate) {
        // The callback gets every record with enteredText and enteredNumber already filled by the
        // first pass.
        const QString refusal = validate(&recordList, userData);
        if (!refusal.isEmpty()) {
            Dialogs::warning(this, QStringLiteral("Error"), refusal);
            return false;
        }
    }
    // Second pass writes each value to its variable. Every field passed the first pass, so the
    // results are not checked again.
    for (TDlgRecord& record : recordList)
        check(record, false);
    return true;
}

void TGenericPanel::updateString(TDlgRecord& record, const QString& text)
{
    // Only the editor changes; the bound variable follows on the next successful getRecords.
    if (auto* edit = qobject_cast<QLineEdit*>(record.editor))
        edit->setText(text);
}

void TGenericPanel::updateCheckbox(TDlgRecord& record, int checked)
{
    if (auto* box = qobject_cast<QCheckBox*>(record.editor))
        box->setChecked(checked != 0);
}
