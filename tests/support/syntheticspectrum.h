#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace analysistest {

// A noise-free gamma spectrum: Gaussian lines, as wide as the peak search's width model expects for
// the resolution parameter (or of a given width), on a falling continuum above a floor.
class SyntheticSpectrum
{
public:
    explicit SyntheticSpectrum(double resolution, int channels = 1024, double continuum = 300, double falloff = 200,
                               double floor = 10)
        : m_values(channels), m_resolution(resolution)
    {
        for (int i = 0; i < channels; ++i)
            m_values[i] = continuum * std::exp(-i / falloff) + floor;
    }

    // Expected full width at half maximum, in channels, at a channel.
    double fwhm(double channel) const
    {
        const double scaled = channel * 1024.0 / m_values.size();
        return m_resolution * m_resolution * std::pow(scaled, -0.3754) / 100 * channel;
    }

    // Adds a line of `area` counts centred on `channel`.
    SyntheticSpectrum& line(double channel, double area, double widthFactor = 1)
    {
        const double sigma = fwhm(channel) * widthFactor / 2.3548200;
        for (size_t i = 0; i < m_values.size(); ++i) {
            const double u = (double(i) - channel) / sigma;
            m_values[i] += area / (sigma * 2.5066283) * std::exp(-0.5 * u * u);
        }
        return *this;
    }

    // Adds a Gaussian of `height` counts at its centre `channel` and the given FWHM in channels.
    SyntheticSpectrum& gaussian(double channel, double height, double fwhm)
    {
        for (size_t i = 0; i < m_values.size(); ++i) {
            const double u = (double(i) - channel) / fwhm;
            m_values[i] += height * std::exp(-4.0 * std::log(2.0) * u * u);
        }
        return *this;
    }

    std::vector<int32_t> counts() const
    {
        std::vector<int32_t> rounded(m_values.size());
        for (size_t i = 0; i < m_values.size(); ++i)
            rounded[i] = int32_t(std::lround(m_values[i]));
        return rounded;
    }

private:
    std::vector<double> m_values;
    double m_resolution;
};

} // namespace analysistest
