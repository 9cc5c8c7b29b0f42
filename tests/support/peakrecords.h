// Peak records for the analysis tests: only the fields the routines under test read.
#pragma once

#include "zq_peak.h"

inline ZQ_peak peakAt(float pos, int area, int dublet = 0, float rel_fwhm = 0.0f)
{
    ZQ_peak p = {};
    p.pos = pos;
    p.area = area;
    p.dublet = dublet;
    p.rel_fwhm = rel_fwhm;
    return p;
}

// A peak of a line of `energy` keV at its channel under 3 keV per channel.
inline ZQ_peak peakOfEnergy(float energy, int area)
{
    ZQ_peak p = peakAt(energy / 3, area);
    p.energy = energy;
    return p;
}
