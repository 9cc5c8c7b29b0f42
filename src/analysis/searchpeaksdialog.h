#pragma once

#include "zq_peak.h"

#include <QString>

class QWidget;
class specGraphWidget;
struct TGraphSpectrum;

// Asks the operator for the peak-search settings, searches one slot of a graph, marks the peaks on
// the graph and logs the list under "MAIN". The graph is not owned.
class SearchPeaksDialog
{
public:
    SearchPeaksDialog(specGraphWidget* graph, int slot, bool bgoOption, QWidget* parent);
    SearchPeaksDialog(specGraphWidget* graph, int slot, bool bgoOption, float fwhm, QWidget* parent);

    // -1 without showing anything for a null graph or a slot outside 0 to 9; otherwise 1 once the
    // settings dialog has closed, accepted or not.
    int exec();

    // The log line of one peak, energy under the slot's calibration.
    static QString line(const ZQ_peak& peak, const TGraphSpectrum& slot);

private:
    void search(const TGraphSpectrum& slot, float resolution, unsigned flags);

    specGraphWidget* m_graph;
    int m_slot;
    bool m_bgoOption;
    float m_fwhm;
    QWidget* m_parent;
};
