/*
 * Implements copying, accumulation and the lazily summed counts of a spectrum. Assignment copies
 * every field except the sum cache, which it resets. The += operator adds times, totals and
 * counts, resampling the other spectrum's channels when the lengths differ. Each change to the
 * counts calls invalidateSum so the next sum() recounts. At load time the shared-pointer type is
 * registered with Qt so queued signals can carry it.
 */
#include "spectrum.h"

#include <algorithm>
#include <cfloat>
#include <climits>

namespace {

void registerSpectrumMetaType()
{
    qRegisterMetaType<std::shared_ptr<Spectrum>>("std::shared_ptr<Spectrum>");
}

// Counts are added in 64 bits and narrowed back through this, so they never wrap; for example
// INT_MAX plus 1 stays INT_MAX.
qint64 saturateToInt(qint64 value)
{
    return std::clamp<qint64>(value, INT_MIN, INT_MAX);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerSpectrumMetaType)

float deadTime(uint liveTime, uint clockTime)
{
    const float live = float(liveTime);
    // Clamping the clock to FLT_EPSILON keeps a zero clock from dividing by zero; live 500 and
    // clock 1000 give 50 percent.
    const float clock = std::max(float(clockTime), FLT_EPSILON);
    return (1.0f - live / clock) * 100.0f;
}

Spectrum::Spectrum(const DataType& data, uint liveTime, uint clockTime, uint totalCount, uint sequenceNumber,
                   float fwhmCs137)
    : m_liveTime(liveTime)
    , m_clockTime(clockTime)
    , m_totalCount(totalCount)
    , m_sequenceNumber(sequenceNumber)
    , m_fwhmCs137(fwhmCs137)
    , m_data(data)
    , m_channels(int(data.size()))
{
}

Spectrum::Spectrum(uint size)
    : m_sumCache(0)
    , m_data(int(size), 0)
    , m_channels(1024)
{
}

// QObject cannot be copied, so the base is default-constructed and every field comes from the
// assignment operator.
Spectrum::Spectrum(const Spectrum& other)
    : QObject()
{
    *this = other;
}

Spectrum& Spectrum::operator=(const Spectrum& other)
{
    if (this == &other)
        return *this;
    m_liveTime = other.m_liveTime;
    m_clockTime = other.m_clockTime;
    m_totalCount = other.m_totalCount;
    m_sequenceNumber = other.m_sequenceNumber;
    m_fwhmCs137 = other.m_fwhmCs137;
    invalidateSum();
    m_data = other.m_data;
    m_type = other.m_type;
    m_accTotalCount = other.m_accTotalCount;
    m_neutronsTotal = other.m_neutronsTotal;
    m_geigerTotal = other.m_geigerTotal;
    m_dose = other.m_dose;
    m_doseRateSum = other.m_doseRateSum;
    m_channels = other.m_channels;
    m_csCalibStatus = other.m_csCalibStatus;
    m_csCalibResult = other.m_csCalibResult;
    m_actSample = other.m_actSample;
    m_totalSample = other.m_totalSample;
    m_finished = other.m_finished;
    return *this;
}

// Adds the counts of other; when the channel counts differ, channel i takes other's channel i * ratio.
// Counts saturate at the int range instead of wrapping.
Spectrum& Spectrum::operator+=(const Spectrum& other)
{
    m_liveTime += other.m_liveTime;
    m_clockTime += other.m_clockTime;
    m_totalCount += other.m_totalCount;
    // The sum takes the all-ones sequence number, the same value clear() sets.
    m_sequenceNumber = 0xFFFFFFFFu;
    invalidateSum();

    const int size = m_data.size();
    const int otherSize = other.m_data.size();
    // An empty side leaves the counts unchanged, though the times and totals above have already
    // been added.
    if (size == 0 || otherSize == 0)
        return *this;

    const int* source = other.m_data.constData();
    int* target = m_data.data();
    if (size == otherSize) {
        for (int i = 0; i < size; ++i)
            target[i] = int(saturateToInt(qint64(target[i]) + source[i]));
        return *this;
    }
    // Example: with 1024 channels here and 4096 in other, the ratio is 4, so channel 10 takes
    // other's channel 40; the min keeps float rounding from indexing past the end.
    const float ratio = float(otherSize) / float(size);
    for (int i = 0; i < size; ++i) {
        const int j = std::min(int(double(i) * double(ratio)), otherSize - 1);
        target[i] = int(saturateToInt(qint64(target[i]) + source[j]));
    }
    return *this;
}

void Spectrum::setData(const DataType& data)
{
    m_data = data;
    invalidateSum();
}

int Spectrum::sum() const
{
    qint64 cached = m_sumCache.load(std::memory_order_relaxed);
    if (cached == SumNotComputed) {
        qint64 total = 0;
        for (int count : m_data)
            total += count;
        cached = saturateToInt(total);
        m_sumCache.store(cached, std::memory_order_relaxed);
    }
    return int(cached);
}

float Spectrum::deadTime() const
{
    return ::deadTime(m_liveTime, m_clockTime);
}

void Spectrum::clear()
{
    m_liveTime = 0;
    m_clockTime = 0;
    m_totalCount = 0;
    m_sequenceNumber = 0xFFFFFFFFu;
    m_fwhmCs137 = 0;
    // Zeroing the counts makes 0 the correct sum, so the cache is set rather than invalidated;
    // accTotalCount, channels, actSample and totalSample keep their values.
    m_sumCache.store(0, std::memory_order_relaxed);
    m_data.fill(0);
    m_type = 0xFFFFFFFFu;
    m_dose = 0;
    m_neutronsTotal = 0;
    m_geigerTotal = 0;
    m_doseRateSum = 0;
    m_csCalibStatus = 0;
    m_csCalibResult = 0;
    m_finished = 0;
}
