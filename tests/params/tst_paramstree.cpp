/*
 * Checks ParamsTree, a tree widget of parameter editors built by chained calls that move a cursor
 * between sections and parameters. Each test builds a tree, then drives it through one of four
 * routes: saveValues and loadValues with a SimpleParamsSerializer, changeValue, clicks on the
 * editor widgets, or writeNodes and readNodes. It then compares stored texts, emitted valueChanged
 * signals or item state. Lookups through value() find a parameter by its title and a second title,
 * so the tree must be fully built before they run.
 */
#include "paramstree.h"
#include "simpleparamsserializer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

// Returns the first item anywhere in the tree whose title matches exactly, or null when none does;
// with repeated titles the first match in findItems order wins.
QTreeWidgetItem* itemTitled(ParamsTree& tree, const QString& title)
{
    const auto items = tree.findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

} // namespace

class ParamsTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void namesEditorsAndStoresKeyPaths();
    void reportsNumberChanges();
    void loadsEditorsFromTexts_data();
    void loadsEditorsFromTexts();
    void exclusiveGroupsAllowOneTick();
    void cursorOperationsIgnoreMissingRows();
    void expandStatesGoToFirstTitle();
};

// Editor object names join the section prefixes and the key with dots. A nested section with an
// empty prefix therefore adds an empty segment, giving "Params..gamma_thr". The saved key for the
// same editor is "Params.gamma_thr", and the top-level key is saved as plain "root" without the
// leading dot its editor name carries.
void ParamsTreeTest::namesEditorsAndStoresKeyPaths()
{
    ParamsTree tree(nullptr);
    tree.addParam("Root", "root", 1, 0, 9, 0);
    // up() moves the cursor from Gamma back to Alarms, so Flag is added to Alarms under prefix
    // Params; its -1 keeps it outside any exclusive group.
    tree.addSection("Alarms", "Params", true)
        .addSection("Gamma", "", false)
        .addParam("Threshold", "gamma_thr", 5, 0, 99, 0)
        .up()
        .addParam("Flag", "flag", true, -1);

    QVERIFY(tree.findChild<QSpinBox*>(".root"));
    QVERIFY(tree.findChild<QSpinBox*>("Params..gamma_thr"));
    QVERIFY(tree.findChild<QCheckBox*>("Params.flag"));

    SimpleParamsSerializer store;
    tree.saveValues(store);
    QCOMPARE(store.load("root", "<none>"), QStringLiteral("1"));
    QCOMPARE(store.load("Params.gamma_thr", "<none>"), QStringLiteral("5"));
    // A ticked check box is saved as the text 1.
    QCOMPARE(store.load("Params.flag", "<none>"), QStringLiteral("1"));
}

// Only the integer and double editors answer changeValue with valueChanged, carrying the key and
// the new value. The string parameter ignores the call and keeps "x", and an unknown key emits
// nothing, so exactly two signals arrive.
void ParamsTreeTest::reportsNumberChanges()
{
    ParamsTree tree(nullptr);
    tree.addSection("Sec", "Params", true)
        .addParam("Count", "count", 1, 0, 9, 0)
        .addParam("Ratio", "ratio", 0.5, 0.0, 9.0, 2)
        .addParam("Name", "name", QStringLiteral("x"), QStringLiteral(""));
    QSignalSpy spy(&tree, &ParamsTree::valueChanged);

    tree.changeValue("Params.count", 4);
    tree.changeValue("Params.ratio", 2.25);
    tree.changeValue("Params.name", QStringLiteral("ignored"));
    tree.changeValue("Params.none", 3);

    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toString(), QStringLiteral("Params.count"));
    QCOMPARE(spy[0][1], QVariant(4));
    QCOMPARE(spy[1][0].toString(), QStringLiteral("Params.ratio"));
    QCOMPARE(spy[1][1], QVariant(2.25));
    // An empty second title still finds Name, although it sits inside Sec.
    QCOMPARE(tree.value("Name", ""), QVariant(QStringLiteral("x")));
}

// Traces loading: 250 into a 0..100 spin clamps to 100, while "0x10" and "12.5" are not read as
// integers and give 0. The two-decimal double rounds 1.004 to 1.0 and reads "abc" as 0.0. The
// check box ticks only on "1", so "true" and "" untick it, and its value is unsigned. Combo
// indices outside 0..2 leave the initial index 1.
void ParamsTreeTest::loadsEditorsFromTexts_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("spin clamped") << "Spin" << "250" << QVariant(100);
    QTest::newRow("spin hex text") << "Spin" << "0x10" << QVariant(0);
    QTest::newRow("spin decimal text") << "Spin" << "12.5" << QVariant(0);
    QTest::newRow("double with point") << "Double" << "1.5" << QVariant(1.5);
    QTest::newRow("double rounded") << "Double" << "1.004" << QVariant(1.0);
    QTest::newRow("double unreadable") << "Double" << "abc" << QVariant(0.0);
    QTest::newRow("check one") << "Check" << "1" << QVariant(1u);
    QTest::newRow("check true") << "Check" << "true" << QVariant(0u);
    QTest::newRow("check empty") << "Check" << "" << QVariant(0u);
    QTest::newRow("combo in range") << "Combo" << "2" << QVariant(2);
    QTest::newRow("combo too high") << "Combo" << "3" << QVariant(1);
    QTest::newRow("combo negative") << "Combo" << "-1" << QVariant(1);
    QTest::newRow("read-only loaded") << "Locked" << "7" << QVariant(7);
}

void ParamsTreeTest::loadsEditorsFromTexts()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);

    ParamsTree tree(nullptr);
    tree.addSection("Sec", "Params", true)
        .addParam("Spin", "spin", 50, 0, 100, 0)
        .addParam("Double", "double", 3.0, 0.0, 10.0, 2)
        .addParam("Check", "check", true, -1)
        .addParam("Combo", "combo", 1u, QStringList{"a", "b", "c"})
        .addParam("Locked", "locked", 1, 0, 9, 0)
        .readOnly();

    SimpleParamsSerializer store;
    // The stored key is the prefix plus the lowered title, which matches every key given to
    // addParam above.
    store.store("Params." + title.toLower(), text);
    tree.loadValues(store);
    QCOMPARE(tree.value(title, "Sec"), expected);

    SimpleParamsSerializer saved;
    tree.saveValues(saved);
    // Saving skips read-only parameters, so Locked writes no key even after loading 7.
    QCOMPARE(saved.load("Params.locked", "<none>"), QStringLiteral("<none>"));
}

// Parameters sharing group 1 behave like radio buttons: clicking B unticks A, a second click
// leaves B ticked, and C in group -1 is untouched. When two ticked members are added to one group,
// only the later one stays ticked, so D reads 0 and E reads 1.
void ParamsTreeTest::exclusiveGroupsAllowOneTick()
{
    ParamsTree tree(nullptr);
    tree.addParam("A", true, 1).addParam("B", false, 1).addParam("C", true, -1);
    auto* b = qobject_cast<QCheckBox*>(tree.itemWidget(itemTitled(tree, "B"), 1));
    b->click();
    QCOMPARE(tree.value("A", ""), QVariant(0u));
    QCOMPARE(tree.value("B", ""), QVariant(1u));
    QCOMPARE(tree.value("C", ""), QVariant(1u));
    b->click();
    QCOMPARE(tree.value("B", ""), QVariant(1u));

    tree.clear();
    tree.addParam("D", true, 1).addParam("E", true, 1);
    QCOMPARE(tree.value("D", ""), QVariant(0u));
    QCOMPARE(tree.value("E", ""), QVariant(1u));
}

void ParamsTreeTest::cursorOperationsIgnoreMissingRows()
{
    ParamsTree tree(nullptr);
    tree.up().asSection(true).readOnly();
    tree.addParam("Top", 1, 0, 9, 0);
    QCOMPARE(tree.topLevelItemCount(), 2);

    // asSection(false) and readOnly() act on the row just added. up() then leaves the cursor at
    // top level, so Next gets no parent and Empty stays childless.
    tree.addSection("Empty", true).asSection(false).readOnly().up();
    tree.addParam("Next", 2, 0, 9, 0);
    QCOMPARE(itemTitled(tree, "Next")->parent(), nullptr);
    QCOMPARE(itemTitled(tree, "Empty")->childCount(), 0);

    // asSection(true) turns the parameter Holder into a section, so Inner is added beneath it and
    // can be found by Holder's title.
    tree.addParam("Holder", 3, 0, 9, 0).asSection(true).addParam("Inner", 4, 0, 9, 0);
    QCOMPARE(itemTitled(tree, "Inner")->parent(), itemTitled(tree, "Holder"));
    QCOMPARE(tree.value("Inner", "Holder"), QVariant(4));
}

// writeNodes lists sections in tree order with their expanded flag. Lonely, which has no children,
// is left out, and the repeated Gamma title appears twice. readNodes applies each entry to the
// first section with that title. Both Gamma entries therefore hit the first Gamma, and the later 0
// leaves it collapsed. The second Gamma keeps the expanded state it was created with, and the
// Missing entry is ignored.
void ParamsTreeTest::expandStatesGoToFirstTitle()
{
    ParamsTree tree(nullptr);
    tree.addSection("Alarms", true)
        .addSection("Gamma", false).addParam("G", 1, 0, 9, 0).up()
        .addSection("Dose", true).addParam("D", 1, 0, 9, 0).up()
        .up();
    tree.addSection("Audio", false).addParam("V", 1, 0, 9, 0).up();
    tree.addSection("Gamma", true).addParam("G2", 1, 0, 9, 0).up();
    tree.addSection("Lonely", true).up();

    QList<ParamsTree::nodes> nodes;
    tree.writeNodes(nodes);
    QStringList listed;
    for (const auto& node : nodes)
        listed << node.name + QString::number(node.expand);
    QCOMPARE(listed, (QStringList{"Alarms1", "Gamma0", "Dose1", "Audio0", "Gamma1"}));

    tree.readNodes({{"Gamma", 1}, {"Audio", 1}, {"Missing", 1}, {"Gamma", 0}, {"Dose", 0}});
    const auto gammas = tree.findItems("Gamma", Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(gammas.size(), 2);
    QVERIFY(!gammas[0]->isExpanded());
    QVERIFY(gammas[1]->isExpanded());
    QVERIFY(itemTitled(tree, "Audio")->isExpanded());
    QVERIFY(!itemTitled(tree, "Dose")->isExpanded());
}

QTEST_MAIN(ParamsTreeTest)
#include "tst_paramstree.moc"
