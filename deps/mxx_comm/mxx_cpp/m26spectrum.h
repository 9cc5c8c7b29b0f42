#ifndef MXX_CPP_M26SPECTRUM_H
#define MXX_CPP_M26SPECTRUM_H

#include "spectrum.h"

#include <QString>

// A spectrum of family 9 with its pile-up count and its kind ("Second" or "Stabilization").
class M26Spectrum : public Spectrum
{
    Q_OBJECT
    Q_PROPERTY(uint pileup READ pileup WRITE setPileup)
    Q_PROPERTY(QString type READ type WRITE setType)
public:
    M26Spectrum(const DataType& data, uint liveTime, uint clockTime, uint totalCount, uint sequenceNumber,
                float fwhmCs137, uint pileup, const QString& type);

    uint pileup() const { return m_pileup; }
    void setPileup(uint value) { m_pileup = value; }
    QString type() const { return m_type; }
    void setType(const QString& value) { m_type = value; }

    // Sums the counts and times; adds the other's pile-up and takes "Stabilization" over "Second".
    M26Spectrum& operator+=(const Spectrum& other) override;

private:
    uint m_pileup;
    QString m_type;
};

#endif
