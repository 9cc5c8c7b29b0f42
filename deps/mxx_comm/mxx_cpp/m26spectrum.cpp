/*
 * Family 9 spectra that carry a pile-up count and a kind besides the base spectrum's values,
 * merged through the base operator.
 */
#include "m26spectrum.h"

#include <QVariant>

namespace {

const QString Second = QStringLiteral("Second");
const QString Stabilization = QStringLiteral("Stabilization");

} // namespace

M26Spectrum::M26Spectrum(const DataType& data, uint liveTime, uint clockTime, uint totalCount,
                         uint sequenceNumber, float fwhmCs137, uint pileup, const QString& type)
    : Spectrum(data, liveTime, clockTime, totalCount, sequenceNumber, fwhmCs137), m_pileup(pileup),
      m_type(type)
{
}

M26Spectrum& M26Spectrum::operator+=(const Spectrum& other)
{
    Spectrum::operator+=(other);
    // Read through the property system so other may be any Spectrum. One without the property
    // yields an invalid QVariant and leaves the pile-up as it is.
    const QVariant otherPileup = other.property("pileup");
    if (otherPileup.isValid())
        m_pileup += otherPileup.toUInt();
    const QVariant otherType = other.property("type");
    if (otherType.isValid() && otherType.toString() == Stabilization && m_type == Second)
        m_type = Stabilization;
    return *this;
}
