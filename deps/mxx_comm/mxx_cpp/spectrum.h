/*
 * Declares the spectrum value: counts per channel plus measurement times, totals, dose,
 * calibration and sample figures, each with a plain getter and setter. The Qt properties expose a
 * subset of these under snake_case names, and three of them are computed and read-only. The sum of
 * the counts lives in an atomic cache that every change to the counts must reset. The
 * shared-pointer type is declared to Qt for use in signals and variants.
 */
#ifndef MXX_CPP_SPECTRUM_H
#define MXX_CPP_SPECTRUM_H

#include <QObject>
#include <QVector>

#include <atomic>
#include <cstddef>
#include <limits>
#include <memory>

// Dead time in percent of the clock time.
float deadTime(uint liveTime, uint clockTime);

// A gamma spectrum with its measurement times and the figures the device reports alongside it.
class Spectrum : public QObject
{
    Q_OBJECT
public:
    // Counts per channel are int, so sums and additions saturate at the int range rather than
    // wrap.
    typedef QVector<int> DataType;

    // The property names differ from the getter and setter names, so code that uses properties
    // sees only these names.
    Q_PROPERTY(uint clock_time READ clockTime WRITE setClockTime)
    Q_PROPERTY(DataType data READ data WRITE setData)
    Q_PROPERTY(uint live_time READ liveTime WRITE setLiveTime)
    Q_PROPERTY(uint sequence_num READ sequenceNumber WRITE setSequenceNumber)
    Q_PROPERTY(uint total_count READ totalCount WRITE setTotalCount)
    Q_PROPERTY(float fwhm_cs137 READ fwhmCs137 WRITE setFwhmCs137)
    Q_PROPERTY(float dead_time READ deadTime)
    Q_PROPERTY(int sum READ sum)
    Q_PROPERTY(size_t size READ size)

    Spectrum(const DataType& data, uint liveTime, uint clockTime, uint totalCount, uint sequenceNumber,
             float fwhmCs137);
    // Zero-filled counts of the given length.
    explicit Spectrum(uint size);
    Spectrum(const Spectrum& other);
    Spectrum& operator=(const Spectrum& other);

    virtual Spectrum& operator+=(const Spectrum& other);

    uint liveTime() const { return m_liveTime; }
    void setLiveTime(uint value) { m_liveTime = value; }
    uint clockTime() const { return m_clockTime; }
    void setClockTime(uint value) { m_clockTime = value; }
    uint totalCount() const { return m_totalCount; }
    void setTotalCount(uint value) { m_totalCount = value; }
    uint sequenceNumber() const { return m_sequenceNumber; }
    void setSequenceNumber(uint value) { m_sequenceNumber = value; }
    float fwhmCs137() const { return m_fwhmCs137; }
    void setFwhmCs137(float value) { m_fwhmCs137 = value; }
    const DataType& data() const { return m_data; }
    void setData(const DataType& data);
    uint type() const { return m_type; }
    void setType(uint value) { m_type = value; }
    uint accTotalCnt() const { return m_accTotalCount; }
    void setAccTotalCnt(uint value) { m_accTotalCount = value; }
    int neutronsTotal() const { return m_neutronsTotal; }
    void setNeutronsTotal(int value) { m_neutronsTotal = value; }
    int geigerTotal() const { return m_geigerTotal; }
    void setGeigerTotal(int value) { m_geigerTotal = value; }
    float dose() const { return m_dose; }
    void setDose(float value) { m_dose = value; }
    float dr_summ() const { return m_doseRateSum; }
    void setDRSum(float value) { m_doseRateSum = value; }
    // The data constructor sets it from the length of the counts; otherwise it changes only
    // through setChannels, copies and the size constructor, which uses 1024.
    int channels() const { return m_channels; }
    void setChannels(int value) { m_channels = value; }
    int csCalibStatus() const { return m_csCalibStatus; }
    void setCsCalibStatus(int value) { m_csCalibStatus = value; }
    int csCalibResult() const { return m_csCalibResult; }
    void setCsCalibResult(int value) { m_csCalibResult = value; }
    int actSample() const { return m_actSample; }
    void setActSample(int value) { m_actSample = value; }
    int totalSample() const { return m_totalSample; }
    void setTotalSample(int value) { m_totalSample = value; }
    int finished() const { return m_finished; }
    void setFinished(int value) { m_finished = value; }

    // Length of the counts vector, which may differ from channels().
    size_t size() const { return size_t(m_data.size()); }
    // Sum of the counts, saturated to the int range; computed once and cached.
    int sum() const;
    float deadTime() const;
    void clear();

private:
    // Must follow every change to m_data so that sum() recomputes.
    void invalidateSum() { m_sumCache.store(SumNotComputed, std::memory_order_relaxed); }

    // No sum saturated to int can equal the qint64 minimum, so this value marks an empty cache.
    static constexpr qint64 SumNotComputed = std::numeric_limits<qint64>::min();

    uint m_liveTime = 0;
    uint m_clockTime = 0;
    uint m_totalCount = 0;
    // Defaults to 0, but clear() and += set it to the all-ones value.
    uint m_sequenceNumber = 0;
    float m_fwhmCs137 = 0;
    // Mutable so the const sum() can fill it; atomic so concurrent const readers do not race on
    // the cache itself.
    mutable std::atomic<qint64> m_sumCache{SumNotComputed};
    DataType m_data;
    // Defaults to 0, while clear() sets it to all ones.
    uint m_type = 0;
    uint m_accTotalCount = 0;
    int m_neutronsTotal = 0;
    int m_geigerTotal = 0;
    float m_dose = 0;
    float m_doseRateSum = 0;
    int m_channels = 0;
    int m_csCalibStatus = 0;
    int m_csCalibResult = 0;
    int m_actSample = 0;
    int m_totalSample = 0;
    int m_finished = 0;
};

Q_DECLARE_METATYPE(std::shared_ptr<Spectrum>)

#endif
