/*
 * Builds a Spectrum that also carries the M22 frame's two totals and ADC number, exposed as Qt
 * properties.
 */
#include "m22spectrum.h"

#include <QVariant>

M22Spectrum::M22Spectrum(const DataType& data, uint liveTime, uint clockTime, uint totalCount,
                         uint sequenceNumber, uint total1, uint total2, uint adcNum)
    : Spectrum(data, liveTime, clockTime, totalCount, sequenceNumber, 0.0f), m_total1(total1),
      m_total2(total2), m_adcNum(adcNum)
{
}

Spectrum& M22Spectrum::operator+=(const Spectrum& other)
{
    Spectrum::operator+=(other);
    // The names match the Q_PROPERTY names; a spectrum lacking them returns invalid values, and
    // the current counters are kept.
    for (const char* name : {"total1", "total2", "adc_num"}) {
        const QVariant value = other.property(name);
        if (value.isValid())
            setProperty(name, value);
    }
    return *this;
}
