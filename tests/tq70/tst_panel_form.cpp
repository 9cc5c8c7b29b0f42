// The TQ70 panel on protocols without a link: its form and commands, the splitter settings, the
// results table with the density correction, the Cs figures, and frames that arrive while no assay runs.
#include "PanelTestSupport.h"

#include "DevicePanel.h"
#include "TQ70DeviceUI.h"
#include "m17protocol.h"
#include "m30protocol.h"
#include "specgraphwidget.h"
#include "specpan.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace paneltest;

namespace {

// A panel built into its device tab, with the two protocols it was given.
struct Panel
{
    // Members start in declaration order, so both protocols exist before ui is built from them.
    // They are destroyed in reverse order, so the tab and its child ui go before the protocols.
    std::shared_ptr<M17Protocol> system = std::make_shared<M17Protocol>();
    std::shared_ptr<M30Protocol> family = std::make_shared<M30Protocol>();
    DevicePanel tab;
    TQ70DeviceUI* ui = new TQ70DeviceUI(system, family);

    Panel()
    {
        // Parenting ui to tab makes the tab delete it when the Panel is destroyed.
        ui->setParent(&tab);
        ui->createUI(tab);
    }

    // Looks a widget up anywhere under ui by its objectName. The result is null if no widget of
    // type T has that name.
    template <class T> T* part(const char* name) const { return ui->findChild<T*>(QLatin1String(name)); }
    QPushButton* button(const QString& text) const { return commandButton(ui, text); }
    QStringList tableLine(int row) const { return resultsLine(ui, row); }
};

// The order matches the grid rows checked in commandsInTheirRows: 2, 4, 5, 6, 7 and 9.
const QStringList CommandTexts = {
    QStringLiteral("Start assay"),      QStringLiteral("Parameters"),         QStringLiteral("Restart"),
    QStringLiteral("Upgrade firmware"), QStringLiteral("Method calibration"), QStringLiteral("Set density")};
const QStringList WithoutWindow = {QStringLiteral("Parameters"), QStringLiteral("Upgrade firmware"),
                                   QStringLiteral("Method calibration")};

} // namespace

// Lets QTest data columns hold a ResultRow.
Q_DECLARE_METATYPE(paneltest::ResultRow)

class PanelFormTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void formAfterCreate();
    void commandsInTheirRows();
    void allActionsChangeEveryCommand();
    void splitterDefaultThenStored();
    void tableAndCsFigures_data();
    void tableAndCsFigures();
    void doseLinesAndMethod();
    void framesWhileIdleChangeNothing();
};

void PanelFormTest::initTestCase()
{
    // These names fix where QSettings keeps its values, so the clear in init and every QSettings()
    // in the tests use the same store.
    QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
    QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
}

void PanelFormTest::init()
{
    // Each test starts with no stored splitter or density and no corr table.
    QSettings().clear();
    removeCorrTable();
}

void PanelFormTest::formAfterCreate()
{
    Panel panel;
    auto* tabs = panel.part<QTabWidget>("tab_widget");
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Commands"));
    QVERIFY(tabs->documentMode());
    auto* summaryTabs = panel.part<QTabWidget>("summary_tab_widget");
    QCOMPARE(summaryTabs->count(), 2);
    QCOMPARE(summaryTabs->tabText(0), QStringLiteral("Summary"));
    QCOMPARE(summaryTabs->tabText(1), QStringLiteral("Assay results"));
    // The assay results tab is selected from the start.
    QCOMPARE(summaryTabs->currentIndex(), 1);
    QCOMPARE(panel.part<QProgressBar>("meas_progress")->text(), QStringLiteral("0/1"));
    // Plain text makes a method name such as "Soil <b>" show literally instead of being read as
    // markup.
    QCOMPARE(panel.part<QLabel>("label_method")->textFormat(), Qt::PlainText);

    // Without a link the probe's values stay empty.
    auto* summary = panel.part<QTreeWidget>("device_summary");
    QCOMPARE(summary->topLevelItemCount(), 4);
    const QStringList params = {QStringLiteral("Model"), QStringLiteral("Serial no."),
                                QStringLiteral("FW version"), QStringLiteral("Time")};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(summary->topLevelItem(i)->text(0), params.at(i));
    // The model column reads "TQ-70" even without a link. The check covers only this cell.
    QCOMPARE(summary->topLevelItem(0)->text(1), QStringLiteral("TQ-70"));

    auto* splitter = panel.part<QSplitter>("splitter");
    QCOMPARE(splitter->count(), 2);
    QCOMPARE(splitter->widget(0)->objectName(), QStringLiteral("commands_panel"));
    auto* specPan = qobject_cast<SpecPan*>(splitter->widget(1));
    QVERIFY(specPan);
    QCOMPARE(specPan->layerId(QStringLiteral("Assay 1024 channel spectrum")), TQ70DeviceUI::AssaySlot);
    QCOMPARE(specPan->layerId(QStringLiteral("Dose Rate")), TQ70DeviceUI::DoseSlot);
    QCOMPARE(specPan->currentLayerId(), TQ70DeviceUI::AssaySlot);
    // The idle spectrum: 1024 empty channels.
    const TGraphSpectrum* shown = specPan->graph()->spectrum(TQ70DeviceUI::AssaySlot);
    QCOMPARE(shown->channels, 1024);
    // All 1024 channels of the idle spectrum hold 0.
    QVERIFY(std::all_of(shown->counts, shown->counts + 1024, [](int c) { return c == 0; }));
}

void PanelFormTest::commandsInTheirRows()
{
    Panel panel;
    auto* grid = qobject_cast<QGridLayout*>(panel.part<QGroupBox>("commands_box")->layout());
    QVERIFY(grid);
    const auto widgetAt = [grid](int row) {
        QLayoutItem* item = grid->itemAtPosition(row, 0);
        return item ? item->widget() : nullptr;
    };
    // Row 0 is empty, row 1 holds the folder warning, and rows 3 and 8 hold horizontal separator
    // lines.
    QVERIFY(!widgetAt(0));
    QCOMPARE(qobject_cast<QLabel*>(widgetAt(1))->text(),
             QStringLiteral("Not saving!\nPlease specify save data folder."));
    // buttonRows[i] pairs with CommandTexts[i]: "Parameters" at row 4, "Set density" at row 9.
    const int buttonRows[] = {2, 4, 5, 6, 7, 9};
    for (int i = 0; i < CommandTexts.size(); ++i)
        QCOMPARE(qobject_cast<QPushButton*>(widgetAt(buttonRows[i]))->text(), CommandTexts.at(i));
    for (int row : {3, 8})
        QCOMPARE(qobject_cast<QFrame*>(widgetAt(row))->frameShape(), QFrame::HLine);
}

// No button looks live and does nothing.
void PanelFormTest::allActionsChangeEveryCommand()
{
    Panel panel;
    const auto enabledTexts = [&panel] {
        QStringList texts;
        for (const QString& text : CommandTexts)
            if (panel.button(text)->isEnabled())
                texts << text;
        return texts;
    };
    const QStringList& all = CommandTexts;
    // All six commands are enabled right after createUI.
    QCOMPARE(enabledTexts(), all);
    panel.ui->disableAllActions();
    QCOMPARE(enabledTexts(), QStringList());
    panel.ui->enableAllActions();
    QCOMPARE(enabledTexts(), all);
}

void PanelFormTest::splitterDefaultThenStored()
{
    QByteArray stored;
    {
        Panel panel;
        auto* splitter = panel.part<QSplitter>("splitter");
        // With no handle, the two sizes add up to the full 1000 pixels.
        splitter->setHandleWidth(0); // the panes share the whole width
        splitter->resize(1000, 400);
        // With nothing stored, the split is a quarter to three quarters: 1000 gives 250 and 750.
        panel.ui->readSettings();
        QCOMPARE(splitter->sizes(), QList<int>({250, 750}));
        splitter->setSizes({400, 600});
        // Leaving this block destroys the panel. The stored value checked next must have been
        // written by then.
        stored = splitter->saveState();
    }
    QCOMPARE(QSettings().value(QStringLiteral("TQ-70 panel/splitter")).toByteArray(), stored);
    Panel next;
    // A new panel brings the stored state back on its own, with no readSettings call in the test.
    QCOMPARE(next.part<QSplitter>("splitter")->saveState(), stored);
}

void PanelFormTest::tableAndCsFigures_data()
{
    QTest::addColumn<ResultRow>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<float>("cs137");
    QTest::addColumn<float>("cs137Uncertainty");
    const QString kg = QStringLiteral("Bq/kg");
    // "K" in % shows two decimals, and no Cs figure comes from it.
    QTest::newRow("K, two decimals") << ResultRow{QStringLiteral("K"), QStringLiteral("%"), 0.5f, 0.05f}
                                     << "  0.50 +/- 0.05" << 0.0f << 0.0f;
    // 100 × 1.2 = 120 in the table and in the figure. The uncertainty of 5 stays as it is.
    QTest::newRow("Cs-137 corrected")
        << ResultRow{QStringLiteral("Cs-137"), kg, 100.0f, 5.0f} << "   120 +/- 5.0" << 120.0f << 5.0f;
    // Limit flag 1 shows "< 4.0" and leaves the Cs figure at 0.
    QTest::newRow("limit") << ResultRow{QStringLiteral("Cs-137"), kg, 4.0f, 1.5f, 1} << "< 4.0" << 0.0f
                           << 0.0f;
    // Flag 2 is shown as a corrected value: 4 × 1.2 = 4.8.
    QTest::newRow("limit flag 2 is a value in the table")
        << ResultRow{QStringLiteral("Cs-137"), kg, 4.0f, 1.5f, 2} << "   4.8 +/- 1.5" << 4.8f << 1.5f;
    // With the plain flag set, the table shows 100 uncorrected, while getCs137 still gives 120.
    QTest::newRow("plain: uncorrected in the table only")
        << ResultRow{QStringLiteral("Cs-137"), kg, 100.0f, 5.0f, 0, 1} << "   100 +/- 5.0" << 120.0f << 5.0f;
    QTest::newRow("lower case: uncorrected in the table only")
        << ResultRow{QStringLiteral("cs-137"), kg, 100.0f, 5.0f} << "   100 +/- 5.0" << 120.0f << 5.0f;
    QTest::newRow("other nuclide") << ResultRow{QStringLiteral("K-40"), kg, 350.0f, 40.0f}
                                   << "   350 +/- 40.0" << 0.0f << 0.0f;
}

// Density 1.2 with corr.txt giving 1.2: Cs values times 1.2, uncertainties as they are.
void PanelFormTest::tableAndCsFigures()
{
    QFETCH(ResultRow, row);
    QFETCH(QString, value);
    QFETCH(float, cs137);
    QFETCH(float, cs137Uncertainty);
    // One entry: density 1.2 gives factor 1.2. The density stored just below selects it.
    writeCorrTable("1.2 1.2\n");
    QSettings().setValue(QStringLiteral("density"), 1.2f);
    Panel panel;
    bool loaded = false;
    // The method is called by name through the meta-object system, so it must stay invokable under
    // that name. A direct connection lets the bool it returns come back.
    QVERIFY(QMetaObject::invokeMethod(panel.ui, "loadCorrTableFromFile", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, loaded)));
    QVERIFY(loaded);

    emit panel.family->assayResultsData(
        std::make_shared<M30_assay_results>(assayResults(QStringLiteral("Food"), {row})));
    QCOMPARE(panel.tableLine(0), QStringList({row.nuclide, value, row.unit}));
    // The -1 starting values make the checks fail if getCs137 does not write these outputs.
    float figure = -1;
    float uncertainty = -1;
    QString unit;
    panel.ui->getCs137(&figure, &uncertainty, &unit);
    QCOMPARE(figure, cs137);
    QCOMPARE(uncertainty, cs137Uncertainty);
    // The unit is given only for nuclides starting with "Cs" in any letter case. For the others it
    // is empty.
    QCOMPARE(unit, row.nuclide.startsWith(QLatin1String("Cs"), Qt::CaseInsensitive) ? row.unit : QString());
}

// Dose and dose rate with one decimal; a refresh without Cs-134 keeps its figure; every refresh is
// announced.
void PanelFormTest::doseLinesAndMethod()
{
    Panel panel;
    // The spy counts assayUpdate, one emission for each results record.
    QSignalSpy updates(panel.ui, SIGNAL(assayUpdate()));
    const QString kg = QStringLiteral("Bq/kg");
    emit panel.family->assayResultsData(std::make_shared<M30_assay_results>(
        assayResults(QStringLiteral("Food"), {{QStringLiteral("Cs-134"), kg, 6.0f, 1.0f}}, 12.34f, 85.0f)));
    // The second record has no Cs-134, yet getCs134 below still gives the 6.0 from the first
    // record.
    emit panel.family->assayResultsData(std::make_shared<M30_assay_results>(assayResults(
        QStringLiteral("Soil <b>"), {{QStringLiteral("Cs-137"), kg, 3.0f, 1.0f}}, 0.5f, 150.0f)));
    QCOMPARE(updates.count(), 2);
    QCOMPARE(panel.part<QLabel>("label_method")->text(), QStringLiteral("Soil <b>"));
    // Row 0 is the Cs-137 line, and rows 1 and 2 are the dose lines. Each dose line uses one
    // decimal, so 150 shows as "150.0".
    QCOMPARE(panel.tableLine(1),
             QStringList({QStringLiteral("Dose"), QStringLiteral("0.5"), QStringLiteral("nSv")}));
    QCOMPARE(panel.tableLine(2),
             QStringList({QStringLiteral("Dose Rate"), QStringLiteral("150.0"), QStringLiteral("nSv/hr")}));
    QCOMPARE(panel.part<QTreeWidget>("assay_results_table")->topLevelItemCount(), 3);
    float value = 0;
    float uncertainty = 0;
    QString unit;
    panel.ui->getCs134(&value, &uncertainty, &unit);
    QCOMPARE(value, 6.0f);
    QCOMPARE(unit, kg);
}

// Spectra before a start change nothing; results still refresh the table.
void PanelFormTest::framesWhileIdleChangeNothing()
{
    Panel panel;
    // 1024 channels of 9 counts, which must not reach the idle graph.
    auto spectrum = std::make_shared<Spectrum>(QVector<int>(1024, 9), 10, 10, 0, 0, 0.0f);
    spectrum->setType(3);
    spectrum->setDose(40.0f);
    emit panel.family->assaySpectrumData(spectrum);
    emit panel.family->spectrumData(spectrum);
    const specGraphWidget* graph = panel.ui->findChild<SpecPan*>()->graph();
    QCOMPARE(graph->spectrum(TQ70DeviceUI::AssaySlot)->counts[5], 0);
    QCOMPARE(graph->spectrum(TQ70DeviceUI::DoseSlot)->counts[0], 0);
    QCOMPARE(panel.part<QProgressBar>("meas_progress")->text(), QStringLiteral("0/1"));
    // The Start assay button is still enabled after these frames.
    QCOMPARE(panel.button(QStringLiteral("Start assay"))->isEnabled(), true);
    emit panel.family->assayResultsData(
        std::make_shared<M30_assay_results>(assayResults(QStringLiteral("Food"), {})));
    // Even with no nuclides, the results record fills the table, with Dose as its first line.
    QCOMPARE(panel.tableLine(0).value(0), QStringLiteral("Dose"));
}

QTEST_MAIN(PanelFormTest)
#include "tst_panel_form.moc"
