#pragma once

#include "zq_peak.h"

#include <QString>

class specGraphWidget;
struct TGraphSpectrum;

// Searches the peaks of a graph's slot 0 with fixed settings, adds the neutron pseudo-peak when the
// slot holds neutron counts, logs the list under "DEVICES" and marks the peaks on the graph.
// The graph is not owned.
class ShowPeaks
{
public:
    // The two integers are accepted for callers and not used.
    ShowPeaks(specGraphWidget* graph, int, int);

    void peaks();

    // The log line of one peak, energy under the slot's calibration.
    static QString line(const ZQ_peak& peak, const TGraphSpectrum& slot);

private:
    specGraphWidget* m_graph;
};
