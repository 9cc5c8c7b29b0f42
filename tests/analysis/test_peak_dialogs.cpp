/*
 * Tests the two peak reports of the spectrum graph: ShowPeaks, which logs under DEVICES, and
 * SearchPeaksDialog, which asks for settings in a ParamsDialog and logs under MAIN. Most cases run
 * zq::ZQ_search_peaks directly on the same slot, then expect the report's captured log to be that
 * search's own lines followed by one line per peak, and the graph to hold those peaks. One
 * specGraphWidget lives through all test functions, so each test fills the slot it uses and, where
 * marks must stay, sets a known mark first. The settings dialog is answered by a zero-delay timer
 * that runs inside its modal loop.
 */
#include "logcapture.h"
#include "syntheticspectrum.h"

#include "paramsdialog.h"
#include "searchpeaksdialog.h"
#include "showpeaks.h"
#include "specgraphwidget.h"
#include "zq_subr.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using logtest::LogCapture;
using LogLine = logtest::CapturedLine;
using analysistest::SyntheticSpectrum;

// Lets the count vector and the optional FWHM serve as QTest data columns.
Q_DECLARE_METATYPE(std::vector<int32_t>)
Q_DECLARE_METATYPE(std::optional<float>)

namespace {

// The calibration that fillSlot writes into every filled slot; energyAt and directSearch use the
// same three values.
constexpr float calibA0 = 5.0f;
constexpr float calibA1 = 2.9f;
constexpr float calibA2 = 0.0002f;

// "level|text" of every line the log back end received.
QStringList logged(const std::vector<LogLine>& lines)
{
    QStringList out;
    for (const LogLine& line : lines)
        out << QString::fromStdString(line.level + '|' + line.text);
    return out;
}

// Texts of one level only, without the level prefix.
QStringList loggedUnder(const std::vector<LogLine>& lines, const std::string& level)
{
    QStringList out;
    for (const LogLine& line : lines)
        if (line.level == level)
            out << QString::fromStdString(line.text);
    return out;
}

// Energy of a channel: a0 + a1 ch + a2 ch^2, in double, rounded to single precision.
float energyAt(float channel)
{
    // Channel 200 gives 0.0002·40000 + 2.9·200 + 5 = 8 + 580 + 5 = 593.
    const double ch = channel;
    return float(double(calibA2) * ch * ch + double(calibA1) * ch + double(calibA0));
}

// Fills a graph slot with counts and the test calibration.
void fillSlot(specGraphWidget& graph, int slot, const std::vector<int32_t>& counts, float fwhm = 6.8f,
              int neutrons = 0)
{
    // The calibration, FWHM and neutron count are set after liveData, on the spectrum it filled;
    // live and clock are both 1000.
    graph.liveData(1000, 1000, QVector<int>(counts.begin(), counts.end()), slot);
    TGraphSpectrum* spectrum = graph.spectrum(slot);
    spectrum->a0 = calibA0;
    spectrum->a1 = calibA1;
    spectrum->a2 = calibA2;
    spectrum->fwhm = fwhm;
    spectrum->neutrons = neutrons;
}

// A peak that no search of these tests produces, to see whether the graph's marks change.
void markPreviousPeak(specGraphWidget& graph)
{
    ZQ_peak previous{};
    previous.pos = 77.0f;
    previous.energy = 123.0f;
    graph.setPeaks(&previous, 1);
}

bool marksUnchanged(const specGraphWidget& graph)
{
    // True only while the graph still holds the single mark at 77 that markPreviousPeak set.
    return graph.peaks().count == 1 && graph.peaks().peaks[0].pos == 77.0f;
}

// The search as the dialogs should call it: its own log lines and the peaks it finds.
struct SearchRun
{
    QStringList lines;
    std::vector<ZQ_peak> peaks;
};

// Runs the search with width 220, the given resolution, room for maxPeaks and the test
// calibration, capturing only the lines the search itself logs. A negative return is taken as no
// peaks; otherwise the vector is cut to the count found.
SearchRun directSearch(const TGraphSpectrum& slot, float resolution, int maxPeaks, unsigned flags)
{
    LogCapture capture;
    std::vector<ZQ_peak> peaks(static_cast<size_t>(maxPeaks));
    const float calib[3] = {calibA0, calibA1, calibA2};
    const int n = zq::ZQ_search_peaks(slot.counts, slot.channels, 220.0f, resolution, peaks.data(), maxPeaks,
                                      calib, 0, flags);
    peaks.resize(size_t(std::max(n, 0)));
    return {logged(capture.lines()), peaks};
}

// %.1f rounds position and FWHM, r-l is right minus left, and a singlet leaves a trailing space
// where DUBLET would stand.
QString showPeaksLine(const ZQ_peak& p)
{
    char text[256];
    std::snprintf(text, sizeof text, "peak position = %.1f area= %d energy = %.2f fwhm = %.1f r-l = %d %s",
                  double(p.pos), p.area, double(energyAt(p.pos)), double(p.rel_fwhm), p.right - p.left,
                  p.dublet ? "DUBLET" : "");
    return QString::fromLatin1(text);
}

// The search dialog's form: four leading spaces, a % after the FWHM and a closing newline.
QString searchDialogLine(const ZQ_peak& p)
{
    char text[256];
    std::snprintf(text, sizeof text, "    pp=%.1f area=%d ene=%.2f fwhm=%.1f%% r-l=%d %s\n", double(p.pos), p.area,
                  double(energyAt(p.pos)), double(p.rel_fwhm), p.right - p.left, p.dublet ? "DUBLET" : "");
    return QString::fromLatin1(text);
}

// Three clean lines on a falling continuum, as wide as the width model expects.
std::vector<int32_t> threeLines(float resolution)
{
    // Lines at channels 150, 400 and 700, each with 30000 counts and widths taken from resolution.
    return SyntheticSpectrum(resolution).line(150, 30000).line(400, 30000).line(700, 30000).counts();
}

// Adds a line almost twice as wide as expected, which the width check classes as a doublet.
std::vector<int32_t> withWideLine(float resolution, int channels)
{
    // Positions scale with the channel count: 256 channels put the lines at 37.5 and 112.5.
    const double scale = channels / 1024.0;
    return SyntheticSpectrum(resolution, channels).line(150 * scale, 30000).line(450 * scale, 60000, 1.9).counts();
}

// Counts how often a settings dialog is shown.
class SettingsDialogWatch : public QObject
{
public:
    // Filters every object of the application; eventFilter returns false, so each event still
    // reaches its target.
    SettingsDialogWatch() { qApp->installEventFilter(this); }
    ~SettingsDialogWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<ParamsDialog*>(watched))
            ++shown;
        return false;
    }
};

// What the operator saw in the settings dialog.
struct SettingsSeen
{
    QStringList titles;
    double fwhm = 0;
    double fwhmMinimum = 0;
    double fwhmMaximum = 0;
    int fwhmDecimals = 0;
    QString caption;
};

struct SettingsAnswer
{
    // An empty fwhm leaves the shown FWHM as it is; accept chooses OK over Cancel.
    std::optional<double> fwhm;
    bool checkFwhm = true;
    bool bgo = true;
    bool accept = true;
};

// The first item anywhere in the tree with that title; nullptr when there is none or its column-1
// widget is not a T, which is how answerSettings tells whether BGO is offered.
template <typename T> T* editorOf(ParamsDialog& dialog, const QString& title)
{
    ParamsTree* tree = dialog.tree();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == title)
            return qobject_cast<T*>(tree->itemWidget(*it, 1));
    return nullptr;
}

// Answers the next settings dialog from inside its modal loop, as the operator would.
void answerSettings(const SettingsAnswer& answer, SettingsSeen* seen)
{
    // Queued before exec, the timer fires inside the modal loop while the settings dialog is the
    // active modal widget; seen must outlive that exec.
    QTimer::singleShot(0, [answer, seen] {
        auto* dialog = qobject_cast<ParamsDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        ParamsTree* tree = dialog->tree();
        // Only items with an editor in column 1 count as titles, so section rows stay out.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (tree->itemWidget(*it, 1))
                seen->titles << (*it)->text(0);
        seen->caption = dialog->findChild<QGroupBox*>()->title();
        auto* fwhm = editorOf<QDoubleSpinBox>(*dialog, "FWHM Cs-137");
        seen->fwhm = fwhm->value();
        seen->fwhmMinimum = fwhm->minimum();
        seen->fwhmMaximum = fwhm->maximum();
        seen->fwhmDecimals = fwhm->decimals();
        if (answer.fwhm)
            fwhm->setValue(*answer.fwhm);
        editorOf<QCheckBox>(*dialog, "Check FWHM")->setChecked(answer.checkFwhm);
        if (auto* bgo = editorOf<QCheckBox>(*dialog, "BGO"))
            bgo->setChecked(answer.bgo);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        buttons->button(answer.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

} // namespace

class TestPeakDialogs : public QObject
{
    Q_OBJECT

private slots:
    void showPeaksReportsTheSearch_data();
    void showPeaksReportsTheSearch();
    void showPeaksFixedOutcomes_data();
    void showPeaksFixedOutcomes();

    void searchDialogRefusesBadSlots_data();
    void searchDialogRefusesBadSlots();
    void searchDialogSettingsAndFlags_data();
    void searchDialogSettingsAndFlags();
    void searchDialogCancelKeepsMarks();
    void searchDialogFixedOutcomes_data();
    void searchDialogFixedOutcomes();

    void peakLineFormats_data();
    void peakLineFormats();

private:
    // Shared by all test functions; a slot keeps what an earlier test put into it until it is
    // filled again.
    std::unique_ptr<specGraphWidget> graph = std::make_unique<specGraphWidget>(nullptr, 0, 1024, false, true);
};

void TestPeakDialogs::showPeaksReportsTheSearch_data()
{
    QTest::addColumn<float>("slotFwhm");
    QTest::addColumn<int>("neutrons");
    QTest::newRow("gamma only") << 7.2f << 0;
    QTest::newRow("with neutrons") << 7.2f << 12;
    QTest::newRow("negative fwhm") << -7.2f << 0;
}

// Slot 0 searched with its own FWHM, width 220, 200 records and no flags; the lines follow the
// search's own log, then the peaks go to the graph. The width model squares the FWHM, so a negative
// one finds what its magnitude finds.
void TestPeakDialogs::showPeaksReportsTheSearch()
{
    QFETCH(float, slotFwhm);
    QFETCH(int, neutrons);
    // The spectrum and the direct search use the magnitude while the slot keeps the signed FWHM,
    // so the row "negative fwhm" checks that ShowPeaks still finds the same three lines.
    fillSlot(*graph, 0, threeLines(std::fabs(slotFwhm)), slotFwhm, neutrons);
    const SearchRun expected = directSearch(*graph->spectrum(0), std::fabs(slotFwhm), 200, 0);
    QCOMPARE(expected.peaks.size(), size_t(3));

    QStringList lines = expected.lines;
    // After the search's own lines come an empty line, the heading and one line per peak; with
    // neutrons one more line at position 0, whose energy 5.00 is a0.
    lines << "DEVICES|" << "DEVICES|Peak analysis results:";
    for (const ZQ_peak& peak : expected.peaks)
        lines << "DEVICES|" + showPeaksLine(peak);
    const int total = int(expected.peaks.size()) + (neutrons ? 1 : 0);
    if (neutrons)
        lines << "DEVICES|peak position = 0.0 area= 0 energy = 5.00 fwhm = 0.0 r-l = 0 ";

    LogCapture capture;
    ShowPeaks(graph.get(), 3, 4).peaks();
    QCOMPARE(logged(capture.lines()), lines);
    // The neutron pseudo-peak is the last mark, after the found peaks.
    QCOMPARE(graph->peaks().count, total);
    for (size_t i = 0; i < expected.peaks.size(); ++i)
        QCOMPARE(graph->peaks().peaks[i].pos, expected.peaks[i].pos);
    if (neutrons) {
        const graph_peak& pseudo = graph->peaks().peaks[total - 1];
        QCOMPARE(pseudo.energy, 6666.0f);
        QCOMPARE(pseudo.amplitude, 1.0f);
        QCOMPARE(pseudo.area, 0.0f);
    }
}

void TestPeakDialogs::showPeaksFixedOutcomes_data()
{
    QTest::addColumn<std::vector<int32_t>>("counts");
    QTest::addColumn<float>("fwhm");
    QTest::addColumn<int>("neutrons");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("graphPeaks"); // -1: the marks stay as they were

    const std::vector<int32_t> empty(1024, 0);
    const std::vector<int32_t> wide(2048, 0);
    const std::vector<int32_t> lines = threeLines(6.8f);
    // No lines at all: the report ends with "No peaks found:" and the earlier mark stays.
    QTest::newRow("no peaks") << empty << 6.8f << 0
                              << QStringList{"", "Peak analysis results:", "No peaks found:"} << -1;
    // Neutrons alone give the pseudo-peak line and one mark, and no "No peaks found:" line.
    QTest::newRow("neutrons only")
        << empty << 6.8f << 5
        << QStringList{"", "Peak analysis results:", "peak position = 0.0 area= 0 energy = 5.00 fwhm = 0.0 r-l = 0 "}
        << 1;
    // 2048 channels are refused with a single line before any search, even with neutrons set.
    QTest::newRow("more than 1024 channels")
        << wide << 6.8f << 5
        << QStringList{"Peak search skipped: the spectrum has 2048 channels, at most 1024 can be searched."} << -1;
    // Every expected width is 0: the lines are searched and none is found.
    QTest::newRow("fwhm 0") << lines << 0.0f << 0
                            << QStringList{"", "Peak analysis results:", "No peaks found:"} << -1;
    // A slot's FWHM read from a spectrum file can be anything; the search takes none of these.
    const struct
    {
        const char* name;
        float fwhm;
        const char* shown;
    } badFwhm[] = {
        {"fwhm NaN", NAN, "nan"}, {"fwhm +inf", INFINITY, "inf"}, {"fwhm -inf", -INFINITY, "-inf"}};
    // With neutrons 5, these rows also show that the refusal comes before the pseudo-peak is
    // added.
    for (const auto& bad : badFwhm)
        QTest::newRow(bad.name)
            << lines << bad.fwhm << 5
            << QStringList{QStringLiteral("Peak search skipped: the FWHM %1 is not a finite number.")
                               .arg(QLatin1String(bad.shown))}
            << -1;
}

void TestPeakDialogs::showPeaksFixedOutcomes()
{
    QFETCH(std::vector<int32_t>, counts);
    QFETCH(float, fwhm);
    QFETCH(int, neutrons);
    QFETCH(QStringList, lines);
    QFETCH(int, graphPeaks);
    fillSlot(*graph, 0, counts, fwhm, neutrons);
    markPreviousPeak(*graph);

    LogCapture capture;
    ShowPeaks(graph.get(), 0, 0).peaks();
    QCOMPARE(loggedUnder(capture.lines(), "DEVICES"), lines);
    if (graphPeaks < 0)
        QVERIFY(marksUnchanged(*graph));
    else
        QCOMPARE(graph->peaks().count, graphPeaks);
    // Counting lines of every level shows that the refusal was the only output.
    if (lines.first().startsWith("Peak search skipped"))
        QCOMPARE(capture.lines().size(), size_t(1)); // not searched at all
}

void TestPeakDialogs::searchDialogRefusesBadSlots_data()
{
    QTest::addColumn<bool>("withGraph");
    QTest::addColumn<int>("slot");
    QTest::newRow("slot -1") << true << -1;
    QTest::newRow("slot 10") << true << 10;
    QTest::newRow("no graph") << false << 0;
}

void TestPeakDialogs::searchDialogRefusesBadSlots()
{
    QFETCH(bool, withGraph);
    QFETCH(int, slot);
    SettingsDialogWatch watch;
    LogCapture capture;
    SearchPeaksDialog dialog(withGraph ? graph.get() : nullptr, slot, true, nullptr);
    // A refused slot or a missing graph makes exec return -1 at once; processEvents lets any
    // posted Show event arrive before the watch is read.
    QCOMPARE(dialog.exec(), -1);
    QCoreApplication::processEvents();
    QCOMPARE(watch.shown, 0);
    QVERIFY(capture.lines().empty());
}

void TestPeakDialogs::searchDialogSettingsAndFlags_data()
{
    QTest::addColumn<bool>("bgoOption");
    QTest::addColumn<std::optional<float>>("constructorFwhm");
    QTest::addColumn<double>("enteredFwhm");
    QTest::addColumn<bool>("checkFwhm");
    QTest::addColumn<bool>("bgo");
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<int>("channels");

    const auto none = std::optional<float>();
    // Without the BGO option there is no BGO box, so the bgo answer is ignored and only
    // ZQ_CHECK_FWHM remains.
    QTest::newRow("defaults") << false << none << 8.0 << true << true << zq::ZQ_CHECK_FWHM << 1024;
    QTest::newRow("no checks") << false << none << 8.0 << false << true << 0u << 1024;
    QTest::newRow("bgo and check") << true << std::optional<float>(7.5f) << 7.5 << true << true
                                   << (zq::ZQ_CHECK_FWHM | zq::ZQ_BGO) << 1024;
    QTest::newRow("bgo only") << true << none << 6.5 << false << true << zq::ZQ_BGO << 1024;
    // BGO is offered but left unticked, so only the FWHM check stays in the flags.
    QTest::newRow("bgo unchecked") << true << none << 8.0 << true << false << zq::ZQ_CHECK_FWHM << 1024;
    // The box shows the constructor's 6.0, but the search uses the 8.0 entered.
    QTest::newRow("both unchecked") << true << std::optional<float>(6.0f) << 8.0 << false << false << 0u << 1024;
    QTest::newRow("256 channels") << false << none << 8.0 << true << true << zq::ZQ_CHECK_FWHM << 256;
    QTest::newRow("negative fwhm") << true << none << -8.0 << true << true << (zq::ZQ_CHECK_FWHM | zq::ZQ_BGO)
                                   << 1024;
}

// The search runs on the chosen slot with the entered resolution and exactly the chosen flags: its
// own log lines match a direct search with them, then the report follows. The width model squares
// the resolution, so a negative one finds what its magnitude finds.
void TestPeakDialogs::searchDialogSettingsAndFlags()
{
    QFETCH(bool, bgoOption);
    QFETCH(std::optional<float>, constructorFwhm);
    QFETCH(double, enteredFwhm);
    QFETCH(bool, checkFwhm);
    QFETCH(bool, bgo);
    QFETCH(unsigned, flags);
    QFETCH(int, channels);

    const int slot = 4;
    // The line at 1.9 times the expected width is what makes the four flag sets give different
    // logs.
    fillSlot(*graph, slot, withWideLine(8.0f, channels));
    const float magnitude = float(std::fabs(enteredFwhm));
    const SearchRun expected = directSearch(*graph->spectrum(slot), magnitude, 50, flags);
    QVERIFY(!expected.peaks.empty());
    if (flags == zq::ZQ_CHECK_FWHM) // the wide line is reported as a doublet
        QVERIFY(std::any_of(expected.peaks.begin(), expected.peaks.end(), [](const ZQ_peak& p) { return p.dublet; }));
    // The spectrum tells every flag set apart, so the comparison below pins the flags.
    for (unsigned other : {0u, zq::ZQ_CHECK_FWHM, zq::ZQ_BGO, zq::ZQ_CHECK_FWHM | zq::ZQ_BGO})
        if (other != flags)
            QVERIFY(directSearch(*graph->spectrum(slot), magnitude, 50, other).lines != expected.lines);
    QStringList lines = expected.lines;
    // After the search's lines the dialog logs the count and then one line per peak, all under
    // MAIN.
    lines << QStringLiteral("MAIN|Found peaks: %1\n").arg(expected.peaks.size());
    for (const ZQ_peak& peak : expected.peaks)
        lines << "MAIN|" + searchDialogLine(peak);

    // Without a FWHM the dialog starts from 8.0, as the check of seen.fwhm expects.
    SearchPeaksDialog dialog = constructorFwhm ? SearchPeaksDialog(graph.get(), slot, bgoOption, *constructorFwhm, nullptr)
                                               : SearchPeaksDialog(graph.get(), slot, bgoOption, nullptr);
    SettingsSeen seen;
    SettingsAnswer answer;
    answer.fwhm = enteredFwhm;
    answer.checkFwhm = checkFwhm;
    answer.bgo = bgo;
    answerSettings(answer, &seen);
    // Created after the timer is queued, so only lines logged during exec are captured.
    LogCapture capture;
    QCOMPARE(dialog.exec(), 1);

    QStringList titles{"FWHM Cs-137", "Check FWHM"};
    if (bgoOption)
        titles << "BGO";
    QCOMPARE(seen.titles, titles);
    QCOMPARE(seen.caption, QStringLiteral("Search peaks settings"));
    QCOMPARE(seen.fwhm, double(constructorFwhm.value_or(8.0f)));
    // The FWHM box allows ±1e7 with two decimals, so a negative entry is kept as typed.
    QCOMPARE(seen.fwhmMinimum, -1e7);
    QCOMPARE(seen.fwhmMaximum, 1e7);
    QCOMPARE(seen.fwhmDecimals, 2);
    QCOMPARE(logged(capture.lines()), lines);
    QCOMPARE(graph->peaks().count, int(expected.peaks.size()));
}

// Cancelling searches nothing, logs nothing and keeps the marks of the search before; every call
// starts again from the constructor's FWHM.
void TestPeakDialogs::searchDialogCancelKeepsMarks()
{
    fillSlot(*graph, 2, threeLines(8.0f));
    // Built with FWHM 7.0; the first run enters 8.0 and marks the three lines.
    SearchPeaksDialog dialog(graph.get(), 2, false, 7.0f, nullptr);
    SettingsSeen first, second;
    SettingsAnswer accept;
    accept.fwhm = 8.0;
    answerSettings(accept, &first);
    QCOMPARE(dialog.exec(), 1);
    const graph_peaks marks = graph->peaks();
    QCOMPARE(marks.count, 3);

    SettingsAnswer cancel;
    cancel.accept = false;
    answerSettings(cancel, &second);
    LogCapture capture;
    // Even cancelled, exec returns 1; the box starts again at 7.0, not the 8.0 entered before,
    // nothing is logged and the marks are byte for byte the same.
    QCOMPARE(dialog.exec(), 1);
    QCOMPARE(second.fwhm, 7.0);
    QVERIFY(capture.lines().empty());
    QCOMPARE(graph->peaks().count, marks.count);
    QCOMPARE(std::memcmp(&graph->peaks(), &marks, sizeof marks), 0);
}

void TestPeakDialogs::searchDialogFixedOutcomes_data()
{
    QTest::addColumn<std::vector<int32_t>>("counts");
    QTest::addColumn<double>("enteredFwhm");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("no peaks") << std::vector<int32_t>(1024, 0) << 8.0 << QStringList{"No peaks found!"};
    // 1025 channels are already refused; unlike the ShowPeaks message, this one ends in a newline.
    QTest::newRow("more than 1024 channels")
        << std::vector<int32_t>(1025, 100) << 8.0
        << QStringList{"Peak search skipped: the spectrum has 1025 channels, at most 1024 can be searched.\n"};
    // Every expected width is 0: the lines are searched and none is found.
    QTest::newRow("fwhm 0") << threeLines(8.0f) << 0.0 << QStringList{"No peaks found!"};
}

// Nothing to mark: one line of the dialog's own, and the graph keeps the marks it had.
void TestPeakDialogs::searchDialogFixedOutcomes()
{
    QFETCH(std::vector<int32_t>, counts);
    QFETCH(double, enteredFwhm);
    QFETCH(QStringList, lines);
    // The box starts at the default 8.0, and the answer enters each row's FWHM.
    fillSlot(*graph, 9, counts);
    markPreviousPeak(*graph);
    SettingsSeen seen;
    SettingsAnswer answer;
    answer.fwhm = enteredFwhm;
    answerSettings(answer, &seen);
    LogCapture capture;
    QCOMPARE(SearchPeaksDialog(graph.get(), 9, true, nullptr).exec(), 1);
    QCOMPARE(loggedUnder(capture.lines(), "MAIN"), lines);
    if (lines.first().startsWith("Peak search skipped"))
        QCOMPARE(capture.lines().size(), size_t(1)); // not searched at all
    QVERIFY(marksUnchanged(*graph));
}

void TestPeakDialogs::peakLineFormats_data()
{
    QTest::addColumn<float>("pos");
    QTest::addColumn<int>("area");
    QTest::addColumn<float>("relFwhm");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("dublet");
    QTest::addColumn<QString>("showPeaksLine");
    QTest::addColumn<QString>("searchLine");

    // 0.001·40000 + 3·200 + 10 = 650; r-l is 212 − 190 = 22; the empty doublet mark leaves a
    // trailing space.
    QTest::newRow("singlet") << 200.0f << 1234 << 7.3f << 190 << 212 << 0
                             << "peak position = 200.0 area= 1234 energy = 650.00 fwhm = 7.3 r-l = 22 "
                             << "    pp=200.0 area=1234 ene=650.00 fwhm=7.3% r-l=22 \n";
    // 87.3 gives 7.62 + 261.9 + 10 = 279.52; 12.66 prints as 12.7; the non-zero dublet 2 prints
    // DUBLET.
    QTest::newRow("narrow doublet") << 87.3f << 56 << 12.66f << 80 << 95 << 2
                                    << "peak position = 87.3 area= 56 energy = 279.52 fwhm = 12.7 r-l = 15 DUBLET"
                                    << "    pp=87.3 area=56 ene=279.52 fwhm=12.7% r-l=15 DUBLET\n";
    // 512 gives 262.144 + 1536 + 10 = 1808.14; 3.04 prints as 3.0, and dublet 5 prints DUBLET too.
    QTest::newRow("kept large doublet") << 512.0f << 1 << 3.04f << 500 << 530 << 5
                                        << "peak position = 512.0 area= 1 energy = 1808.14 fwhm = 3.0 r-l = 30 DUBLET"
                                        << "    pp=512.0 area=1 ene=1808.14 fwhm=3.0% r-l=30 DUBLET\n";
}

// Calibration a0 10, a1 3, a2 0.001: 650 keV at channel 200.
void TestPeakDialogs::peakLineFormats()
{
    QFETCH(float, pos);
    QFETCH(int, area);
    QFETCH(float, relFwhm);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, dublet);
    QFETCH(QString, showPeaksLine);
    QFETCH(QString, searchLine);

    // Both line functions take the calibration from the slot passed in, so energies here follow
    // 10, 3 and 0.001 rather than the test constants.
    TGraphSpectrum* slot = graph->spectrum(5);
    slot->a0 = 10.0f;
    slot->a1 = 3.0f;
    slot->a2 = 0.001f;
    ZQ_peak peak{};
    peak.pos = pos;
    peak.area = area;
    peak.rel_fwhm = relFwhm;
    peak.left = left;
    peak.right = right;
    peak.dublet = dublet;
    QCOMPARE(ShowPeaks::line(peak, *slot), showPeaksLine);
    QCOMPARE(SearchPeaksDialog::line(peak, *slot), searchLine);
}

QTEST_MAIN(TestPeakDialogs)
#include "test_peak_dialogs.moc"
