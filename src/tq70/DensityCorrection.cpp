/*
 * Reads the density table into two parallel vectors, one density and one factor per accepted line.
 * A factor is looked up by exact float match, with a fallback on the density rounded to one
 * decimal.
 */
#include "DensityCorrection.h"

#include <QFile>

#include <cmath>

namespace {

// A field that does not parse in full, or that parses to infinity or NaN, gives nothing, and its
// line is skipped.
std::optional<float> finiteNumber(const QByteArray& field)
{
    bool ok = false;
    const float value = field.toFloat(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

bool DensityCorrection::load(const QString& path)
{
    m_densities.clear();
    m_factors.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    parse(file.readAll());
    return true;
}

void DensityCorrection::parse(const QByteArray& text)
{
    m_densities.clear();
    m_factors.clear();
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        // Fields are split on single blanks, so "1.2  0.9" with two blanks, or a trailing blank,
        // gives three fields and the line is skipped.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        const std::optional<float> density = finiteNumber(fields.at(0));
        const std::optional<float> factor = finiteNumber(fields.at(1));
        if (!density || !factor)
            continue;
        m_densities << *density;
        m_factors << *factor;
    }
}

std::optional<float> DensityCorrection::exactFactor(float density) const
{
    // indexOf compares floats exactly, so the first equal density wins over any later duplicate.
    const int index = int(m_densities.indexOf(density));
    return index >= 0 ? std::optional<float>(m_factors.at(index)) : std::nullopt;
}

std::optional<float> DensityCorrection::factorFor(float density) const
{
    if (const std::optional<float> exact = exactFactor(density))
        return exact;
    // For 1.26, 12.6 rounds to 13 and 1.3 is searched; the float cast makes it equal a parsed
    // "1.3".
    return exactFactor(float(std::round(double(density) * 10) / 10));
}
