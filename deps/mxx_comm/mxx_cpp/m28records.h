#ifndef MXX_CPP_M28RECORDS_H
#define MXX_CPP_M28RECORDS_H

// Records of the sister family M28 (11). Records of the flagship's size and role are the flagship's own
// (m30records.h); the others are family 11's.

#include "familyrecords.h"
#include "m28_comm.h"
#include "m30records.h"

#include <QList>
#include <QMetaType>
#include <QStringList>

#include <cstring>
#include <memory>

using M28_date_time = M30_date_time;
using M28_check_calib = M30_check_calib;
using M28_motion_sensor = M30_motion_sensor;
using M28_keyboard_data = M30_keyboard_data;
using M28_total_data = M30_total_data;
using M28_pulse_data = M30_pulse_data;
using M28_progress_indication = M30_progress_indication;
using M28_connman_data = M30_connman_data;

struct M28_versions : WireRecord<M28_VERSIONS_SIZE>
{
};
struct M28_params : WireRecord<M28_PARAMS_SIZE>
{
    // The first u16, which startAccumulatedSpectrum sends in place of -1.
    quint16 firstWord() const { return u16(0); }
};
struct M28_status : WireRecord<M28_STATUS_SIZE>
{
};
struct M28_memory_usage : WireRecord<M28_MEMORY_USAGE_SIZE>
{
};
struct M28_usb_gadget_list : WireRecord<M28_USB_GADGET_LIST_SIZE>
{
};
struct M28_wifi_ipv4_list : WireRecord<M28_WIFI_IPV4_LIST_SIZE>
{
};
struct M28_wifi_ipv6_list : WireRecord<M28_WIFI_IPV6_LIST_SIZE>
{
};
struct M28_wifi_list : WireRecord<M28_WIFI_LIST_SIZE>
{
};
struct M28_cs_calib_data : WireRecord<M28_CS_CALIB_DATA_SIZE>
{
};

// Identification metadata that storeMetadata sends (command 8309).
struct M28_ident_metadata_entry : WireRecord<M28_IDENT_METADATA_ENTRY_SIZE>
{
    // 0: no user assigned.
    quint32 userId() const { return u32(8); }
    void setUserId(quint32 value) { setU32(8, value); }
    QString distance() const { return text(12, 32); }
    void setDistance(const QString& value) { setText(12, 32, value); }
    QString shielding() const { return text(44, 38); }
    void setShielding(const QString& value) { setText(44, 38, value); }
};

// A user record that modifyUser sends (command 8460); the two texts are read up to their first zero byte,
// never more than 64 bytes and never past the record.
struct M28_users_entry : WireRecord<M28_USERS_ENTRY_SIZE>
{
    QString userName() const { return boundedText(8); }
    QString phoneNumber() const { return boundedText(40); }

private:
    QString boundedText(std::size_t offset) const
    {
        return text(offset, qMin<std::size_t>(64, Size - offset));
    }
};

// Spectrum body of frames 10002 and 10008 (no kind in front), with room for 1024 counts from byte 228.
struct M28_spectrum_data : SpectrumBodyValues<228 + 4 * 1024>
{
    static constexpr int MaxChannels = 1024;
    static constexpr std::size_t CountsOffset = 228;

    qint32 channelCount() const { return i32(0); }
    quint32 accTotalCount() const { return u32(8); }
};

// One identification measurement with its spectra, nuclide results and instrument settings. No command
// fills it; the N42 identification writers read it.
struct M28_identify_entry : WireRecord<13936 + 52 * 32>
{
    static constexpr int SpectrumChannels = 1024;
    static constexpr int CompressedChannels = 256;
    static constexpr int MaxNuclides = 32;
    static constexpr int MaxTemplates = 32;

    quint32 startTime() const { return u32(4); }
    quint32 neutronCounts() const { return u32(24); }
    float longitude() const { return f32(104); }
    float latitude() const { return f32(108); }
    float altitude() const { return f32(112); }
    quint32 realTimeUs() const { return u32(238); }
    quint32 liveTimeUs() const { return u32(242); }
    qint32 spectrum(int channel) const
    {
        return inRange(channel, SpectrumChannels) ? i32(356 + 4 * at(channel)) : 0;
    }
    qint32 compressedSpectrum(int channel) const
    {
        return inRange(channel, CompressedChannels) ? i32(5704 + 4 * at(channel)) : 0;
    }

    // Nuclide results: the stated count, never more than the room for 32.
    int nuclideCount() const { return int(qMin<quint32>(u32(10840), MaxNuclides)); }
    QString nuclideName(int i) const
    {
        return inRange(i, MaxNuclides) ? text(10848 + 96 * at(i), 32) : QString();
    }
    // 1 special nuclear material, 2 industrial, 3 medical, 4 suspicious, 5 naturally occurring, 6 fission
    // product; any other value: no category.
    quint32 nuclideCategory(int i) const { return inRange(i, MaxNuclides) ? u32(10880 + 96 * at(i)) : 0; }
    float nuclideConfidence(int i) const { return inRange(i, MaxNuclides) ? f32(10936 + 96 * at(i)) : 0.0f; }

    float gain() const { return f32(13916); }
    float highVoltage() const { return f32(13920); }
    quint32 analysisVersion() const { return u32(13924); }
    quint32 templateLibraryVersion() const { return u32(13928); }

    // Identification templates: the stated count, never more than the room for 32.
    int templateCount() const { return int(qMin<quint32>(u32(13932), MaxTemplates)); }
    quint32 templateUsed(int j) const { return inRange(j, MaxTemplates) ? u32(13936 + 52 * at(j)) : 0; }
    QString templateName(int j) const
    {
        return inRange(j, MaxTemplates) ? text(13944 + 52 * at(j), 36) : QString();
    }
    double templateThreshold(int j) const
    {
        if (!inRange(j, MaxTemplates))
            return 0.0;
        const quint64 bits = u64(13980 + 52 * at(j));
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    static bool inRange(int i, int count) { return i >= 0 && i < count; }
    static std::size_t at(int i) { return std::size_t(i); }
};

MXX_CHECK_RECORD(M28_versions, 447);
MXX_CHECK_RECORD(M28_params, 1408);
MXX_CHECK_RECORD(M28_status, 356);
MXX_CHECK_RECORD(M28_memory_usage, 88);
MXX_CHECK_RECORD(M28_usb_gadget_list, 2117);
MXX_CHECK_RECORD(M28_wifi_ipv4_list, 1653);
MXX_CHECK_RECORD(M28_wifi_ipv6_list, 1837);
MXX_CHECK_RECORD(M28_wifi_list, 6582);
MXX_CHECK_RECORD(M28_cs_calib_data, 12);
MXX_CHECK_RECORD(M28_ident_metadata_entry, 82);
MXX_CHECK_RECORD(M28_users_entry, 108);
MXX_CHECK_RECORD(M28_spectrum_data, 4324);
MXX_CHECK_RECORD(M28_identify_entry, 15600);

using M28IdentResults = QList<QStringList>;

Q_DECLARE_METATYPE(std::shared_ptr<M28_spectrum_data>)
Q_DECLARE_METATYPE(std::shared_ptr<M28_status>)
Q_DECLARE_METATYPE(std::shared_ptr<M28_cs_calib_data>)
Q_DECLARE_METATYPE(std::shared_ptr<M28IdentResults>)

#endif
