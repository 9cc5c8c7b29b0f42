/* Nuclide identification: matches the peaks of one spectrum against a nuclide library. */
#ifndef TQ70_IDENT_H
#define TQ70_IDENT_H

#include <stddef.h>
#include <stdint.h>

#include "zq_peak.h"

namespace zq {

constexpr int IDENT_MAX_PEAKS = 25;
constexpr int IDENT_MAX_NUCLIDES = 10;     /* the unknown entry included */
constexpr int IDENT_MAX_RECORDS = 128;
constexpr uint32_t IDENT_UNKNOWN_CODE = 128;
constexpr float IDENT_NEUTRON_ENERGY = 6666.0f;
constexpr uint8_t IDENT_NO_PEAK = 0xFF;

/* Flag word. */
constexpr unsigned IDENT_SUPPRESS_UNKNOWN = 0x1;

/* Results of identify besides the entry count. */
enum ident_error {
    IDENT_ERR_INPUT = -1,          /* no peaks, or the library is not valid */
    IDENT_ERR_LIBRARY_SIZE = -2,   /* the library holds more than 128 records */
    IDENT_ERR_PEAK_COUNT = -3,     /* more than 25 peaks (or a negative count) */
    IDENT_ERR_RESULT_FULL = -4,    /* more nuclides or peak indices than the result holds */
};

struct ident_peak {
    float pos;
    float amplitude;
    float energy;
    float area;
    float fwhm;
    int16_t left;
    int16_t right;
    float bg_a0;
    float bg_a1;
    uint8_t dublet;
};

struct ident_nuclide {
    int32_t code;           /* 128 for the unknown entry */
    float area;             /* summed peak area; the unexplained area for the unknown entry */
    float activity;         /* activity factor x sum of area / line intensity */
    float mean_activity;    /* sum of area / efficiency over the sum of intensities; 0 without one */
    int32_t index_count;
    uint8_t peak_index[IDENT_MAX_PEAKS];   /* indices into peaks; unused places 0xFF */
};

struct ident_result {
    int32_t peak_count;
    int32_t nuclide_count;
    ident_peak peaks[IDENT_MAX_PEAKS];
    ident_nuclide nuclides[IDENT_MAX_NUCLIDES];
};

/* Detection efficiency at an energy in keV (truncated), or 0 where there is none. */
typedef float (*ident_efficiency_fn)(int32_t energy);

/* Identifies the `count` peaks (energies set) against the library of `length` bytes. The number
 * of nuclide entries (0 to 10), sorted by area, largest first; or an ident_error. The result is
 * cleared first, so after a failure it is all zero. efficiency may be null. */
int identify(const ZQ_peak* peaks, int count, const uint8_t* library, size_t length, float dose,
             ident_result* result, ident_efficiency_fn efficiency, unsigned flags);

/* One pass over the n library records whose indices stand in indices[0..n-1] (n <= 128). Pass 0
 * (candidates) sets the list to 0..n-1 and leaves there the library indices of the nuclides
 * found, returning their number (the result holds the first 10). Pass 1 (assignment) reads the
 * list, assigns the peaks and adds the unknown entry; it returns the entry count, or
 * IDENT_ERR_RESULT_FULL (result cleared) when the entries or their peak lists overflow. */
int do_identify(const ZQ_peak* peaks, int count, const uint8_t* library, size_t length, int n,
                float dose, ident_result* result, int32_t* indices, int pass,
                ident_efficiency_fn efficiency, unsigned flags);

/* Energy window of a line: lo = E - w and hi = E + w with w = 1.672 sqrt(E) / 4 + 0.02 E. */
void get_lohi(float energy, float* lo, float* hi);

/* Appends the neutron pseudo-peak (energy 6666 keV, roi counts, bg divisor, amplitude the integer
 * quotient) when *count is below capacity; divisor must not be 0. */
void identify_add_neutrons(ZQ_peak* peaks, int* count, int capacity, int counts, int divisor);

} // namespace zq

#endif
