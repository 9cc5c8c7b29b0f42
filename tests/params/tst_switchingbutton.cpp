/*
 * Checks SwitchingButton, a push button that steps its caption through a ring of texts on each
 * click or next() call and shows the style sheet at the same index. reset() goes back to the first
 * entry. setTexts restarts at the first new text but keeps the current style sheet. The tests also
 * cover enabled changes, which reapply the sheet for the shown index, and a style sheet list
 * shorter than the text list.
 */
#include "switchingbutton.h"

#include <QtTest>

class SwitchingButtonTest : public QObject
{
    Q_OBJECT

private slots:
    void stepsThroughRingAndResets();
    void oneTextKeepsCaption();
    void enabledChangeReappliesShownStyleSheet();
    void checkableButtonTogglesAndSwitches();
    void buttonWithoutTextsOnlyToggles();
    void shortStyleSheetListIsGuarded();
};

// Four clicks from A wrap around the three-entry ring and end on B with B's green sheet.
void SwitchingButtonTest::stepsThroughRingAndResets()
{
    SwitchingButton button({"A", "B", "C"}, {"color: red;", "color: green;", "color: blue;"});
    QCOMPARE(button.text(), QStringLiteral("A"));
    QCOMPARE(button.styleSheet(), QStringLiteral("color: red;"));

    QStringList captions;
    for (int i = 0; i < 4; ++i) {
        button.click();
        captions << button.text();
    }
    QCOMPARE(captions, (QStringList{"B", "C", "A", "B"}));
    QCOMPARE(button.styleSheet(), QStringLiteral("color: green;"));

    button.reset();
    QCOMPARE(button.text(), QStringLiteral("A"));
    QCOMPARE(button.styleSheet(), QStringLiteral("color: red;"));
    button.next();
    QCOMPARE(button.text(), QStringLiteral("B"));

    // setTexts shows X at once but keeps the green sheet of index 1; only a step changes the
    // sheet.
    button.setTexts({"X", "Y"});
    QCOMPARE(button.text(), QStringLiteral("X"));
    QCOMPARE(button.styleSheet(), QStringLiteral("color: green;"));
    button.click();
    QCOMPARE(button.text(), QStringLiteral("Y"));
}

// With one text a click keeps the caption but reapplies the index-0 sheet, even after it was
// cleared by hand.
void SwitchingButtonTest::oneTextKeepsCaption()
{
    SwitchingButton button({"Only"}, {"color: red;"});
    button.setStyleSheet(QString());
    button.click();
    QCOMPARE(button.text(), QStringLiteral("Only"));
    QCOMPARE(button.styleSheet(), QStringLiteral("color: red;"));
}

// Disabling the button brings back the sheet for the shown index 2 after it was cleared.
void SwitchingButtonTest::enabledChangeReappliesShownStyleSheet()
{
    SwitchingButton button({"A", "B", "C"}, {"color: red;", "color: green;", "color: blue;"});
    button.next();
    button.next();
    QCOMPARE(button.text(), QStringLiteral("C"));
    button.setStyleSheet(QString());
    button.setEnabled(false);
    QCOMPARE(button.styleSheet(), QStringLiteral("color: blue;"));
}

// On a checkable button a click both toggles the checked state and advances the caption.
void SwitchingButtonTest::checkableButtonTogglesAndSwitches()
{
    SwitchingButton button(QStringList{"Off", "On"});
    button.setCheckable(true);
    button.click();
    QVERIFY(button.isChecked());
    QCOMPARE(button.text(), QStringLiteral("On"));
    button.click();
    QVERIFY(!button.isChecked());
    QCOMPARE(button.text(), QStringLiteral("Off"));
}

// With no texts the button only toggles, and reset() keeps the caption empty; setTexts later
// supplies a ring that clicks then step through.
void SwitchingButtonTest::buttonWithoutTextsOnlyToggles()
{
    QWidget parent;
    SwitchingButton button(&parent);
    button.setCheckable(true);
    button.click();
    QVERIFY(button.isChecked());
    QCOMPARE(button.text(), QString());
    button.reset();
    QCOMPARE(button.text(), QString());

    button.setTexts({"A", "B"});
    QCOMPARE(button.text(), QStringLiteral("A"));
    button.click();
    QCOMPARE(button.text(), QStringLiteral("B"));
}

// With one sheet for three texts, indices 1 and 2 have none, so red stays shown. setStyleSheets
// still leaves red at index 2, which has no entry in the new list. click() does nothing while the
// button is disabled, so the caption stays C until it is enabled, and the next click wraps to A
// with its red sheet.
void SwitchingButtonTest::shortStyleSheetListIsGuarded()
{
    SwitchingButton button({"A", "B", "C"}, {"color: red;"});
    button.click();
    button.click();
    QCOMPARE(button.text(), QStringLiteral("C"));
    QCOMPARE(button.styleSheet(), QStringLiteral("color: red;"));
    button.setEnabled(false);
    button.setStyleSheets({"color: red;", "color: green;"});
    QCOMPARE(button.styleSheet(), QStringLiteral("color: red;"));
    button.click();
    QCOMPARE(button.text(), QStringLiteral("C"));
    button.setEnabled(true);
    button.click();
    QCOMPARE(button.text(), QStringLiteral("A"));
    QCOMPARE(button.styleSheet(), QStringLiteral("color: red;"));
}

QTEST_MAIN(SwitchingButtonTest)
#include "tst_switchingbutton.moc"
