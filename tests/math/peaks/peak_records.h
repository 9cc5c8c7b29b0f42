// Peak records for the look-up tests: only the fields the finders read.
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
