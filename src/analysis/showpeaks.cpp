/*
 * Runs the peak search on slot 0 with the slot's own FWHM, a fixed width and no flags, then logs
 * each peak before marking them on the graph. Results go to the log under DEVICES, after a blank
 * line and a heading.
 */
#include "showpeaks.h"

#include "Console.h"
#include "ident.h"
#include "peakreport.h"
#include "specgraphwidget.h"
#include "zq_subr.h"

namespace {

const char* const level = "DEVICES";
constexpr int maxPeaks = 200;
constexpr float searchWidth = 220.0f;
constexpr int neutronCounts = 6666;
constexpr int neutronDivisor = 6666;

} // namespace

ShowPeaks::ShowPeaks(specGraphWidget* graph, int, int) : m_graph(graph) {}

QString ShowPeaks::line(const ZQ_peak& peak, const TGraphSpectrum& slot)
{
    return QString::asprintf("peak position = %.1f area= %d energy = %.2f fwhm = %.1f r-l = %d %s", double(peak.pos),
                             peak.area, double(peakreport::energy(slot, peak.pos)), double(peak.rel_fwhm),
                             peak.right - peak.left, qPrintable(peakreport::dubletText(peak)));
}

void ShowPeaks::peaks()
{
    // The graph must be non-null and must hold slot 0.
    const TGraphSpectrum& slot = *m_graph->spectrum(0);
    if (!peakreport::searchable(slot, slot.fwhm, level, ""))
        return;

    ZQ_peak found[maxPeaks];
    const peakreport::Calibration calib = peakreport::calibration(slot);
    int n = zq::ZQ_search_peaks(slot.counts, slot.channels, searchWidth, slot.fwhm, found, maxPeaks,
                                calib.coefficients, 0, 0);
    // n is passed by pointer so the call can change the count, bounded by maxPeaks.
    if (slot.neutrons != 0)
        zq::identify_add_neutrons(found, &n, maxPeaks, neutronCounts, neutronDivisor);

    Console::log(level, QString());
    Console::log(level, QStringLiteral("Peak analysis results:"));
    // With no peaks, setPeaks and the redraw are skipped.
    if (n == 0) {
        Console::log(level, QStringLiteral("No peaks found:"));
        return;
    }
    for (int i = 0; i < n; ++i)
        Console::log(level, line(found[i], slot));
    m_graph->setPeaks(found, unsigned(n));
    m_graph->displayGraph();
}
