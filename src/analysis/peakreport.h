#pragma once

#include "zq_peak.h"

#include <QString>

struct TGraphSpectrum;

// What the peak-search dialogs share about a graph slot and the peaks found in it.
namespace peakreport {

// True when the peak search takes the slot's channel count and the resolution (a finite number);
// otherwise logs under the level why the slot is not searched (the text followed by lineEnd) and
// returns false.
bool searchable(const TGraphSpectrum& slot, float resolution, const char* level, const char* lineEnd);

// The slot's energy calibration in the order the search takes it: a0, a1, a2.
struct Calibration
{
    float coefficients[3];
};
Calibration calibration(const TGraphSpectrum& slot);

// Energy of a channel under the slot's calibration.
float energy(const TGraphSpectrum& slot, float channel);

// "DUBLET" for any doublet class, empty for a singlet.
QString dubletText(const ZQ_peak& peak);

} // namespace peakreport
