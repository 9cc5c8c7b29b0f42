/*
 * Checks TGenericDialog and its panel, a form whose records each bind an editor to a caller's
 * variable. Records are added with the panel's add* calls, and createAll() or execute() builds
 * their editors. okButtonClicked() then validates every entry. It either writes the values back
 * and accepts, or reports through Dialogs and leaves the variables untouched. A message hook
 * installed once sends every box into criticals or warnings, and init() empties both lists before
 * each test.
 */
#include "Dialogs.h"
#include "tgenericdialog.h"
#include "tgenericpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TGenericDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void checksFields_data();
    void checksFields();
    void choiceWritesBackOnOkOnly();
    void validateCallbackRefusesWithoutWriting();
    void buildsRowsFromRecords();
    void guardsCallsBeforeTheFormExists();

private:
    QStringList criticals;
    QStringList warnings;
};

void TGenericDialogTest::initTestCase()
{
    // The hook answers Ok at once, so no box ever waits. Each message is kept as title|text for
    // exact comparison.
    Dialogs::setMessageHook([this](const Dialogs::Message& message) {
        const QString entry = message.title + QLatin1Char('|') + message.text;
        if (message.kind == Dialogs::MessageKind::Critical)
            criticals << entry;
        else
            warnings << entry;
        return QMessageBox::Ok;
    });
}

void TGenericDialogTest::init()
{
    criticals.clear();
    warnings.clear();
}

// Flag bits as these rows use them: 0x01 accepts letters, digits, space and -/.,% but rejects #,
// and 0x02 forbids digits. 0x08 forbids an empty entry, and 0x80 lets an empty number take the
// default. Integer records accept values from 1 to 10 inclusive, so 0 and 11 fail and 10 passes.
void TGenericDialogTest::checksFields_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("accepted");

    const int text = TDlgRecord::Text;
    const int number = TDlgRecord::Integer;
    // 0x11 reports spaces before the # can fail the character rule.
    QTest::newRow("space rule first") << text << 0x11 << "a b#" << "Spaces are not allowed in field:Name" << "";
    QTest::newRow("too long") << text << 0 << "abcdefghijkl" << "Exceeded maxium field length:Name" << "";
    // Character rules come before the length limit: 12 characters against a maximum of 10 still
    // report the digit rule.
    QTest::newRow("rule beats length") << text << 0x02 << "abcdefghij12" << "Number are not allowed in field:Name" << "";
    QTest::newRow("empty text") << text << 0x08 << "" << "Field cannot be empty:Name" << "";
    QTest::newRow("digits") << text << 0x02 << "ab1" << "Number are not allowed in field:Name" << "";
    QTest::newRow("invalid character") << text << 0x01 << "ab#" << "Invalid characters in field:Name" << "";
    QTest::newRow("plain characters") << text << 0x01 << "Ab 1-/.,%" << "" << "Ab 1-/.,%";
    QTest::newRow("free text") << text << 0 << "#$ x" << "" << "#$ x";
    QTest::newRow("above maximum") << number << 0 << "11" << "Wrong field value:Name" << "";
    QTest::newRow("below minimum") << number << 0 << "0" << "Wrong field value:Name" << "";
    QTest::newRow("letters") << number << 0 << "abc" << "Field must be numeric value:Name" << "";
    QTest::newRow("maximum") << number << 0 << "10" << "" << "10";
    // With 0x80 an empty number is accepted and writes the default 7 given to addInt.
    QTest::newRow("empty takes default") << number << 0x80 << "" << "" << "7";
    QTest::newRow("empty not allowed") << number << 0x08 << "" << "Field cannot be an empty:Name" << "";
    // Without 0x80 or 0x08, an empty number fails as non-numeric.
    QTest::newRow("empty without flags") << number << 0 << "" << "Field must be numeric value:Name" << "";
}

// On success the bound variable holds the typed value and the result is Accepted. On failure
// exactly one critical Error is recorded, the result stays Rejected, and both variables keep their
// starting values.
void TGenericDialogTest::checksFields()
{
    QFETCH(int, kind);
    QFETCH(int, flags);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, accepted);

    QString boundText = QStringLiteral("before");
    int boundNumber = 5;
    TGenericDialog dialog(nullptr, "Form", "Ok", "Cancel", QSize(230, -1));
    // Text records get a maximum length of 10; integer records get default 7 and range 1 to 10,
    // the values the data rows rely on.
    if (kind == TDlgRecord::Text)
        dialog.panel->addString("Name", &boundText, QString(), 10, flags, nullptr, QString(), 0);
    else
        dialog.panel->addInt("Name", &boundNumber, 7, QString(), 1, 10, flags, nullptr, QString(), 0);
    dialog.createAll();
    auto* edit = qobject_cast<QLineEdit*>(dialog.panel->records()[0].editor);
    QVERIFY(edit);
    edit->setText(typed);
    // okButtonClicked is called directly on an unshown dialog, so result() shows whether it
    // accepted.
    dialog.okButtonClicked();

    if (message.isEmpty()) {
        QVERIFY(criticals.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        if (kind == TDlgRecord::Text)
            QCOMPARE(boundText, accepted);
        else
            QCOMPARE(boundNumber, accepted.toInt());
    } else {
        QCOMPARE(criticals, QStringList(QStringLiteral("Error|") + message));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(boundText, QStringLiteral("before"));
        QCOMPARE(boundNumber, 5);
    }
}

// addChoiceInt returns the new record's index, 0. It shows the bound value as the combo index: 3
// selects the fourth entry, "4". Escape closes the first run and leaves slot at 3. The second run
// picks index 6 and presses Ok, which writes 6 back. Both lambdas run once execute() has entered
// its event loop and built the editors.
void TGenericDialogTest::choiceWritesBackOnOkOnly()
{
    QStringList slotNames;
    for (int i = 1; i <= 10; ++i)
        slotNames << QString::number(i);

    int slot = 3;
    TGenericDialog chooser(nullptr, "spectrum slot", "Ok", "Cancel", QSize(230, -1));
    QCOMPARE(chooser.panel->addChoiceInt("spectrum slot", slotNames, &slot, 0, 8, nullptr, QString(), 0), 0);
    QString shown;
    QTimer::singleShot(0, &chooser, [&] {
        auto* box = qobject_cast<QComboBox*>(chooser.panel->records()[0].editor);
        shown = box->currentText();
        box->setCurrentIndex(6);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QVERIFY(!chooser.execute(true));
    QCOMPARE(shown, QStringLiteral("4"));
    QCOMPARE(slot, 3);

    QTimer::singleShot(0, &chooser, [&] {
        auto* box = qobject_cast<QComboBox*>(chooser.panel->records()[0].editor);
        box->setCurrentIndex(6);
        const QList<QPushButton*> buttons = chooser.findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            if (button->text() == QLatin1String("Ok"))
                button->click();
        }
    });
    QVERIFY(chooser.execute(false));
    QCOMPARE(slot, 6);
}

namespace {

// Validation callback given the records and the user data passed to setValidateEvent. A non-empty
// return refuses the form and is shown as a warning titled Error. enteredText holds the typed text
// before any write-back.
QString refuseAll(QList<TDlgRecord>* records, int userData)
{
    return QStringLiteral("Refused %1 at %2").arg(records->at(0).enteredText).arg(userData);
}

} // namespace

// The callback runs after the entries are parsed into the records, so enteredNumber is already 4.
// It runs before anything is written to the bound variables, so a refusal leaves name and count
// unchanged. Once the callback is cleared, the same entries pass and are written.
void TGenericDialogTest::validateCallbackRefusesWithoutWriting()
{
    QString name = QStringLiteral("old");
    int count = 1;
    TGenericDialog dialog(nullptr, "Form", "Ok", "Cancel", QSize(230, -1));
    dialog.panel->addString("Name", &name, QString(), 20, 0, nullptr, QString(), 0);
    QCOMPARE(dialog.panel->addInt("Count", &count, 0, QString(), 0, 9, 0, nullptr, QString(), 0), 1);
    dialog.panel->setValidateEvent(&refuseAll, 42);
    dialog.createAll();
    qobject_cast<QLineEdit*>(dialog.panel->records()[0].editor)->setText("new");
    qobject_cast<QLineEdit*>(dialog.panel->records()[1].editor)->setText("4");
    dialog.okButtonClicked();

    QCOMPARE(warnings, QStringList(QStringLiteral("Error|Refused new at 42")));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(name, QStringLiteral("old"));
    QCOMPARE(count, 1);
    QCOMPARE(dialog.panel->records()[1].enteredNumber, 4);

    dialog.panel->setValidateEvent(nullptr, 0);
    dialog.okButtonClicked();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(name, QStringLiteral("new"));
    QCOMPARE(count, 4);
}

// Here 0x04 makes a line edit read-only and 0x40 disables the editor; the disabled number edit
// shows no text. With 0x20 added to 0x04, the edit is neither read-only nor disabled and echoes as
// a password.
void TGenericDialogTest::buildsRowsFromRecords()
{
    QString text = QStringLiteral("kept");
    int number = 8;
    int ticked = 1;
    int plain = 0;
    TGenericDialog dialog(nullptr, "Form", "Ok", "Cancel", QSize(230, -1));
    dialog.panel->addString("Text", &text, QString(), 10, 0x04, nullptr, QString(), 0);
    dialog.panel->addInt("Number", &number, 0, QString(), 0, 9, 0x40, nullptr, QString(), 0);
    // The argument before the colour decides the swatch: only this check box, with 1, gets a red
    // label of six spaces, which is how the loop below finds it.
    dialog.panel->addCheckBox("Marked", &ticked, 0, 0, nullptr, QString(), 1, Qt::red);
    dialog.panel->addCheckBox("Plain", &plain, 0, 0, nullptr, QString(), 0, Qt::red);
    dialog.panel->addChoiceInt("Choice", {"a", "b"}, &number, 0, 0x40, nullptr, QString(), 0);
    dialog.panel->addInt("Secret", &number, 0, QString(), 0, 9, 0x04 | 0x20, nullptr, QString(), 0);
    dialog.createAll();

    const QList<TDlgRecord>& records = dialog.panel->records();
    auto* textEdit = qobject_cast<QLineEdit*>(records[0].editor);
    QCOMPARE(textEdit->text(), QStringLiteral("kept"));
    QVERIFY(textEdit->isReadOnly());
    auto* numberEdit = qobject_cast<QLineEdit*>(records[1].editor);
    QCOMPARE(numberEdit->text(), QString());
    QVERIFY(!numberEdit->isEnabledTo(&dialog));
    QVERIFY(qobject_cast<QCheckBox*>(records[2].editor)->isChecked());
    QVERIFY(!qobject_cast<QCheckBox*>(records[3].editor)->isChecked());
    QVERIFY(!records[4].editor->isEnabledTo(&dialog));
    auto* secretEdit = qobject_cast<QLineEdit*>(records[5].editor);
    QVERIFY(!secretEdit->isReadOnly());
    QVERIFY(secretEdit->isEnabledTo(&dialog));
    QCOMPARE(secretEdit->echoMode(), QLineEdit::Password);

    int swatches = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("      ")) {
            ++swatches;
            QCOMPARE(label->palette().color(label->backgroundRole()), QColor(Qt::red));
        }
    }
    QCOMPARE(swatches, 1);

    // updateValue addresses editors by record index and changes only what is shown; the bound
    // variables keep their values until OK.
    dialog.updateValue(0, QStringLiteral("shown"));
    dialog.updateValue(3, 1);
    QCOMPARE(textEdit->text(), QStringLiteral("shown"));
    QVERIFY(qobject_cast<QCheckBox*>(records[3].editor)->isChecked());
    QCOMPARE(text, QStringLiteral("kept"));
    QCOMPARE(plain, 0);
}

// Before the form exists, updateValue, even with an index out of range, and okButtonClicked do
// nothing, leaving the result Rejected and the bound value 2. execute() builds the form, and the
// OK press from inside its loop writes the ticked box back as 1. A record with a null binding
// keeps its value in ownNumber, which takes the default 3 through flag 0x80.
void TGenericDialogTest::guardsCallsBeforeTheFormExists()
{
    int bound = 2;
    TGenericDialog dialog(nullptr, "Form", "Ok", "Cancel", QSize(230, -1));
    dialog.panel->addCheckBox("Flag", &bound, 0, 0, nullptr, QString(), 0, QColor());
    dialog.updateValue(0, 1);
    dialog.updateValue(5, 1);
    dialog.okButtonClicked();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(bound, 2);

    dialog.panel->addInt("Own", nullptr, 3, QString(), 0, 9, 0x80, nullptr, QString(), 0);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.okButtonClicked(); });
    QVERIFY(dialog.execute(false));
    QCOMPARE(bound, 1);
    QCOMPARE(dialog.panel->records()[1].ownNumber, 3);
}

QTEST_MAIN(TGenericDialogTest)
#include "tst_tgenericdialog.moc"
