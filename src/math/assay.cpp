/*
 * Works out three component contents from a spectrum. assay_calc sums counts in three energy
 * windows, turns the sums into rates per live time less a background, multiplies them by a 3 x 3
 * matrix and divides by 1e5. assay_calib derives that matrix from three calibration spectra and a
 * reference spectrum of known contents, using a weighted least-squares fit per window and matinv.
 * Both return -1 on unusable input or any non-finite result, and then leave the output matrix
 * untouched or the result zeroed.
 */
#include "assay.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include "zq_trunc.h"

namespace zq {

namespace {

constexpr double ASSAY_TIME_UNIT = 6e7;
constexpr float ASSAY_SCALE = 1e5f;

/* Channel of an energy at the fixed scale of 3 keV per channel over 1024 channels. */
float ene2ch(float energy, int channels)
{
    // Integer division first: with 256 channels the divisor is 3 x 4 = 12, so 600 maps to channel
    // 50.
    return energy / (float)(3 * (1024 / channels));
}

bool usable(const assay_spectrum* s)
{
    // A zero live time is refused because every rate divides by it.
    return s->channels >= 1 && s->channels <= ASSAY_MAX_CHANNELS && s->live_time != 0;
}

float live_seconds(const assay_spectrum* s)
{
    return (float)((double)s->live_time / ASSAY_TIME_UNIT);
}

bool all_finite(const float* values, int n)
{
    for (int i = 0; i < n; ++i)
        if (!isfinite(values[i]))
            return false;
    return true;
}

/* Rates of the three windows, channels lo_w..hi_w truncated and kept inside the spectrum. */
void calib_rates(const assay_spectrum* s, const int lo[3], const int hi[3], float rates[3])
{
    const float t = live_seconds(s);
    for (int w = 0; w < 3; ++w) {
        const int from = lo[w] < 0 ? 0 : lo[w];
        // Clipping keeps the window inside the counts; a window with lo above hi sums nothing and
        // gives rate 0.
        const int to = hi[w] >= s->channels ? s->channels - 1 : hi[w];
        float sum = 0;
        for (int i = from; i <= to; ++i)
            sum += (float)s->counts[i];
        rates[w] = sum / t;
    }
}

} // namespace

int matinv(const float a[9], float out[9])
{
    const float terms[6] = {a[0] * a[4] * a[8], a[3] * a[7] * a[2], a[6] * a[1] * a[5],
                            a[2] * a[4] * a[6], a[5] * a[7] * a[0], a[8] * a[1] * a[3]};
    // Rule of Sarrus; the six terms are kept so that their total magnitude can scale the
    // singularity test.
    const float det = terms[0] + terms[1] + terms[2] - terms[3] - terms[4] - terms[5];
    /* Singular, or so near it that rounding decides the determinant's value. */
    float magnitude = 0;
    for (float term : terms)
        magnitude += fabsf(term);
    if (!isfinite(det) || fabsf(det) <= 8.0f * FLT_EPSILON * magnitude)
        return -1;
    float inverse[9];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            /* cofactor of a[c][r]: the 2 x 2 minor without row c and column r, cyclic order */
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            // Cyclic index order gives each cofactor its sign without an explicit minus, so
            // inverse = adjugate / det.
            const float cofactor = a[r1 * 3 + c1] * a[r2 * 3 + c2] - a[r1 * 3 + c2] * a[r2 * 3 + c1];
            inverse[r * 3 + c] = cofactor / det;
        }
    }
    if (!all_finite(inverse, 9))
        return -1;
    memcpy(out, inverse, sizeof inverse);
    return 0;
}

int assay_calc(const assay_spectrum* spectrum, const float windows[6], const float background[3],
               const float matrix[9], const float weights[3], assay_result* result)
{
    // Zeroed first, so every failure leaves an all-zero result.
    memset(result, 0, sizeof *result);
    if (!usable(spectrum))
        return -1;
    float lo[3], hi[3], sums[3] = {0, 0, 0};
    for (int w = 0; w < 3; ++w) {
        lo[w] = ene2ch(windows[2 * w], spectrum->channels);
        hi[w] = ene2ch(windows[2 * w + 1], spectrum->channels);
    }
    for (int i = 0; i < spectrum->channels; ++i)
        for (int w = 0; w < 3; ++w)
            if (lo[w] <= (float)i && (float)i <= hi[w])
                sums[w] += (float)spectrum->counts[i];

    const float t = live_seconds(spectrum);
    float rates[3], values[3];
    for (int w = 0; w < 3; ++w) {
        rates[w] = sums[w] / t - background[w];
        if (rates[w] < 0.0f)
            rates[w] = 0.0f;
    }
    for (int c = 0; c < 3; ++c) {
        values[c] = (matrix[c * 3] * rates[0] + matrix[c * 3 + 1] * rates[1] + matrix[c * 3 + 2] * rates[2])
            / ASSAY_SCALE;
        if (values[c] < 0.0f)
            values[c] = 0.0f;
    }
    const assay_result filled = {values[0], rates[0], values[1], rates[1], values[2], rates[2],
                                 weights[0] * values[0] + weights[1] * values[1] + weights[2] * values[2]};
    if (!all_finite(&filled.value1, 7))
        return -1;
    *result = filled;
    return 0;
}

int assay_calib(const assay_spectrum* s1, const assay_spectrum* s2, const assay_spectrum* s3,
                const assay_spectrum* reference, const float windows[6], const float factor[4],
                const float content[12], float matrix[9])
{
    const assay_spectrum* spectra[4] = {s1, s2, s3, reference};
    for (const assay_spectrum* s : spectra)
        if (!usable(s))
            return -1;
    int lo[3], hi[3];
    for (int w = 0; w < 3; ++w) {
        // Every spectrum is cut with the windows computed for s1's channel count.
        lo[w] = trunc_int(ene2ch(windows[2 * w], s1->channels));
        hi[w] = trunc_int(ene2ch(windows[2 * w + 1], s1->channels));
    }
    float rates[4][3];
    for (int s = 0; s < 4; ++s)
        calib_rates(spectra[s], lo, hi, rates[s]);

    float net[3][3]; /* net contents A[s][c] of the calibration sources */
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 3; ++c)
            net[s][c] = factor[s] * content[s * 3 + c] - factor[3] * content[9 + c];

    float sensitivity[9]; /* S[c][w]: rate of window w per unit content of component c */
    for (int w = 0; w < 3; ++w) {
        float normal[9] = {}, v[3] = {};
        for (int s = 0; s < 3; ++s) {
            const float d = rates[s][w] - rates[3][w];
            const float sum = rates[s][w] + rates[3][w];
            // Each source is weighted by the inverse of its summed rates; when both rates are 0
            // the weight is 1.
            const float u = sum != 0.0f ? 1.0f / sum : 1.0f;
            for (int r = 0; r < 3; ++r) {
                for (int q = 0; q < 3; ++q)
                    normal[r * 3 + q] += (u * net[s][r]) * net[s][q];
                v[r] += (u * net[s][r]) * d;
            }
        }
        float p[9];
        if (matinv(normal, p) != 0)
            return -1;
        for (int r = 0; r < 3; ++r)
            sensitivity[r * 3 + w] = p[r] * v[0] + p[3 + r] * v[1] + p[6 + r] * v[2];
    }
    float q[9];
    if (matinv(sensitivity, q) != 0)
        return -1;
    float scaled[9];
    for (int c = 0; c < 3; ++c)
        for (int w = 0; w < 3; ++w)
            scaled[c * 3 + w] = ASSAY_SCALE * q[w * 3 + c];
    if (!all_finite(scaled, 9))
        return -1;
    memcpy(matrix, scaled, sizeof scaled);
    return 0;
}

} // namespace zq
