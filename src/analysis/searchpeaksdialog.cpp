/*
 * Runs a modal settings dialog and reads the FWHM, the FWHM-check choice and the optional BGO
 * choice by their titles. The checkboxes become search flags, and the chosen slot's counts and
 * calibration go to the peak search. Found peaks are put on the graph, the graph is redrawn, and
 * each peak is logged as one line.
 */
#include "searchpeaksdialog.h"

#include "Console.h"
#include "paramsdialog.h"
#include "peakreport.h"
#include "specgraphwidget.h"
#include "zq_subr.h"

namespace {

const char* const level = "MAIN";
constexpr int maxPeaks = 50;
constexpr float defaultFwhm = 8.0f;

// These titles are also the keys that value() reads back, so addParam and value() must use the
// same constant.
const QString fwhmTitle = QStringLiteral("FWHM Cs-137");
const QString checkFwhmTitle = QStringLiteral("Check FWHM");
const QString bgoTitle = QStringLiteral("BGO");

} // namespace

SearchPeaksDialog::SearchPeaksDialog(specGraphWidget* graph, int slot, bool bgoOption, QWidget* parent)
    : SearchPeaksDialog(graph, slot, bgoOption, defaultFwhm, parent)
{
}

SearchPeaksDialog::SearchPeaksDialog(specGraphWidget* graph, int slot, bool bgoOption, float fwhm, QWidget* parent)
    : m_graph(graph), m_slot(slot), m_bgoOption(bgoOption), m_fwhm(fwhm), m_parent(parent)
{
}

QString SearchPeaksDialog::line(const ZQ_peak& peak, const TGraphSpectrum& slot)
{
    return QStringLiteral("    pp=%1 area=%2 ene=%3 fwhm=%4% r-l=%5 %6\n")
        .arg(QString::number(peak.pos, 'f', 1), QString::number(peak.area),
             QString::number(peakreport::energy(slot, peak.pos), 'f', 2), QString::number(peak.rel_fwhm, 'f', 1),
             QString::number(peak.right - peak.left), peakreport::dubletText(peak));
}

int SearchPeaksDialog::exec()
{
    // Checked before any dialog opens, so an invalid slot never reaches spectrum() below.
    if (!m_graph || m_slot < 0 || m_slot >= GRAPH_SLOTS)
        return -1;

    ParamsDialog dialog(QStringLiteral("Search peaks settings"), QString(), 0, m_parent);
    // The range of ±1e7 lets almost any typed FWHM through; searchable() later rejects values that
    // are not finite.
    dialog.addParam(fwhmTitle, QVariant(double(m_fwhm)), QVariant(-1e7), QVariant(1e7), 2)
        .addParam(checkFwhmTitle, true, -1);
    if (m_bgoOption)
        dialog.addParam(bgoTitle, true, -1);
    if (dialog.exec() != QDialog::Accepted)
        return 1;

    unsigned flags = 0;
    if (dialog.value(checkFwhmTitle, QString()).toBool())
        flags |= zq::ZQ_CHECK_FWHM;
    if (m_bgoOption && dialog.value(bgoTitle, QString()).toBool())
        flags |= zq::ZQ_BGO;
    const TGraphSpectrum& slot = *m_graph->spectrum(m_slot);
    const float resolution = dialog.value(fwhmTitle, QString()).toFloat();
    if (peakreport::searchable(slot, resolution, level, "\n"))
        search(slot, resolution, flags);
    // Also returns 1 when the search was skipped or found nothing.
    return 1;
}

void SearchPeaksDialog::search(const TGraphSpectrum& slot, float resolution, unsigned flags)
{
    ZQ_peak found[maxPeaks];
    // Scales the 220-channel width given for 1024 channels: 2048 channels give 440, and 512 give
    // 110.
    const float width = 220.0f / (1024.0f / float(slot.channels));
    const peakreport::Calibration calib = peakreport::calibration(slot);
    // At most maxPeaks (50) peaks are written to found, and n is taken as their count.
    const int n = zq::ZQ_search_peaks(slot.counts, slot.channels, width, resolution, found, maxPeaks,
                                      calib.coefficients, 0, flags);
    if (n == 0) {
        Console::log(level, QStringLiteral("No peaks found!"));
        return;
    }
    m_graph->setPeaks(found, unsigned(n));
    m_graph->displayGraph();
    Console::log(level, QStringLiteral("Found peaks: %1\n").arg(n));
    for (int i = 0; i < n; ++i)
        Console::log(level, line(found[i], slot));
}
