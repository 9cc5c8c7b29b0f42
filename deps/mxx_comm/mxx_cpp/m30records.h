#ifndef MXX_CPP_M30RECORDS_H
#define MXX_CPP_M30RECORDS_H

// Records of the TQ70 probe (family 12): packed little-endian byte images of fixed size. The fields named
// here are the ones the device layer itself reads or builds; the windows that interpret a record read its
// other fields through the offset accessors of WireRecord.

#include "m30_comm.h"
#include "wirerecord.h"

#include <QMetaType>

#include <memory>
#include <type_traits>

// Detector values at the same offsets of the spectrum bodies of the flagship and its sister family (M28).
template <std::size_t N> struct SpectrumBodyValues : WireRecord<N>
{
    float dose() const { return this->f32(12); }
    qint32 geigerTotal() const { return this->i32(18); }
    qint32 neutronTotal() const { return this->i32(22); }
    float doseRateSum() const { return this->f32(26); }
    qint32 csCalibStatus() const { return this->i32(42); }
    qint32 csCalibResult() const { return this->i32(46); }
};

// Spectrum body: of frame 10002 (after its two-byte kind) and of a calibration spectrum.
struct M30_spectrum_data : SpectrumBodyValues<M30_SPECTRUM_DATA_SIZE>
{
    static constexpr int MaxChannels = 1024;
    static constexpr std::size_t CountsOffset = 124;

    quint32 channelCount() const { return u32(0); }
    void setChannelCount(quint32 value) { setU32(0, value); }
    quint16 fwhmCs137x100() const { return u16(4); }
    quint16 sequenceNumber() const { return u16(6); }
    qint32 actualSample() const { return i32(50); }
    qint32 totalSample() const { return i32(54); }
    qint32 finished() const { return i32(102); }
    quint64 clockTime() const { return u64(106); }
    void setClockTime(quint64 value) { setU64(106, value); }
    quint64 liveTime() const { return u64(114); }
    void setLiveTime(quint64 value) { setU64(114, value); }
    quint16 totalCount() const { return u16(122); }
    // Counts of channels outside 0..1023 read 0 and are never written.
    quint32 count(int channel) const { return inRange(channel) ? u32(countOffset(channel)) : 0; }
    void setCount(int channel, quint32 value)
    {
        if (inRange(channel))
            setU32(countOffset(channel), value);
    }

    static bool inRange(int channel) { return channel >= 0 && channel < MaxChannels; }
    static std::size_t countOffset(int channel) { return CountsOffset + 4 * std::size_t(channel); }
};

// Calibration spectrum of commands 8352 (sent) and 8353 (received).
struct M30_calib_spectrum : WireRecord<M30_CALIB_SPECTRUM_SIZE>
{
    static constexpr std::size_t BodyOffset = 50;

    quint16 spectrumIndex() const { return u16(0); }
    void setSpectrumIndex(quint16 value) { setU16(0, value); }
    QString methodName() const { return text(2, M30_METHOD_NAME_SIZE); }
    // The method's name as the probe lists it (M30_calibration_method_name::nameBytes).
    void setMethodName(const QByteArray& name) { setProbeBytes(2, M30_METHOD_NAME_SIZE, name); }
    quint32 spectrumType() const { return u32(18); }
    void setSpectrumType(quint32 value) { setU32(18, value); }
    // Channel count, times and counts of the body.
    quint32 channelCount() const { return u32(BodyOffset); }
    quint64 clockTime() const { return u64(BodyOffset + 106); }
    quint64 liveTime() const { return u64(BodyOffset + 114); }
    quint32 count(int channel) const
    {
        return M30_spectrum_data::inRange(channel) ? u32(BodyOffset + M30_spectrum_data::countOffset(channel))
                                                   : 0;
    }
    M30_spectrum_data body() const;
    // Takes the channel count, the two times and at most 1024 counts of the body; the rest stays reserved.
    void setBody(const M30_spectrum_data& body);
};

struct M30_versions : WireRecord<M30_VERSIONS_SIZE>
{
    // Firmware version text from byte 0, 8-bit characters.
    QString firmwareVersion() const { return latin1Text(0, Size); }
};

struct M30_status : WireRecord<M30_STATUS_SIZE>
{
    bool stabilised() const { return (u32(56) & 1u) != 0; }
};

struct M30_params : WireRecord<M30_PARAMS_SIZE>
{
    quint32 activeMethod() const { return u32(1394); }
};

struct M30_keyboard_data : WireRecord<M30_KEYBOARD_DATA_SIZE>
{
    qint32 keyCode() const { return i32(4); }
};

struct M30_pulse_data : WireRecord<M30_PULSE_DATA_SIZE>
{
    static constexpr std::size_t SamplesOffset = 28;
    static constexpr int MaxSamples = int((Size - SamplesOffset) / 4);

    quint16 sampleCount() const { return u16(2); }
    qint32 sample(int index) const
    {
        return index >= 0 && index < MaxSamples ? i32(SamplesOffset + 4 * std::size_t(index)) : 0;
    }
};

struct M30_date_time : WireRecord<M30_DATE_TIME_SIZE>
{
};
struct M30_total_data : WireRecord<M30_TOTAL_DATA_SIZE>
{
};
struct M30_progress_indication : WireRecord<M30_PROGRESS_INDICATION_SIZE>
{
};
struct M30_connman_data : WireRecord<M30_CONNMAN_DATA_SIZE>
{
};
// Results of an assay (frame 10014): the method, dose, dose rate and up to 20 component rows of 32 bytes.
// Row arguments outside the record read 0 and write nothing.
struct M30_assay_results : WireRecord<M30_ASSAY_RESULTS_SIZE>
{
    static constexpr int MaxRows = 20;
    static constexpr std::size_t MethodWidth = 16;
    static constexpr std::size_t RowsOffset = 36;
    static constexpr std::size_t RowSize = 32;
    static constexpr std::size_t ShortTextWidth = 8;

    // Used rows, at most 20 whatever the probe says.
    int rowCount() const { return qMin<int>(u16(0), MaxRows); }
    void setRowCount(quint16 rows) { setU16(0, rows); }
    QString method() const { return probeText(2, MethodWidth); }
    void setMethod(const QString& name) { setProbeText(2, MethodWidth, MethodWidth, name); }
    float dose() const { return f32(28); }
    void setDose(float nSv) { setF32(28, nSv); }
    float doseRate() const { return f32(32); }
    void setDoseRate(float nSvPerHour) { setF32(32, nSvPerHour); }

    QString nuclide(int row) const { return probeText(at(row, 0), ShortTextWidth); }
    void setNuclide(int row, const QString& name) { setProbeText(at(row, 0), ShortTextWidth, ShortTextWidth, name); }
    QString unit(int row) const { return probeText(at(row, 8), ShortTextWidth); }
    void setUnit(int row, const QString& unit) { setProbeText(at(row, 8), ShortTextWidth, ShortTextWidth, unit); }
    float value(int row) const { return f32(at(row, 16)); }
    void setValue(int row, float value) { setF32(at(row, 16), value); }
    float uncertainty(int row) const { return f32(at(row, 20)); }
    void setUncertainty(int row, float value) { setF32(at(row, 20), value); }
    // Set: the value is a detection limit.
    qint32 limitFlag(int row) const { return i32(at(row, 24)); }
    void setLimitFlag(int row, qint32 flag) { setI32(at(row, 24), flag); }
    // 1: shown without density correction and with automatic decimals.
    qint32 plainFlag(int row) const { return i32(at(row, 28)); }
    void setPlainFlag(int row, qint32 flag) { setI32(at(row, 28), flag); }

    // Byte offset of a row's field; Size, which reads 0 and writes nothing, for a row outside the record.
    static std::size_t at(int row, std::size_t field)
    {
        return row >= 0 && row < MaxRows ? RowsOffset + RowSize * std::size_t(row) + field : Size;
    }
};
struct M30_message_event : WireRecord<M30_MESSAGE_EVENT_SIZE>
{
};
struct M30_memory_usage : WireRecord<M30_MEMORY_USAGE_SIZE>
{
};
struct M30_check_calib : WireRecord<M30_CHECK_CALIB_SIZE>
{
};
// The names of the methods stored in the probe (reply of 8345).
struct M30_calibration_method_name : WireRecord<M30_CALIBRATION_METHOD_NAME_SIZE>
{
    static constexpr int MaxNames = 20;
    static constexpr std::size_t NameWidth = 16;

    // Stored methods, at most 20 whatever the probe says.
    int count() const { return int(qMin<quint32>(u32(0), MaxNames)); }
    // Name k (0 to 19), laid out whatever count says; empty outside the list. Requests that name a method
    // send its bytes as listed; the text is for display.
    QByteArray nameBytes(int k) const
    {
        return k >= 0 && k < MaxNames ? probeBytes(4 + NameWidth * std::size_t(k), NameWidth) : QByteArray();
    }
    QString name(int k) const { return probeTextOf(nameBytes(k)); }
    void setCount(quint32 value) { setU32(0, value); }
    void setName(int k, const QString& name)
    {
        if (k >= 0 && k < MaxNames)
            setProbeText(4 + NameWidth * std::size_t(k), NameWidth, NameWidth, name);
    }
};

// One measurement method (8346 read, 8349 write): the key name, seven rows (row 0 the background, rows 1 to 6
// the components) and the unit-background flag. Row and index arguments outside the record read 0 and write
// nothing.
struct M30_calibration_methods : WireRecord<M30_CALIBRATION_METHODS_SIZE>
{
    static constexpr int RowCount = 7;
    static constexpr int ValueCount = 6;
    static constexpr int RoiCount = 6;
    static constexpr std::size_t RowsOffset = 16;
    static constexpr std::size_t RowSize = 142;
    static constexpr std::size_t NameWidth = 16;
    static constexpr std::size_t MethodNameWritten = 15; // byte 15 of a row's name keeps the probe's value
    static constexpr std::size_t ShortTextWidth = 8;

    QString keyName() const { return probeText(0, NameWidth); }
    // The name by which the method was read, as the probe lists it.
    void setKeyName(const QByteArray& name) { setProbeBytes(0, NameWidth, name); }
    quint16 unitBgStored() const { return u16(1010); }

    QString methodName(int row) const { return probeText(at(row, 0), NameWidth); }
    void setMethodName(int row, const QString& name) { setProbeText(at(row, 0), NameWidth, MethodNameWritten, name); }
    QString compName(int row) const { return probeText(at(row, 16), ShortTextWidth); }
    void setCompName(int row, const QString& name) { setProbeText(at(row, 16), ShortTextWidth, ShortTextWidth, name); }
    QString unit(int row) const { return probeText(at(row, 24), ShortTextWidth); }
    void setUnit(int row, const QString& unit) { setProbeText(at(row, 24), ShortTextWidth, ShortTextWidth, unit); }
    float value(int row, int i) const { return f32(at(row, 36, i, ValueCount)); }
    void setValue(int row, int i, float v) { setF32(at(row, 36, i, ValueCount), v); }
    quint32 measTime(int row) const { return u32(at(row, 60)); }
    void setMeasTime(int row, quint32 seconds) { setU32(at(row, 60), seconds); }
    quint32 calibTime(int row) const { return u32(at(row, 64)); }
    void setCalibTime(int row, quint32 seconds) { setU32(at(row, 64), seconds); }
    quint32 bgTime(int row) const { return u32(at(row, 68)); }
    void setBgTime(int row, quint32 seconds) { setU32(at(row, 68), seconds); }
    quint16 inUse(int row) const { return u16(at(row, 74)); }
    void setInUse(int row, quint16 value) { setU16(at(row, 74), value); }
    quint16 spectStored(int row) const { return u16(at(row, 76)); }
    float corr(int row) const { return f32(at(row, 80)); }
    void setCorr(int row, float value) { setF32(at(row, 80), value); }
    float roiLow(int row, int i) const { return f32(at(row, 84, i, RoiCount)); }
    void setRoiLow(int row, int i, float keV) { setF32(at(row, 84, i, RoiCount), keV); }
    float roiHigh(int row, int i) const { return f32(at(row, 108, i, RoiCount)); }
    void setRoiHigh(int row, int i, float keV) { setF32(at(row, 108, i, RoiCount), keV); }
    float detLimit(int row) const { return f32(at(row, 132)); }
    void setDetLimit(int row, float value) { setF32(at(row, 132), value); }
    float alarmLimit(int row) const { return f32(at(row, 136)); }
    void setAlarmLimit(int row, float value) { setF32(at(row, 136), value); }
    quint16 spectType(int row) const { return u16(at(row, 140)); }
    void setSpectType(int row, quint16 value) { setU16(at(row, 140), value); }

    // Byte offset of a row's field (of its i-th float for arrays); Size, which reads 0 and writes nothing,
    // for a row or index outside the record.
    static std::size_t at(int row, std::size_t field, int i = 0, int count = 1)
    {
        if (row < 0 || row >= RowCount || i < 0 || i >= count)
            return Size;
        return RowsOffset + RowSize * std::size_t(row) + field + 4 * std::size_t(i);
    }
};
struct M30_motion_sensor : WireRecord<M30_MOTION_SENSOR_SIZE>
{
};
struct M30_usb_gadget_list : WireRecord<M30_USB_GADGET_LIST_SIZE>
{
};
struct M30_wifi_ipv4_list : WireRecord<M30_WIFI_IPV4_LIST_SIZE>
{
};
struct M30_wifi_ipv6_list : WireRecord<M30_WIFI_IPV6_LIST_SIZE>
{
};

#define M30_CHECK_RECORD(Record, bytes)                                                                      \
    static_assert(sizeof(Record) == (bytes) && Record::Size == (bytes), #Record " size");                    \
    static_assert(std::is_standard_layout<Record>::value && std::is_trivially_copyable<Record>::value,       \
                  #Record " is a plain byte image")
M30_CHECK_RECORD(M30_spectrum_data, 4220);
M30_CHECK_RECORD(M30_calib_spectrum, 4270);
M30_CHECK_RECORD(M30_versions, 415);
M30_CHECK_RECORD(M30_status, 372);
M30_CHECK_RECORD(M30_params, 1398);
M30_CHECK_RECORD(M30_keyboard_data, 8);
M30_CHECK_RECORD(M30_pulse_data, 8220);
M30_CHECK_RECORD(M30_date_time, 24);
M30_CHECK_RECORD(M30_total_data, 42);
M30_CHECK_RECORD(M30_progress_indication, 20);
M30_CHECK_RECORD(M30_connman_data, 638);
M30_CHECK_RECORD(M30_assay_results, 676);
M30_CHECK_RECORD(M30_message_event, 259);
M30_CHECK_RECORD(M30_memory_usage, 92);
M30_CHECK_RECORD(M30_check_calib, 10);
M30_CHECK_RECORD(M30_calibration_method_name, 324);
M30_CHECK_RECORD(M30_calibration_methods, 1012);
M30_CHECK_RECORD(M30_motion_sensor, 44);
M30_CHECK_RECORD(M30_usb_gadget_list, 2115);
M30_CHECK_RECORD(M30_wifi_ipv4_list, 1651);
M30_CHECK_RECORD(M30_wifi_ipv6_list, 1835);
#undef M30_CHECK_RECORD

// Registers the record pointer types that travel inside a QVariant under their Qt names.
void registerM30RecordTypes();

Q_DECLARE_METATYPE(std::shared_ptr<M30_spectrum_data>)
Q_DECLARE_METATYPE(std::shared_ptr<M30_keyboard_data>)
Q_DECLARE_METATYPE(std::shared_ptr<M30_total_data>)
Q_DECLARE_METATYPE(std::shared_ptr<M30_pulse_data>)
Q_DECLARE_METATYPE(std::shared_ptr<M30_status>)
Q_DECLARE_METATYPE(std::shared_ptr<M30_progress_indication>)
Q_DECLARE_METATYPE(std::shared_ptr<M30_connman_data>)
Q_DECLARE_METATYPE(std::shared_ptr<M30_assay_results>)
Q_DECLARE_METATYPE(std::shared_ptr<M30_message_event>)

#endif
