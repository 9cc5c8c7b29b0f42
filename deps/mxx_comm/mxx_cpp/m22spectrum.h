#ifndef MXX_CPP_M22SPECTRUM_H
#define MXX_CPP_M22SPECTRUM_H

#include "spectrum.h"

// An MCA spectrum of the M22 family with the two totals and the ADC number of its frame.
class M22Spectrum : public Spectrum
{
    Q_OBJECT
    Q_PROPERTY(uint total1 READ total1 WRITE setTotal1)
    Q_PROPERTY(uint total2 READ total2 WRITE setTotal2)
    Q_PROPERTY(uint adc_num READ adcNum WRITE setAdcNum)
public:
    M22Spectrum(const DataType& data, uint liveTime, uint clockTime, uint totalCount, uint sequenceNumber,
                uint total1, uint total2, uint adcNum);

    // Adds the counts and times; the three counters are taken over from a spectrum that has them.
    Spectrum& operator+=(const Spectrum& other) override;

    uint total1() const { return m_total1; }
    void setTotal1(uint value) { m_total1 = value; }
    uint total2() const { return m_total2; }
    void setTotal2(uint value) { m_total2 = value; }
    uint adcNum() const { return m_adcNum; }
    void setAdcNum(uint value) { m_adcNum = value; }

private:
    uint m_total1;
    uint m_total2;
    uint m_adcNum;
};

#endif
