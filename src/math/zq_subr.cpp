/*
 * Finds peaks in a spectrum of integer counts and fits each one. ZQ_search_peaks copies the counts
 * to a float buffer and smooths it in place, first with a moving average and then with Gaussian
 * kernels chosen by zone. It takes local maxima as candidates and hands each one to peak_analysis,
 * which estimates the region, linear baseline and width, refines them with a Gauss-Newton fit of a
 * Gaussian on a straight baseline, computes areas and relative width, and then accepts, splits or
 * rejects the peak. Accepted peaks go through add_peak, which drops near duplicates and stops at
 * max_peaks. The in-place filters read already-overwritten neighbours back from a tmp_buf history
 * of original values, so each channel's old value must be inserted before it is overwritten. With
 * ZQ_BG_PASS, a second pass subtracts a background built from the first pass's peaks and searches
 * again, rebuilding the list.
 */
#include "zq_subr.h"

#include <math.h>

#include "logging.h"
#include "peak_util.h"
#include "zq_trunc.h"

namespace zq {

namespace {

// Log channels as used below: PP traces every step, PP2 reports rejections and failures, and PP3
// reports what became of peaks that passed the checks.
constexpr const char* PP = "ANAL_PP";
constexpr const char* PP2 = "ANAL_PP2";
constexpr const char* PP3 = "ANAL_PP3";

// Worked: at x - x0 = W/2, u squared is 0.25 and exp(-2.7726 * 0.25) = exp(-0.693) = 0.5, so the
// model falls to half its height there.
constexpr float GAUSS_C = 2.7725887f; // 4 ln 2: W is the full width at half maximum
// A fit window longer than this keeps only its lowest 150 channels; the rest of the region is not
// fitted.
constexpr int FIT_MAX_POINTS = 150;
constexpr int FIT_MAX_ITERATIONS = 40;
// Passed as the resolution p of ZQ_filter_avg, so it sets the averaging width: with 1024 channels,
// at channel 512 the value 8 gives a 6.15 % width and a window of channels 507..517.
constexpr float SEARCH_SMOOTHING = 8.0f;
// At the same channel the value 25 gives about 60 % and a half width near 46 channels, before any
// limit set by the history size.
constexpr float BACKGROUND_SMOOTHING = 25.0f;

// Gaussian kernels by zone: centre weight first, then the weights of +-1, +-2, ...
struct kernel
{
    int reach;
    float weights[5];
};
// Each kernel's weights, centre plus both sides, add up to about 1 (0.29937 + 2 * 0.35032 for the
// widest), so smoothing keeps the level of the counts.
constexpr kernel KERNEL_9 = {4, {0.29937f, 0.22598f, 0.09719f, 0.02382f, 0.00333f}};
constexpr kernel KERNEL_7 = {3, {0.39905f, 0.24204f, 0.05401f, 0.00443f, 0.0f}};
constexpr kernel KERNEL_5 = {2, {0.59826f, 0.19423f, 0.00665f, 0.0f, 0.0f}};
constexpr kernel KERNEL_3 = {1, {0.97826f, 0.01087f, 0.0f, 0.0f, 0.0f}};

// Picks wider kernels further up the spectrum. With 1024 channels: above 128 the 9-point kernel,
// above 85 the 7-point, above 51 the 5-point, above 20 the 3-point; a null result leaves the
// channel unsmoothed.
const kernel* kernel_at(int i, int channels)
{
    if (i > channels / 8)
        return &KERNEL_9;
    if (i > channels / 12)
        return &KERNEL_7;
    if (i > channels / 20)
        return &KERNEL_5;
    if (i > 20)
        return &KERNEL_3;
    return nullptr;
}

int clamp_channel(int k, int channels)
{
    return k < 0 ? 0 : (k > channels - 1 ? channels - 1 : k);
}

// 2^(-4 ((x - x0) / W)^2): the Gaussian's shape as the acceptance and chord tests evaluate it.
float half_power_shape(float x, float x0, float W)
{
    const float u = (x - x0) / W;
    return exp2f(-4.0f * u * u);
}

// Points of a fit: the channels from..to inside the spectrum, at most FIT_MAX_POINTS from the low end;
// values of 0 or below enter as 1.
struct fit_window
{
    float x[FIT_MAX_POINTS];
    float value[FIT_MAX_POINTS];
    int n;
};

// The limits to the spectrum are applied first, so an inverted range or one wholly outside yields
// n = 0. Raising non-positive values to 1 keeps the 1/value weights in normal_equations finite.
void collect_window(const float* buffer, int channels, int from, int to, fit_window* window)
{
    window->n = 0;
    if (from < 0)
        from = 0;
    if (to > channels - 1)
        to = channels - 1;
    for (int k = from; k <= to && window->n < FIT_MAX_POINTS; ++k) {
        window->x[window->n] = float(k);
        window->value[window->n] = buffer[k] > 0.0f ? buffer[k] : 1.0f;
        ++window->n;
    }
}

constexpr int SINGLE_PARAMS = 5; // A, W, x0, a0, a1
constexpr int DOUBLE_PARAMS = 7; // A1, W, X1, a0, a1, A2, X2

// Model value at x; its derivatives by every parameter go to d.
float single_model(const float* params, float x, float* d)
{
    const float A = params[0], W = params[1], x0 = params[2], a0 = params[3], a1 = params[4];
    const float u = (x - x0) / W;
    const float e = expf(-GAUSS_C * u * u);
    d[0] = e;
    d[1] = 2.0f * GAUSS_C * A * e * u * u / W;
    d[2] = 2.0f * GAUSS_C * A * e * u / W;
    d[3] = 1.0f;
    d[4] = x;
    return A * e + a0 + a1 * x;
}

// Both Gaussians share one width, so the derivative by W sums both terms, while each amplitude and
// position has its own entry.
float double_model(const float* params, float x, float* d)
{
    const float A1 = params[0], W = params[1], X1 = params[2], a0 = params[3], a1 = params[4];
    const float A2 = params[5], X2 = params[6];
    const float u1 = (x - X1) / W;
    const float u2 = (x - X2) / W;
    const float e1 = expf(-GAUSS_C * u1 * u1);
    const float e2 = expf(-GAUSS_C * u2 * u2);
    d[0] = e1;
    d[1] = 2.0f * GAUSS_C * (A1 * e1 * u1 * u1 + A2 * e2 * u2 * u2) / W;
    d[2] = 2.0f * GAUSS_C * A1 * e1 * u1 / W;
    d[3] = 1.0f;
    d[4] = x;
    d[5] = e2;
    d[6] = 2.0f * GAUSS_C * A2 * e2 * u2 / W;
    return A1 * e1 + A2 * e2 + a0 + a1 * x;
}

using model_fn = float (*)(const float* params, float x, float* d);

// Rows of the accumulated normal equations are padded to a fixed width, so that each row accumulates
// in one pass over whole vectors; the padding derivatives are 0.
constexpr int ROW = 8;

// Weighted normal equations of one iteration, into an np x np matrix by rows; returns the mean
// weighted squared residual.
template <int NP, model_fn MODEL>
float normal_equations(const fit_window& window, const float* params, float* matrix, float* vector)
{
    static_assert(NP <= ROW, "a row holds every parameter");
    // Each point is weighted by 1/value, taking the counts as their own variance; rows accumulates
    // J^T W J over all ROW columns and sums accumulates J^T W r.
    float rows[NP][ROW] = {};
    float sums[NP] = {};
    float q = 0.0f;
    for (int k = 0; k < window.n; ++k) {
        float d[ROW] = {};
        const float value = window.value[k];
        const float residual = MODEL(params, window.x[k], d) - value;
        q += residual * residual / value;
        for (int j = 0; j < NP; ++j) {
            const float dj = d[j];
            for (int l = 0; l < ROW; ++l)
                rows[j][l] += dj * d[l] / value;
            sums[j] += dj * residual / value;
        }
    }
    for (int j = 0; j < NP; ++j) {
        // The negated gradient makes the solved vector the Gauss-Newton correction to add to
        // params.
        vector[j] = -sums[j];
        for (int l = 0; l < NP; ++l)
            matrix[j * NP + l] = rows[j][l];
    }
    // n is never 0 here, because both callers require at least 5 points.
    return q / float(window.n);
}

// Gauss-Newton iterations until the quality stops improving by 0.05; step scales each correction.
// Returns 0 with the last quality in q, -2 for a singular system, or -1 when more than max_diverging
// iterations changed the quality by over 10 (logged only when log_divergence is set) or 40 did not
// settle it.
template <int NP, model_fn MODEL>
int iterate_fit(const fit_window& window, float* params, float step, int max_diverging, bool log_divergence,
                float* q)
{
    // Starting at infinity makes the first dq infinite, so the first iteration never ends the loop
    // and always counts as one diverging iteration.
    float previous = INFINITY;
    float dq = 0.0f;
    int diverging = 0;
    for (int iteration = 0; iteration < FIT_MAX_ITERATIONS; ++iteration) {
        float matrix[NP * NP];
        float vector[NP];
        *q = normal_equations<NP, MODEL>(window, params, matrix, vector);
        // ZQ_matinv solves in place, so vector comes back holding the correction.
        if (ZQ_matinv(matrix, vector, NP) != 0)
            return -2;
        for (int j = 0; j < NP; ++j)
            params[j] += step * vector[j];
        // The stop test runs after the correction is applied, so params keep the last step even
        // when it made q worse; a negative dq also ends the fit with 0. Example: q of 12.30
        // followed by 12.28 gives dq 0.02 and ends the fit.
        dq = previous - *q;
        if (dq < 0.05f)
            return 0;
        // With max_diverging 3, the infinite first change and two more changes above 10 are
        // tolerated; a third further one fails the fit.
        if (fabsf(dq) > 10.0f && ++diverging > max_diverging) {
            if (log_divergence)
                log_write(PP2, "Gaussian fitting diverging too much!\n");
            return -1;
        }
        previous = *q;
    }
    log_write(PP2, "Did not converg(%f)!\n", dq);
    return -1;
}

// Gives the component a region of X +- W, converted by trunc_int, and marks it as a singlet; all
// other fields keep what out already held.
void set_component(ZQ_peak* out, float A, float W, float X, float a0, float a1)
{
    out->amplitude = A;
    out->fwhm = W;
    out->pos = X;
    out->bg_a0 = a0;
    out->bg_a1 = a1;
    out->left = trunc_int(X - W);
    out->right = trunc_int(X + W);
    out->dublet = 0;
}

// Chord test of one component of a doublet fit, over X - W .. X + W.
bool component_passes(const float* buffer, int channels, float X, float A, float W, float a0, float a1)
{
    return test_fitted_peak(buffer, channels, trunc_int(X - W), trunc_int(X + W), X, A, W, a0, a1) != 0;
}

// Interpolated fraction of a channel where the curve crosses the half level; an undefined quotient
// leaves the numerator.
float crossing_fraction(float numerator, float denominator)
{
    return denominator != 0.0f ? numerator / denominator : numerator;
}

// A doublet fit at second position t whose components have plausible widths, lie inside the trial
// range and pass the acceptance rules; q receives its quality.
bool doublet_trial(const float* buffer, const ZQ_peak* wide, int channels, float width, float p,
                   unsigned flags, int t, int from, int to, ZQ_peak* c1, ZQ_peak* c2, float* q)
{
    // The wide peak's amplitude, width and baseline seed the fit, with its pos as the first
    // position and t as the second.
    if (ZQ_gauss2(buffer, channels, flags, wide->pos, float(t), wide->amplitude, wide->fwhm, wide->bg_a0,
                  wide->bg_a1, float(wide->left), float(wide->right), width, p, c1, c2, q) != 0)
        return false;
    ZQ_peak* components[2] = {c1, c2};
    for (ZQ_peak* c : components) {
        peak_rel_fwhm(c);
        peak_area(buffer, channels, width, c);
    }
    for (const ZQ_peak* c : components) {
        float b2, b3;
        // Each component's relative width must lie in the singlet band b2..b3, ends included here,
        // computed at the component's own position.
        calc_fwhm_bound(width, p, c->pos, channels, flags, nullptr, &b2, &b3, nullptr);
        if (!(b2 <= c->rel_fwhm && c->rel_fwhm <= b3))
            return false;
    }
    for (const ZQ_peak* c : components) {
        // Both components must stay within the searched range from..to.
        if (!(float(from) <= c->pos && c->pos <= float(to)))
            return false;
    }
    return peak_check_params(c1, channels) == 0 && peak_check_params(c2, channels) == 0;
}

enum peak_class { SINGLET, LARGE_DUBLET, NARROW_DUBLET, OUT_OF_BOUNDS };

// Worked with b1 2, b2 3, b3 8, b4 11: r = 5 is a singlet, r = 8 or 9 a large doublet, r = 2.5 a
// narrow doublet, and r = 12 is out of bounds.
peak_class classify_width(float r, float b1, float b2, float b3, float b4)
{
    if (b2 < r && r < b3) {
        log_write(PP, "RelFwhm %.2f%% in range (%.2f,%.2f).\n", r, b2, b3);
        return SINGLET;
    }
    if ((b2 < r && r < b4) || (b1 < r && r < b3)) {
        log_write(PP, "RelFwhm %.2f%% in range (%.2f,%.2f,%.2f).\n", r, b2, b3, b4);
        // Outside the singlet band, r in (b2, b4) can only be at b3 or above; otherwise r lies in
        // (b1, b2].
        return b2 < r && r < b4 ? LARGE_DUBLET : NARROW_DUBLET;
    }
    log_write(PP2, "RelFwhm %.2f%% is not in range (%.2f,%.2f,%.2f)!\n", r, b2, b3, b4);
    return OUT_OF_BOUNDS;
}

void store_large_dublet(const float* buffer, ZQ_peak* peak, int channels, float width, float p,
                        unsigned flags, ZQ_peak* peaks, int* count, int max_peaks)
{
    log_write(PP3, "Accepted as large dublet.\n");
    // The second component is searched over the region widened by one FWHM on each side; best_q
    // INFINITY lets any successful trial count. When decoding is off or finds nothing, the wide
    // peak itself is stored, still marked dublet 1.
    if (flags & ZQ_DECODE_DUBLET) {
        log_write(PP, "Trying to decode...\n");
        const int from = trunc_int(float(peak->left) - peak->fwhm);
        const int to = trunc_int(float(peak->right) + peak->fwhm);
        if (decode_dublet(buffer, peak, channels, width, p, flags, peaks, count, max_peaks, from, to,
                          INFINITY))
            return;
    }
    log_write(PP3, "Decoding failed!\n");
    add_peak(peaks, count, max_peaks, 0.0f, 0.0f, peak);
}

} // namespace

void tmp_buf_init(tmp_buf* history)
{
    // The history keeps the original values of channels that an in-place filter has already
    // overwritten, most recent first.
    history->held = 0;
}

void tmp_buf_insert(tmp_buf* history, float value)
{
    // Every held value shifts one place and the oldest is dropped once ZQ_TMP_BUF_SIZE are held,
    // so values[e] holds the channel e + 1 below the next one to be filtered.
    const int keep = history->held < ZQ_TMP_BUF_SIZE ? history->held : ZQ_TMP_BUF_SIZE - 1;
    for (int e = keep; e > 0; --e)
        history->values[e] = history->values[e - 1];
    history->values[0] = value;
    history->held = keep + 1;
}

float tmp_buf_get(const tmp_buf* history, const float* buffer, int channels, int i, int k, int* available)
{
    int held = 0;
    float value = 0.0f;
    // Channels at or above i are not yet overwritten and are read from buffer. A lower channel k
    // is found at index i - k - 1, so k = i - 1 is values[0]. Channels outside the spectrum, or
    // older than the history, give 0 with available 0.
    if (k >= i) {
        if (k >= 0 && k < channels) {
            held = 1;
            value = buffer[k];
        }
    } else if (i - k - 1 < history->held) {
        held = 1;
        value = history->values[i - k - 1];
    }
    if (available)
        *available = held;
    return value;
}

// Expected relative FWHM in percent, on a 1024-channel scale: x maps ch to where it would sit in a
// 1024-channel spectrum. Example: p = 8, 2048 channels and ch = 1024 give x = 512 and 64 *
// 512^-0.3754 = 6.15 %. Channels below 1 give 0.
float estimate_rel_fwhm(float ch, int channels, float, float p, unsigned flags)
{
    if (ch < 1.0f)
        return 0.0f;
    if (flags & ZQ_FIXED_FWHM)
        return 1.1f * p;
    const float x = ch * 1024.0f / float(channels);
    if (flags & ZQ_BGO)
        return 1.3f * 1.3f * p * p * powf(x, -0.5361f);
    return p * p * powf(x, -0.3754f);
}

// Moving average whose half width is 0.15 times the expected FWHM at each channel, so the window
// grows with channel number and channel 0 averages only itself. Because half is never negative,
// channel i always lies in its own window, so n is at least 1.
void ZQ_filter_avg(float* buffer, int channels, float, float p, unsigned)
{
    tmp_buf history;
    tmp_buf_init(&history);
    for (int i = 0; i < channels; ++i) {
        const float r = estimate_rel_fwhm(float(i), channels, 0.0f, p, 0);
        const float half = r * 0.15f / 100.0f * float(i);
        int lo = trunc_int(floorf(float(i) - half));
        int hi = trunc_int(ceilf(float(i) + half));
        lo = lo < 0 ? 0 : lo;
        hi = hi > channels - 1 ? channels - 1 : hi;
        // Channels further below i than the history reaches are unavailable and not counted.
        if (lo < i - ZQ_TMP_BUF_SIZE)
            lo = i - ZQ_TMP_BUF_SIZE;
        float sum = 0.0f;
        int n = 0;
        for (int k = lo; k <= hi; ++k) {
            int available;
            const float v = tmp_buf_get(&history, buffer, channels, i, k, &available);
            if (available) {
                sum += v;
                ++n;
            }
        }
        // The original value must enter the history before buffer[i] is overwritten, or the next
        // channel would average already-smoothed values.
        tmp_buf_insert(&history, buffer[i]);
        buffer[i] = sum / float(n);
    }
}

void ZQ_filter_gauss(float* buffer, int channels)
{
    tmp_buf history;
    tmp_buf_init(&history);
    // The last four channels stay unsmoothed, so the widest kernel's upper neighbour at i + 4
    // stays inside the spectrum.
    for (int i = 0; i <= channels - 5; ++i) {
        const kernel* kern = kernel_at(i, channels);
        // Lower neighbours come from the history and upper ones from buffer, so each channel is
        // smoothed from original values only.
        float sum = buffer[i];
        if (kern) {
            sum = kern->weights[0] * buffer[i];
            for (int d = 1; d <= kern->reach; ++d) {
                sum += kern->weights[d] * tmp_buf_get(&history, buffer, channels, i, i - d, nullptr);
                sum += kern->weights[d] * tmp_buf_get(&history, buffer, channels, i, i + d, nullptr);
            }
        }
        tmp_buf_insert(&history, buffer[i]);
        buffer[i] = sum;
    }
}

// Replaces the spectrum with forward differences rescaled to +-vmax/2, where vmax is the largest
// of the first channels - 1 values; the last channel copies its neighbour's difference. Example:
// differences from -4 to 6 give a middle of 1 and a half span of 5, so 6 maps to vmax/2 and -4 to
// -vmax/2.
void ZQ_deriv(float* buffer, int channels)
{
    if (channels < 2)
        return;
    float vmax = buffer[0];
    float dmin = buffer[1] - buffer[0];
    float dmax = dmin;
    for (int i = 0; i < channels - 1; ++i) {
        vmax = buffer[i] > vmax ? buffer[i] : vmax;
        const float d = buffer[i + 1] - buffer[i];
        dmin = d < dmin ? d : dmin;
        dmax = d > dmax ? d : dmax;
        buffer[i] = d;
    }
    buffer[channels - 1] = buffer[channels - 2];
    const float middle = (dmax + dmin) / 2.0f;
    const float half_span = (dmax - dmin) / 2.0f;
    for (int i = 0; i < channels; ++i) {
        // Equal differences everywhere have no span to scale: they all sit at the middle.
        buffer[i] = half_span > 0.0f ? (buffer[i] - middle) / half_span * vmax / 2.0f : 0.0f;
    }
}

int add_pp(float* guesses, int* count, int channels, int max_guesses, float ch)
{
    // Two guesses count as the same when they differ by less than a millionth of the spectrum
    // length. A duplicate or a full list returns -1 and stores nothing.
    for (int s = 0; s < *count; ++s) {
        if (fabsf(guesses[s] - ch) / float(channels) < 1e-6f)
            return -1;
    }
    if (*count >= max_guesses)
        return -1;
    guesses[(*count)++] = ch;
    return 0;
}

int guess_peaks(const float* buffer, int channels, int from, int to, float, float, float* guesses,
                int max_guesses)
{
    from = from < 0 ? 0 : from;
    to = to > channels - 1 ? channels - 1 : to;
    int count = 0;
    float previous = 0.0f;
    // A candidate is a channel where the difference to the next channel stops being positive after
    // a rising step. Example: values 3, 5, 7, 7, 4 from channel 0 give differences 2, 2, 0, -3, so
    // channel 2 is the only guess. Because previous starts at 0, a falling start gives no guess,
    // and a range still rising at to gives none either.
    for (int i = from; i < to; ++i) {
        const float d = buffer[i + 1] - buffer[i];
        if (previous > 0.0f && d <= 0.0f)
            add_pp(guesses, &count, channels, max_guesses, float(i));
        previous = d;
    }
    return count;
}

int add_peak(ZQ_peak* peaks, int* count, int max_peaks, float, float, const ZQ_peak* candidate)
{
    // A candidate is refused when its pos lies within stored pos * stored fwhm / 400 of any stored
    // peak. For a stored peak at 500 with fwhm 10 that distance is 12.5 channels, so 510 is
    // refused and 513 is accepted.
    for (int s = 0; s < *count; ++s) {
        const ZQ_peak& stored = peaks[s];
        if (stored.pos * stored.fwhm / 100.0f / 4.0f > fabsf(stored.pos - candidate->pos)) {
            log_write(PP2, "Rejected, already in list!\n");
            return -1;
        }
    }
    if (*count >= max_peaks) {
        log_write(PP2, "Rejected, list full!\n");
        return -1;
    }
    peaks[(*count)++] = *candidate;
    return 0;
}

void calc_energies(ZQ_peak* peaks, int count, const float* calib, int)
{
    // Uses each peak's final pos, so it must run after the peaks of a pass are fitted; the last
    // parameter is not read.
    for (int p = 0; p < count; ++p)
        peaks[p].energy = ch2ene(peaks[p].pos, calib[2], calib[1], calib[0]);
}

int ZQ_bg_spectrum(float* buffer, int channels, const ZQ_peak* peaks, int count, unsigned)
{
    // Each channel is lowered to the baseline of the first peak whose region holds it; lowering is
    // idempotent, so a peak needs applying only when it takes over from another.
    int applied = -1;
    for (int i = 0; i < channels; ++i) {
        int first = -1;
        for (int p = 0; p < count && first < 0; ++p) {
            if (peaks[p].left <= i && i <= peaks[p].right)
                first = p;
        }
        if (first < 0 || first == applied)
            continue;
        applied = first;
        const ZQ_peak& peak = peaks[first];
        const int from = clamp_channel(peak.left, channels);
        // Here the region's last channel, right, is left out, and both ends are limited to the
        // spectrum.
        const int to = peak.right - 1 < channels - 1 ? peak.right - 1 : channels - 1;
        for (int k = from; k <= to; ++k) {
            const float baseline = peak.bg_a0 + peak.bg_a1 * float(k);
            if (buffer[k] > baseline)
                buffer[k] = baseline;
        }
    }
    // The wide smoothing (p = 25) spreads the clipped baselines, and scaling by 0.9 means the
    // second pass subtracts only 90 % of the estimate.
    ZQ_filter_avg(buffer, channels, 0.0f, BACKGROUND_SMOOTHING, 0);
    for (int i = 0; i < channels; ++i)
        buffer[i] *= 0.9f;
    return 0;
}

bool ZQ_valid_resolution(float resolution)
{
    // A NaN width would send the region walks of a candidate off the buffer. Zero and negative values
    // are searched: the width model squares the resolution, and a zero width is raised to two channels.
    return isfinite(resolution);
}

int ZQ_search_peaks(const int32_t* spectrum, int channels, float width, float resolution, ZQ_peak* peaks,
                    int max_peaks, const float* calib, int, unsigned flags)
{
    // The unsigned comparison also rejects a negative channel count.
    if (unsigned(channels) > unsigned(ZQ_MAX_CHANNELS))
        return -1;
    if (!ZQ_valid_resolution(resolution)) {
        log_write(PP2, "Resolution %f is not a finite number!\n", resolution);
        return -1;
    }
    // The working buffers live on the stack, sized for the largest allowed spectrum.
    float buffer[ZQ_MAX_CHANNELS];
    float guesses[ZQ_MAX_GUESSES];
    int count = 0;
    const int passes = (flags & ZQ_BG_PASS) ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        if (pass == 0) {
            for (int i = 0; i < channels; ++i)
                buffer[i] = float(spectrum[i]);
        } else {
            // buffer still holds the smoothed first-pass spectrum. It is clipped to the baselines
            // of the first-pass peaks, which must be read before count is reset below.
            ZQ_bg_spectrum(buffer, channels, peaks, count, flags);
            for (int i = 0; i < channels; ++i)
                buffer[i] = float(spectrum[i]) - buffer[i];
        }
        ZQ_filter_avg(buffer, channels, 0.0f, SEARCH_SMOOTHING, 0);
        ZQ_filter_gauss(buffer, channels);
        const int candidates =
            guess_peaks(buffer, channels, 0, channels - 1, 0.0f, 0.0f, guesses, ZQ_MAX_GUESSES);
        // Each pass rebuilds the list from scratch, so the returned count is that of the last
        // pass.
        count = 0;
        for (int c = 0; c < candidates; ++c) {
            peak_analysis(buffer, channels, width, resolution, flags, guesses[c], peaks, &count, max_peaks);
            log_write(PP, "\n");
        }
        calc_energies(peaks, count, calib, 0);
    }
    return count;
}

// ---- Fitting and acceptance ----

void calc_fwhm_bound(float, float p, float channel, int channels, unsigned flags, float* b1, float* b2,
                     float* b3, float* b4)
{
    // f is the expected relative width at this channel. Example: f = 5 gives b1 2, b2 3, b3 8 and
    // b4 11, or b3 12 and b4 16.5 below channel 15. Null outputs are skipped.
    const float f = estimate_rel_fwhm(channel, channels, 0.0f, p, flags);
    const float k = channel < 15.0f ? 1.5f : 1.0f;
    if (b1)
        *b1 = 0.4f * f;
    if (b2)
        *b2 = 0.6f * f;
    if (b3)
        *b3 = 1.6f * k * f;
    if (b4)
        *b4 = 2.2f * k * f;
}

int peak_rel_fwhm(ZQ_peak* peak)
{
    // Example: an fwhm of 12 channels at pos 600 gives 2 %.
    peak->rel_fwhm = peak->fwhm * 100.0f / peak->pos;
    return 0;
}

int peak_area(const float* buffer, int channels, float, ZQ_peak* peak)
{
    // Sums the counts and the linear baseline over the region limited to the spectrum. Example:
    // gross 1200 and baseline 900 give roi 1200, bg 900 and area 300. area and roi are raised to
    // at least 1 and bg to at least 0, so the square root in peak_check_params stays positive.
    const int from = peak->left < 0 ? 0 : peak->left;
    const int to = peak->right > channels - 1 ? channels - 1 : peak->right;
    float gross = 0.0f;
    float baseline = 0.0f;
    for (int k = from; k <= to; ++k) {
        gross += buffer[k];
        baseline += peak->bg_a0 + peak->bg_a1 * float(k);
    }
    peak->roi = trunc_int(gross);
    peak->bg = trunc_int(baseline);
    peak->area = trunc_int(gross - baseline);
    if (peak->area <= 0)
        peak->area = 1;
    if (peak->roi <= 0)
        peak->roi = 1;
    if (peak->bg <= 0)
        peak->bg = 0;
    return 0;
}

float min_peak_amplitude(float pos, int channels)
{
    // Thresholds depend on the fraction of the spectrum: with 1024 channels, a peak at 300 needs
    // amplitude 10 and one at 900 needs 1.6; a pos at or beyond the end needs 1.
    const float r = pos / float(channels);
    if (r < 0.33f)
        return 10.0f;
    if (r < 0.66f)
        return 5.0f;
    if (r < 0.83f)
        return 3.0f;
    if (r < 1.0f)
        return 1.6f;
    return 1.0f;
}

int peak_check_params(const ZQ_peak* peak, int channels)
{
    // With the peak_area example, 300 / (5 * sqrt(2100)) = 300 / 229 = 1.31, which passes the
    // limit of 1. The 64-bit sum keeps roi + bg from overflowing int.
    const float area_bg_ratio = float(peak->area) / (5.0f * sqrtf(float(int64_t(peak->roi) + peak->bg)));
    // pp_ratio places pos within the region, 0 at left and 1 at right; the limits 0.1..1.9 allow a
    // centroid beyond the right end but not one in the lowest tenth or below.
    const float pp_ratio = (peak->pos - float(peak->left)) / float(peak->right - peak->left);
    // The edge ratios are the fitted shape's height at the region ends; above 0.55, an end lies
    // closer than about 0.46 W to the centroid.
    const float left_ratio = half_power_shape(float(peak->left), peak->pos, peak->fwhm);
    const float right_ratio = half_power_shape(float(peak->right), peak->pos, peak->fwhm);
    log_write(PP,
              "Peak amplitude:%.2f Peak area:%d, Peak bg:%d, Peak roi:%d, Area/bg ratio:%.3f pp_ratio:%.3f\n",
              peak->amplitude, peak->area, peak->bg, peak->roi, area_bg_ratio, pp_ratio);
    log_write(PP, "Peak left/max ratio:%.3f Peak right/max ratio:%.3f\n", left_ratio, right_ratio);

    const float min_amplitude = min_peak_amplitude(peak->pos, channels);
    if (peak->amplitude < min_amplitude) {
        log_write(PP2, "Peak amplitude too small (%.2f vs. %.2f)!\n", peak->amplitude, min_amplitude);
        return -1;
    }
    // Fit quality is judged only above channel 80, and the right edge only below channel 800.
    if (peak->qfit > 20.0f && peak->pos > 80.0f) {
        log_write(PP2, "Quality of fit too bad(%.2f>20)!\n", peak->qfit);
        return -1;
    }
    if (left_ratio > 0.55f) {
        log_write(PP2, "Peak left/max ration not in range!\n");
        return -1;
    }
    if (peak->pos < 800.0f && right_ratio > 0.55f) {
        log_write(PP2, "Peak right/max ration not in range!\n");
        return -1;
    }
    if (area_bg_ratio < 1.0f) {
        log_write(PP2, "Peak area too small (area_bg_ratio=%.3f)!\n", area_bg_ratio);
        return -1;
    }
    if (pp_ratio < 0.1f || pp_ratio > 1.9f) {
        log_write(PP2, "Peak pos ratio not in range(pp_ratio=%.3f)!\n", pp_ratio);
        return -1;
    }
    return 0;
}

int test_fitted_peak(const float* buffer, int channels, int start, int end, float x0, float A, float W,
                     float a0, float a1)
{
    // Draws a chord between the buffer values at start and end and sums how far the fitted
    // Gaussian plus baseline rises above it (sum1), relative to the Gaussian alone (sum2). A ratio
    // below 0.1 rejects the fit with 0. end itself is not summed, and end <= start gives ratio 0
    // and rejection.
    start = clamp_channel(start, channels);
    end = clamp_channel(end, channels);
    float sum1 = 0.0f;
    float sum2 = 0.0f;
    if (end > start) {
        const float slope = (buffer[end] - buffer[start]) / float(end - start);
        for (int k = start; k < end; ++k) {
            const float g = A * half_power_shape(float(k), x0, W);
            const float above = g + a1 * float(k) + a0 - (buffer[start] + slope * float(k - start));
            if (above > 0.0f)
                sum1 += above;
            sum2 += g;
        }
    }
    const float ratio = sum2 > 0.0f ? sum1 / sum2 : 0.0f;
    log_write(PP, "Sum1:%.1f Sum2:%.1f (ratio=%.3f)\n", sum1, sum2, ratio);
    if (ratio < 0.1f) {
        log_write(PP2, "Sum1/Sum2 ratio out of limit!\n");
        return 0;
    }
    return 1;
}

int ZQ_matinv(float* matrix, float* vector, int n)
{
    // Gauss-Jordan elimination with full pivoting: on return 0, vector holds the solution x of
    // matrix x = vector, and matrix is overwritten. Returns -2 for an n outside 1..ZQ_MATINV_MAX,
    // or when no remaining pivot reaches 1e-30.
    if (n < 1 || n > ZQ_MATINV_MAX)
        return -2;
    bool used[ZQ_MATINV_MAX] = {};
    for (int round = 0; round < n; ++round) {
        float largest = 0.0f;
        int row = 0;
        int col = 0;
        for (int r = 0; r < n; ++r) {
            if (used[r])
                continue;
            for (int c = 0; c < n; ++c) {
                if (!used[c] && fabsf(matrix[r * n + c]) > largest) {
                    largest = fabsf(matrix[r * n + c]);
                    row = r;
                    col = c;
                }
            }
        }
        if (largest < 1e-30f)
            return -2;
        // The pivot row is moved to position col. used marks positions that already hold a
        // finished pivot row, and the search skips them both as rows and as columns.
        used[col] = true;
        if (row != col) {
            for (int c = 0; c < n; ++c) {
                const float t = matrix[row * n + c];
                matrix[row * n + c] = matrix[col * n + c];
                matrix[col * n + c] = t;
            }
            const float t = vector[row];
            vector[row] = vector[col];
            vector[col] = t;
        }
        float* pivot_row = matrix + col * n;
        const float pivot = pivot_row[col];
        // Setting the pivot cell to 1 before dividing leaves 1/pivot in that cell.
        pivot_row[col] = 1.0f;
        for (int c = 0; c < n; ++c)
            pivot_row[c] /= pivot;
        vector[col] /= pivot;
        for (int r = 0; r < n; ++r) {
            if (r == col)
                continue;
            float* other = matrix + r * n;
            const float factor = other[col];
            other[col] = 0.0f;
            for (int c = 0; c < n; ++c)
                other[c] -= pivot_row[c] * factor;
            vector[r] -= vector[col] * factor;
        }
    }
    return 0;
}

int ZQ_gauss(const float* buffer, int channels, ZQ_peak* peak)
{
    // Refines the estimate by fitting a Gaussian on a linear baseline over left..right; five
    // points are the minimum. On any failure peak is left as it was. On success the region, area
    // and relative width fields are untouched, and qfit receives the fit quality.
    fit_window window;
    collect_window(buffer, channels, peak->left, peak->right, &window);
    if (window.n < 5) {
        log_write(PP2, "Peak too narrow for gaussian fitting!\n");
        return -1;
    }
    float params[SINGLE_PARAMS] = {peak->amplitude, peak->fwhm, peak->pos, peak->bg_a0, peak->bg_a1};
    float q = 0.0f;
    // Full steps, up to 10 diverging iterations, with divergence logged.
    const int fitted = iterate_fit<SINGLE_PARAMS, single_model>(window, params, 1.0f, 10, true, &q);
    if (fitted != 0)
        return fitted;
    const float A = params[0], W = params[1], x0 = params[2], a0 = params[3], a1 = params[4];
    if (!test_fitted_peak(buffer, channels, peak->left, peak->right, x0, A, W, a0, a1))
        return -1;
    if (x0 < 0.0f || x0 >= float(channels))
        return -1;
    peak->amplitude = A;
    peak->fwhm = W;
    peak->pos = x0;
    peak->bg_a0 = a0;
    peak->bg_a1 = a1;
    peak->qfit = q;
    return 0;
}

int ZQ_gauss2(const float* buffer, int channels, unsigned, float x1, float x2, float A, float W, float a0,
              float a1, float, float, float, float, ZQ_peak* out1, ZQ_peak* out2, float* q)
{
    // Fits two Gaussians of one width on a shared baseline; the flag and the unnamed arguments are
    // not read. Returns -3 for a bad width, two zero start heights or a negative amplitude, and -2
    // or -1 from the fit or the acceptance tests.
    if (!(W > 0.0f) || channels < 1)
        return -3;
    const float v1 = buffer[clamp_channel(trunc_int(x1), channels)];
    const float v2 = buffer[clamp_channel(trunc_int(x2), channels)];
    if (v1 == 0.0f && v2 == 0.0f)
        return -3;
    // The start amplitude A is split by the heights at the two positions: A = 100 with heights 30
    // and 10 starts the fit at 75 and 25.
    const float s = v1 + v2;
    float params[DOUBLE_PARAMS] = {v1 * A / s, W, x1, a0, a1, v2 * A / s, x2};

    fit_window window;
    collect_window(buffer, channels, trunc_int((x1 < x2 ? x1 : x2) - W), trunc_int((x1 > x2 ? x1 : x2) + W),
                   &window);
    // The window must hold at least 16 points.
    if (window.n <= 15)
        return -1;
    float quality = 0.0f;
    // Half steps, a tolerance of 3 diverging iterations and no divergence log.
    const int fitted = iterate_fit<DOUBLE_PARAMS, double_model>(window, params, 0.5f, 3, false, &quality);
    if (fitted != 0)
        return fitted;
    const float A1 = params[0], W2 = params[1], X1 = params[2], b0 = params[3], b1 = params[4];
    const float A2 = params[5], X2 = params[6];
    if (!component_passes(buffer, channels, X1, A1, W2, b0, b1) ||
        !component_passes(buffer, channels, X2, A2, W2, b0, b1))
        return -1;
    if (!(X1 >= 0.0f && X1 < float(channels) && X2 >= 0.0f && X2 < float(channels)))
        return -1;
    // The components are written before the amplitude check, so a -3 for a negative amplitude
    // still leaves out1 and out2 changed; q is written only on success.
    set_component(out1, A1, W2, X1, b0, b1);
    set_component(out2, A2, W2, X2, b0, b1);
    if (A1 < 0.0f || A2 < 0.0f)
        return -3;
    if (q)
        *q = quality;
    return 0;
}

int decode_dublet(const float* buffer, ZQ_peak* wide, int channels, float width, float p, unsigned flags,
                  ZQ_peak* peaks, int* count, int max_peaks, int from, int to, float best_q)
{
    // Tries every second position t in from..to-1 within the spectrum and keeps the one whose
    // accepted fit has the lowest quality below best_q. Returns 1 after storing the components, or
    // 0 when no trial succeeded.
    ZQ_peak c1 = {};
    ZQ_peak c2 = {};
    int best = -1;
    // Second positions outside the spectrum are skipped.
    for (int t = (from < 0 ? 0 : from); t < to && t < channels; ++t) {
        log_write(PP, "Testing second peak on %d...\n", t);
        float q = 0.0f;
        if (doublet_trial(buffer, wide, channels, width, p, flags, t, from, to, &c1, &c2, &q) && q < best_q) {
            best_q = q;
            best = t;
        }
    }
    if (best < 0)
        return 0;

    // c1 and c2 hold the last trial rather than the best one, so the best position is fitted again
    // with the same inputs.
    float q = 0.0f;
    ZQ_gauss2(buffer, channels, flags, wide->pos, float(best), wide->amplitude, wide->fwhm, wide->bg_a0,
              wide->bg_a1, float(wide->left), float(wide->right), width, p, &c1, &c2, &q);
    ZQ_peak* components[2] = {&c1, &c2};
    for (ZQ_peak* c : components) {
        peak_rel_fwhm(c);
        peak_area(buffer, channels, width, c);
    }
    log_write(PP3, "Dublet decoded:pp1=%.1f(fwhm=%.2f), pp2=%.1f(fwhm=%.2f), QFit:%f\n", c1.pos, c1.fwhm,
              c2.pos, c2.fwhm, q);
    // add_peak may still refuse any of these peaks as duplicates; the result is 1 regardless.
    add_peak(peaks, count, max_peaks, 0.0f, 0.0f, &c1);
    add_peak(peaks, count, max_peaks, 0.0f, 0.0f, &c2);
    if (flags & ZQ_KEEP_DUBLET) {
        // The wide peak's dublet value of 1 becomes 1 | 4 = 5, and it is kept in the list
        // alongside its parts.
        wide->dublet |= 4;
        add_peak(peaks, count, max_peaks, 0.0f, 0.0f, wide);
    }
    return 1;
}

int estimate_peak_params(const float* buffer, int channels, float candidate, float, float p, unsigned flags,
                         float, ZQ_peak* peak)
{
    if (channels < 2)
        return -1;
    // Expected FWHM in channels, at least 2. Example: p = 8, 1024 channels and candidate 512 give
    // 6.15 % of 512 = 31.5 channels, so idel = 9, and with reach 1.2 the search spans 474..550.
    float w = estimate_rel_fwhm(candidate, channels, 0.0f, p, flags) / 100.0f * candidate;
    if (w < 2.0f)
        w = 2.0f;
    const int g = clamp_channel(trunc_int(candidate), channels);
    const int h = trunc_int(buffer[g]);
    const int idel = trunc_int(roundf(w * 0.3f));
    log_write(PP, "width:%f idel:%d\n", w, idel);

    // At channel 29 and below, the search reaches twice the width.
    const float reach = g > 29 ? 1.2f : 2.0f;
    const int lo = clamp_channel(trunc_int(roundf(float(g) - reach * w)), channels);
    const int hi = clamp_channel(trunc_int(roundf(float(g) + reach * w)), channels);
    int left = lo;
    // Walking outward from idel channels beyond the top, the edge stops just inside the first
    // channel that is not lower than its inner neighbour, a valley. With a top of 10 counts or
    // less nothing stops the walk, and the edge lands one channel inside the search limit, or at
    // the limit when the walk is empty.
    for (int i = g - idel - 1; i >= lo; --i) {
        left = i + 1;
        if (h > 10 && buffer[i] >= buffer[i + 1])
            break;
    }
    int right = hi;
    for (int j = g + idel + 1; j <= hi; ++j) {
        right = j - 1;
        if (h > 10 && buffer[j] >= buffer[j - 1])
            break;
    }
    // A region of one channel, or an inverted one, is rejected.
    if (right <= left)
        return -1;

    // The baseline is the chord through the values at the region ends, and amplitude is the top's
    // height above it.
    const int vl = trunc_int(buffer[left]);
    const int vr = trunc_int(buffer[right]);
    const float slope = float(vr - vl) / float(right - left);
    const float intercept = float(vl) - slope * float(left);
    const float amplitude = buffer[g] - intercept - slope * float(g);
    auto half_level = [&](int k) { return intercept + slope * float(k) + amplitude / 2.0f; };

    // Walking down from the top, e becomes the last channel before the first one below the half
    // level. It is kept at least 1 so that e - 1 can be read.
    int e = 0;
    float fe = 0.0f;
    for (int k = g - 1; k >= left; --k) {
        if (half_level(k) > buffer[k]) {
            e = k + 1;
            fe = buffer[e];
            break;
        }
    }
    if (e < 1)
        e = 1;
    int gr = 0;
    float fg = 0.0f;
    for (int k = g + 1; k <= right; ++k) {
        if (half_level(k) > buffer[k]) {
            gr = k - 1;
            fg = buffer[gr];
            break;
        }
    }
    // gr is limited to channels - 2 so that gr + 1 can be read.
    if (gr > channels - 2)
        gr = channels - 2;
    // Linear interpolation: each denominator is the drop, over one channel outward, of the height
    // above the half level (the half level itself moves by slope per channel). This gives the
    // fraction of a channel beyond e or gr where the half level is crossed. Example: e = 500, gr =
    // 524, fl = 0.4 and fr = 0.6 give an fwhm of 25.
    const float fl = crossing_fraction(fe - half_level(e), fe - buffer[e - 1] - slope);
    const float fr = crossing_fraction(fg - half_level(gr), fg - buffer[gr + 1] + slope);

    peak->fwhm = float(gr - e) + fl + fr;
    // pos stays the integer candidate channel; the fit refines it.
    peak->pos = float(g);
    peak->amplitude = amplitude;
    peak->bg_a0 = intercept;
    peak->bg_a1 = slope;
    peak->left = left;
    peak->right = right;
    log_write(PP, "center:%.1f ampl:%f left:%d right:%d\n", peak->pos, amplitude, left, right);
    return 0;
}

int peak_analysis(const float* buffer, int channels, float width, float p, unsigned flags, float candidate,
                  ZQ_peak* peaks, int* count, int max_peaks)
{
    // Returns -1 when estimation fails, -2 when fitting fails, -5 for a position beyond channels -
    // 1 or failed checks, and -4 for a width outside every band; otherwise 0, even when add_peak
    // refuses the peak.
    log_write(PP, "Testing possible peak on %f...\n", candidate);
    ZQ_peak peak = {};
    if (estimate_peak_params(buffer, channels, candidate, width, p, flags, 0.0f, &peak) != 0) {
        log_write(PP2, "Too narrow or too small,rejecting!\n");
        return -1;
    }
    if (ZQ_gauss(buffer, channels, &peak) != 0) {
        log_write(PP2, "Gaussian fitting failed!\n");
        return -2;
    }
    if (peak.pos < 0.0f || peak.pos > float(channels - 1)) {
        log_write(PP2, "Invalid peak position!\n");
        return -5;
    }
    log_write(PP, "Peak pos:%.1f left:%d right:%d bg_a0:%f bg_a1:%f QFit:%f\n", peak.pos, peak.left,
              peak.right, peak.bg_a0, peak.bg_a1, peak.qfit);

    peak_area(buffer, channels, width, &peak);
    peak_rel_fwhm(&peak);
    float b1, b2, b3, b4;
    calc_fwhm_bound(width, p, peak.pos, channels, flags, &b1, &b2, &b3, &b4);
    log_write(PP, "Fwhm:%.1fch RelFwhm:%.2f%% [%d %d]\n", peak.fwhm, peak.rel_fwhm, peak.left, peak.right);

    // Without ZQ_CHECK_FWHM every peak is treated as a singlet and its width is not judged.
    peak_class kind = SINGLET;
    if (flags & ZQ_CHECK_FWHM) {
        kind = classify_width(peak.rel_fwhm, b1, b2, b3, b4);
        if (kind == OUT_OF_BOUNDS)
            return -4;
        if (kind == LARGE_DUBLET)
            peak.dublet = 1;
        else if (kind == NARROW_DUBLET)
            peak.dublet = 2;
    }
    // A doublet is checked as one wide peak before it is split or stored.
    if (peak_check_params(&peak, channels) != 0)
        return -5;

    switch (kind) {
    case SINGLET:
        if (add_peak(peaks, count, max_peaks, 0.0f, 0.0f, &peak) == 0)
            log_write(PP3, "Accepted as singlet.\n");
        break;
    case LARGE_DUBLET:
        store_large_dublet(buffer, &peak, channels, width, p, flags, peaks, count, max_peaks);
        break;
    case NARROW_DUBLET:
        log_write(PP3, "Accepted as narrow dublet.\n");
        add_peak(peaks, count, max_peaks, 0.0f, 0.0f, &peak);
        break;
    case OUT_OF_BOUNDS:
        break;
    }
    return 0;
}

} // namespace zq
