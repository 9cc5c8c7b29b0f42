/* Natural-line stabilisation: finds a line of known energy (Th 2615, U 1760, Cs 662, K 1460 keV or a
 * fallout line) in the peak list of one spectrum and delivers the pair (nominal channel, found
 * channel) whose quotient is the gain correction; checks that every significant singlet is
 * explained by a known line of the families found. Result bits: zq_stab_result.h. */
#ifndef TQ70_STAB_H
#define TQ70_STAB_H

#include "zq_peak.h"
#include "zq_stab_result.h"

namespace zq {

/* Options of find_natural_stab. */
constexpr unsigned STAB_OPT_FALLOUT = 0x01;   /* run the fallout test as the last check */
constexpr unsigned STAB_OPT_POLONIUM = 0x02;  /* K/Po check instead of K; tolerate ch(900)..ch(1000) */

constexpr int STAB_MAX_PEAKS = 20;

/* Results of find_natural_stab. */
enum stab_result {
    STAB_CONFIRMED = 0,        /* pair set, mask_out the mask */
    STAB_UNEXPLAINED = -2,     /* pair set, mask_out 0: a significant singlet is explained by no line */
    STAB_NOT_CONFIRMED = -3,   /* no check confirmed anything; outputs 0 */
    STAB_NO_PEAKS = -4,        /* count is 0; outputs 0 */
    STAB_TOO_MANY_PEAKS = -5,  /* count above 20 (or negative); outputs 0, list untouched */
};

/* The entry. Reorders the peaks by descending pos (energies must follow calib: a0, a1, a2).
 * reserved is not read. */
int find_natural_stab(ZQ_peak* peaks, int count, const float* calib, int reserved, float* nominal_ch,
                      float* found_ch, int* mask_out, unsigned options);

/* The checks: each returns the bits it sets, or 0; nominal_ch and found_ch are written only when
 * it confirms. Those with a skip bit return 0 at once when count is 0 or the bit is in mask. */
int check_uranium_thorium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int reserved,
                          float* nominal_ch, float* found_ch);
int check_thorium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int reserved,
                  float* nominal_ch, float* found_ch);
int check_uranium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int reserved,
                  float* nominal_ch, float* found_ch);
int check_cesium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int reserved,
                 float* nominal_ch, float* found_ch);
int check_potassium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int reserved,
                    float* nominal_ch, float* found_ch);
int check_potassium_polonium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int reserved,
                             float* nominal_ch, float* found_ch);
int check_potassium_uranium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int reserved,
                            float* nominal_ch, float* found_ch);
int check_potassium_uranium_thorium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib,
                                    int reserved, float* nominal_ch, float* found_ch);
int check_fuku(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int reserved, float* nominal_ch,
               float* found_ch);

/* Clears (sets to 0) every corrected position that lies within 5 % of a known line of the
 * families whose bits 0 to 4 are set in mask. */
void remove_nuclide_peaks(float* corrected, int count, unsigned mask, const float* calib);

} // namespace zq

#endif
