// Synthetic gamma spectra for the peak search: Gaussian peaks whose width follows the search's width
// model at resolution 8 (FWHM 0.64 ch^0.6246 channels), on a falling exponential background.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "syntheticspectrum.h"

namespace synth {

struct Line
{
    double pos;    // centroid, channels
    double height; // counts per channel at the centroid
    double fwhm;   // channels; 0 takes the width model's value at pos
};

inline double modelFwhm(double pos)
{
    return 0.64 * std::pow(pos, 0.6246);
}

inline double fwhmOf(const Line& line)
{
    return line.fwhm > 0.0 ? line.fwhm : modelFwhm(line.pos);
}

// Net area of a Gaussian of this height and FWHM.
inline double area(const Line& line)
{
    return line.height * fwhmOf(line) * std::sqrt(M_PI / (4.0 * std::log(2.0)));
}

struct Background
{
    double amplitude; // counts per channel at channel 0 above the floor
    double decay;     // channels per e-fold
    double floor;
};

inline std::vector<int32_t> spectrum(std::initializer_list<Line> lines, Background bg, int channels = 1024)
{
    // Every line has its width given, so the generator's own width model (resolution 8) is not used.
    analysistest::SyntheticSpectrum s(8.0, channels, bg.amplitude, bg.decay, bg.floor);
    for (const Line& line : lines)
        s.gaussian(line.pos, line.height, fwhmOf(line));
    return s.counts();
}

// The five lines of the end-to-end spectra, lowest first.
inline std::vector<Line> fiveLines(double scale)
{
    return {{60, 800 * scale, 0},
            {150, 500 * scale, 0},
            {300, 300 * scale, 0},
            {500, 150 * scale, 0},
            {800, 80 * scale, 0}};
}

inline Background fallingBackground(double scale)
{
    return {2000 * scale, 150, 20 * scale};
}

inline std::vector<int32_t> fivePeakSpectrum()
{
    const auto lines = fiveLines(1.0);
    return spectrum({lines[0], lines[1], lines[2], lines[3], lines[4]}, fallingBackground(1.0));
}

// The five-line spectrum with counting noise: each channel a Poisson draw around its noise-free count,
// from a fixed seed, so that every run sees the same spectrum.
inline std::vector<int32_t> noisyFivePeakSpectrum(unsigned seed = 1024)
{
    std::mt19937 rng(seed);
    std::vector<int32_t> counts = fivePeakSpectrum();
    for (int32_t& c : counts)
        c = std::poisson_distribution<int32_t>(c)(rng);
    return counts;
}

// Channels whose count rises from the channel below and does not fall to the channel above.
inline int rawLocalMaxima(const std::vector<int32_t>& counts)
{
    int maxima = 0;
    for (size_t i = 1; i + 1 < counts.size(); ++i)
        maxima += counts[i - 1] < counts[i] && counts[i] >= counts[i + 1];
    return maxima;
}

// Two equal lines of the model's width at pos and pos + separation x FWHM.
inline std::vector<Line> pair(double pos, double separation, double height)
{
    const double w = modelFwhm(pos);
    return {{pos, height, w}, {pos + separation * w, height, w}};
}

inline Background doubletBackground()
{
    return {20000, 150, 200};
}

// Three large doublets that the search decodes: pairs at 100, 200 and 500 channels.
inline std::vector<int32_t> threeDoubletSpectrum()
{
    const auto a = pair(100, 0.9, 3000), b = pair(200, 0.7, 3000), c = pair(500, 0.8, 3000);
    return spectrum({a[0], a[1], b[0], b[1], c[0], c[1]}, doubletBackground());
}

// Counts of a text file with one count per line; lines starting with '#' are comments.
inline std::vector<int32_t> readCounts(const std::string& path)
{
    std::vector<int32_t> counts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#')
            counts.push_back(int32_t(std::stol(line)));
    }
    return counts;
}

} // namespace synth
