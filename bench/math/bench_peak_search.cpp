// Peak search over 1024-channel synthetic spectra: five lines on a falling background (with and without
// the background pass, and with counting noise) and three large doublets (with and without decoding).
// No log level or redirect is registered while the searches are timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "logging.h"
#include "synthetic_spectrum.h"
#include "zq_subr.h"

namespace {

const float NOMINAL[3] = {0, 3, 0};
constexpr unsigned CHECKED = zq::ZQ_CHECK_FWHM | zq::ZQ_DECODE_DUBLET;

int decodedDoublets;

int countDecoded(const char*, int, const char* text)
{
    decodedDoublets += std::strncmp(text, "Dublet decoded:", 15) == 0;
    return 1;
}

int search(const std::vector<int32_t>& spectrum, unsigned flags, ZQ_peak* peaks)
{
    return zq::ZQ_search_peaks(spectrum.data(), int(spectrum.size()), 220, 8.0f, peaks, 50, NOMINAL, 0,
                               flags);
}

void runSearch(benchmark::State& state, const std::vector<int32_t>& spectrum, unsigned flags,
               int expectedPeaks, int expectedDoublets)
{
    ZQ_peak peaks[50];
    decodedDoublets = 0;
    log_redirect(countDecoded);
    const int found = search(spectrum, flags, peaks);
    log_redirect(nullptr);
    if (found != expectedPeaks || decodedDoublets != expectedDoublets) {
        state.SkipWithError("unexpected search result");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(search(spectrum, flags, peaks));
        benchmark::ClobberMemory();
    }
    if (expectedDoublets > 0) {
        state.counters["per_doublet"] = benchmark::Counter(
            expectedDoublets, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

void BM_SearchFiveLines(benchmark::State& state)
{
    runSearch(state, synth::fivePeakSpectrum(), CHECKED, 5, 0);
}

void BM_SearchFiveLinesBackgroundPass(benchmark::State& state)
{
    runSearch(state, synth::fivePeakSpectrum(), CHECKED | zq::ZQ_BG_PASS, 5, 0);
}

// Counting noise makes a few hundred raw local maxima; some fifty survive the smoothing as candidates
// (five without noise), and most of them are fitted and rejected with their log lines.
void BM_SearchNoisyFiveLines(benchmark::State& state)
{
    const std::vector<int32_t> spectrum = synth::noisyFivePeakSpectrum();
    if (synth::rawLocalMaxima(spectrum) < 200) {
        state.SkipWithError("too little noise");
        return;
    }
    runSearch(state, spectrum, CHECKED, 5, 0);
}

void BM_SearchThreeLargeDoublets(benchmark::State& state)
{
    runSearch(state, synth::threeDoubletSpectrum(), CHECKED, 6, 3);
}

// The same spectrum with the doublets kept whole: the difference is the decoding.
void BM_SearchThreeLargeDoubletsUndecoded(benchmark::State& state)
{
    runSearch(state, synth::threeDoubletSpectrum(), zq::ZQ_CHECK_FWHM, 3, 0);
}

} // namespace

BENCHMARK(BM_SearchFiveLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchFiveLinesBackgroundPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchNoisyFiveLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchThreeLargeDoublets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchThreeLargeDoubletsUndecoded)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
