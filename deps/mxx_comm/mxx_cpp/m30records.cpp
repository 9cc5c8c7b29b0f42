/*
 * Copies between a calibration spectrum record and the spectrum body it embeds at byte 50. It also
 * registers the shared-pointer record types with Qt so they can be carried in QVariant and queued
 * signals.
 */
#include "m30records.h"

M30_spectrum_data M30_calib_spectrum::body() const
{
    M30_spectrum_data result;
    // The body runs from byte 50 for 4220 bytes, exactly to the end of the 4270-byte record.
    result.assign(data() + BodyOffset, M30_spectrum_data::Size);
    return result;
}

void M30_calib_spectrum::setBody(const M30_spectrum_data& body)
{
    const quint32 channels = body.channelCount();
    setU32(BodyOffset, channels);
    setU64(BodyOffset + 106, body.clockTime());
    setU64(BodyOffset + 114, body.liveTime());
    // The stated count is written unchanged even above 1024, but at most 1024 counts are copied. A
    // body stating 2000 channels gives a count field of 2000 and 1024 counts.
    const int copied = int(qMin<quint32>(channels, M30_spectrum_data::MaxChannels));
    for (int i = 0; i < copied; ++i)
        setU32(BodyOffset + M30_spectrum_data::CountsOffset + 4 * std::size_t(i), body.count(i));
}

void registerM30RecordTypes()
{
    qRegisterMetaType<std::shared_ptr<M30_spectrum_data>>("shared_ptr<M30_spectrum_data>");
    qRegisterMetaType<std::shared_ptr<M30_keyboard_data>>("shared_ptr<M30_keyboard_data>");
    qRegisterMetaType<std::shared_ptr<M30_pulse_data>>("shared_ptr<M30_pulse_data>");
    qRegisterMetaType<std::shared_ptr<M30_status>>("shared_ptr<M30_status>");
    qRegisterMetaType<std::shared_ptr<M30_progress_indication>>("shared_ptr<M30_progress_indication>");
    qRegisterMetaType<std::shared_ptr<M30_connman_data>>("shared_ptr<M30_connman_data>");
    qRegisterMetaType<std::shared_ptr<M30_assay_results>>("shared_ptr<M30_assay_results>");
    qRegisterMetaType<std::shared_ptr<M30_message_event>>("shared_ptr<M30_message_event>");
    qRegisterMetaType<std::shared_ptr<M30_total_data>>("shared_ptr<M30_total_data>");
}
