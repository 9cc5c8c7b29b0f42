#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// The density-correction table (corr.txt): one entry per line, a sample density and the factor for
// Cs-134 and Cs-137, separated by one blank. Reading ends at the first empty line; a line that is not
// two finite numbers is skipped; CR LF line ends are accepted.
class DensityCorrection
{
public:
    // Replaces the table by the file's entries; false (and an empty table) when it cannot be opened.
    bool load(const QString& path);
    void parse(const QByteArray& text);

    // The factor of the first entry for the density, else of the first entry for the density rounded
    // to one decimal (halves away from zero); nothing when neither is in the table.
    std::optional<float> factorFor(float density) const;

    const QVector<float>& densities() const { return m_densities; }
    const QVector<float>& factors() const { return m_factors; }

private:
    std::optional<float> exactFactor(float density) const;

    QVector<float> m_densities;
    QVector<float> m_factors;
};
