// Check-source line finders for a peak list without a known energy calibration: Co-60, Cs-137 (with
// its 32 keV X-ray line) and Cs-137 with Am-241. Each delivers (nominal, found) channel pairs under the
// nominal scale of 3 keV per channel at 1024 channels; their quotient is the gain correction.
// Results: 0 found, -3 not found (outputs written before the failing step keep their values).
#ifndef TQ70_CHECK_SOURCE_H
#define TQ70_CHECK_SOURCE_H

#include "zq_peak.h"

namespace zq {

// The 1332 keV line confirmed by the 1332/1173 keV pair among singlets. nominal2, found2 (optional) and
// code are cleared and not written further.
int find_cobalt(const ZQ_peak* peaks, int count, int channels, float* nominal, float* found, float* nominal2,
                float* found2, int* code, float min_area);
// The 662 keV line and, with xray set, the 32 keV line in the list's first record (then xray_nominal and
// xray_found are needed). code becomes STAB_CS | STAB_REF_CS662 when the 662 keV pair is stored.
int find_cesium(const ZQ_peak* peaks, int count, int channels, float* nominal, float* found,
                float* xray_nominal, float* xray_found, float* rel_fwhm, int* code, float min_area,
                float min_xray_area, int xray);
// The 662 keV line and the 59.7 keV line of Am-241.
int find_americium_cesium(const ZQ_peak* peaks, int count, int channels, float* cs_nominal, float* cs_found,
                          float* am_nominal, float* am_found, float* rel_fwhm, int* code, float min_cs_area,
                          float min_am_area);

} // namespace zq

#endif
