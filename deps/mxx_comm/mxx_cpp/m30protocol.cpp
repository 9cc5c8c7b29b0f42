/*
 * Turns the probe's commands into blocking calls and its unsolicited frames into Qt signals. Each
 * request returns true only when isBound() holds and the codec call returns 0. While unbound,
 * every request returns false without calling its codec. Requests that carry text or indices first
 * pack them into a zero-filled byte buffer. bind pairs each frame code with a handler in detail;
 * the handler decodes the frame and posts it with FamilyId to its owner, and receiveData later
 * passes each posted QVariant to the first deliverer that accepts it, which emits the matching
 * signal.
 */
#include "m30protocol.h"

#include "familydelivery.h"
#include "framehandlers.h"
#include "mxx_comm.h"
#include "mxx_pack.h"

#include <QStringList>
#include <QThread>

#include <memory>

namespace {

// Family number stamped on every posted frame; it equals the value type() returns in the header.
constexpr int FamilyId = 12;

// Spectrum type for the kind of a spectrum frame.
uint spectrumType(quint16 kind)
{
    // Maps the frame's two-byte kind to the spectrum type whose numbers key the table in
    // receiveData. Kind 2 gives 4 and kind 4 gives 2, while kinds 1, 3 and 5 keep their number.
    // Any other kind gives 0, which has no entry in that table; this includes the 0 read from a
    // frame shorter than two bytes.
    switch (kind) {
    case 1:
        return 1;
    case 2:
        return 4;
    case 3:
        return 3;
    case 4:
        return 2;
    case 5:
        return 5;
    default:
        return 0;
    }
}

} // namespace

// Protocol is the first base, so it is fully built before FlagshipRequests receives a reference to
// it. The registrations let records, spectra and string lists be carried in QVariant and across
// queued connections.
M30Protocol::M30Protocol() : FlagshipRequests(static_cast<const Protocol&>(*this))
{
    registerM30RecordTypes();
    qRegisterMetaType<std::shared_ptr<Spectrum>>();
    qRegisterMetaType<QStringList>();
}

void M30Protocol::bind(int connId, QThread*)
{
    // The worker thread argument is not passed on; the base bind always receives nullptr.
    Protocol::bind(connId, nullptr);
    // 10002 carries every kind of spectrum, which M30SpectrumEvent sorts by the payload's first
    // two bytes; each other code has a handler of its own.
    FamilyDelivery::hookFrames(connId, {{10002, detail::M30SpectrumEvent},
                                        {10003, detail::M30KeyboardEvent},
                                        {10005, detail::M30TotalEvent},
                                        {10004, detail::M30Gamma20HzEvent},
                                        {10006, detail::M30PulseDataEvent},
                                        {10007, detail::M30StatusEvent},
                                        {10010, detail::M30LightSensorEvent},
                                        {10011, detail::M30AlarmEvent},
                                        {10012, detail::M30ProgressIndicationEvent},
                                        {10013, detail::M30ConnmanEvent},
                                        {10014, detail::M30AssayResultsEvent},
                                        {10015, detail::M30CsStabResultsEvent},
                                        {10016, detail::M30MessageEvent}});
}

// Requests without arguments.
#define M30_PLAIN_REQUEST(method, codec)                                                                     \
    bool M30Protocol::method() const                                                                         \
    {                                                                                                        \
        return isBound() && codec(connId(), 1) == 0;                                                         \
    }
// Each generated method short-circuits: when isBound() is false the codec is not called, and any
// nonzero codec result becomes false.
M30_PLAIN_REQUEST(startCsStab, M30_start_cs_stab_acc_spectrum)
M30_PLAIN_REQUEST(stopCsStab, M30_stop_cs_stab_acc_spectrum)
M30_PLAIN_REQUEST(startAssay, M30_start_assay_acc_spectrum)
M30_PLAIN_REQUEST(stopAssay, M30_stop_assay_acc_spectrum)
M30_PLAIN_REQUEST(storeAssay, M30_store_assay)
M30_PLAIN_REQUEST(linearizate, M30_linearizate)
M30_PLAIN_REQUEST(wifiScan, M30_wifi_scan)
M30_PLAIN_REQUEST(requestAssayResult, M30_send_assay_results)
M30_PLAIN_REQUEST(assayCalculation, M30_assay_calculation)
M30_PLAIN_REQUEST(sessionToMaintainer, M30_session_to_maintainer)
#undef M30_PLAIN_REQUEST

bool M30Protocol::startAccumulatedSpectrum(int value) const
{
    // Unlike the three int requests below, the value goes straight to the codec rather than
    // through sendInt.
    return isBound() && M30_start_accumulated_spectrum(connId(), value, 1) == 0;
}

// Requests that send one int as four bytes.
#define M30_INT_REQUEST(method, codec)                                                                       \
    bool M30Protocol::method(int value) const                                                                \
    {                                                                                                        \
        return sendInt(codec, value);                                                                        \
    }
M30_INT_REQUEST(setLinearizationSpect, M30_set_linearization_spect)
M30_INT_REQUEST(setHv, M30_set_hv)
M30_INT_REQUEST(setLookupTable, M30_set_lookup_table)
#undef M30_INT_REQUEST

// Requests that fill the caller's record from the reply.
#define M30_FETCH_REQUEST(method, Record, codec)                                                             \
    bool M30Protocol::method(Record& record) const                                                           \
    {                                                                                                        \
        return isBound() && codec(connId(), record.data(), 1) == 0;                                          \
    }
M30_FETCH_REQUEST(getVersions, M30_versions, M30_get_versions)
M30_FETCH_REQUEST(getParams, M30_params, M30_get_params)
M30_FETCH_REQUEST(getStatus, M30_status, M30_get_status)
M30_FETCH_REQUEST(getMemoryUsage, M30_memory_usage, M30_get_memory_usage)
#undef M30_FETCH_REQUEST

bool M30Protocol::getUsbGadgetList(M30_usb_gadget_list* list) const
{
    // The null check comes first, so a null list returns false without being dereferenced or
    // reaching the codec.
    return list && isBound() && M30_get_usb_gadget_list(connId(), list->data(), 1) == 0;
}

bool M30Protocol::setParams(const M30_params& params) const
{
    return isBound() && M30_set_params(connId(), params.data(), 1) == 0;
}

bool M30Protocol::writeLog(const QString& text) const
{
    return sendText(M30_write_log, M30_TEXT_REQUEST_SIZE, text);
}

bool M30Protocol::getWifiIpv4List(const QString& text, M30_wifi_ipv4_list* list) const
{
    // The buffer is zero-filled, so bytes the text does not cover go out as 0. It is packed even
    // when the call then fails on a null list or an unbound link.
    unsigned char request[M30_TEXT_REQUEST_SIZE] = {};
    putText(request, sizeof request, text);
    return list && isBound() && M30_get_wifi_ipv4_list(connId(), request, list->data(), 1) == 0;
}

bool M30Protocol::getWifiIpv6List(const QString& text, M30_wifi_ipv6_list* list) const
{
    // Same request layout as the IPv4 list; only the codec and the reply record differ.
    unsigned char request[M30_TEXT_REQUEST_SIZE] = {};
    putText(request, sizeof request, text);
    return list && isBound() && M30_get_wifi_ipv6_list(connId(), request, list->data(), 1) == 0;
}

bool M30Protocol::getCalibrationMethodNames(M30_calibration_method_name& names, int& status) const
{
    // When unbound, the codec is skipped and status is left untouched.
    return isBound() && M30_get_calibration_method_names(connId(), names.data(), &status, 1) == 0;
}

bool M30Protocol::getCalibMethods(const QByteArray& name, M30_calibration_methods& methods, int& status) const
{
    unsigned char request[M30_METHOD_NAME_SIZE] = {};
    // The name's raw bytes are copied, not re-encoded from a QString, so a name taken from
    // getCalibrationMethodNames goes back byte for byte.
    mxx_put_text(request, sizeof request, name.constData(), std::size_t(name.size()));
    return isBound() && M30_get_calibration_methods(connId(), request, methods.data(), &status, 1) == 0;
}

bool M30Protocol::saveCalibMethods(const M30_calibration_methods& methods, int& status) const
{
    return isBound() && M30_save_calibration_methods(connId(), methods.data(), &status, 1) == 0;
}

bool M30Protocol::saveCalibSpect(const QString& name, int index, int& status) const
{
    unsigned char request[M30_CALIB_SPECT_REQUEST_SIZE] = {};
    // The index goes as a u16 at byte 0 and the name from byte 2, the positions M30_calib_spectrum
    // uses for its index and method name. quint16 wraps, so index -1 goes out as 65535.
    mxx_put_u16(request, quint16(index));
    putText(request + 2, M30_METHOD_NAME_SIZE, name);
    return isBound() && M30_save_calibration_spect(connId(), request, &status, 1) == 0;
}

bool M30Protocol::uploadCalibSpect(const M30_spectrum_data& body, const QByteArray& name, int index, int type,
                                   int& status) const
{
    // Only the index, name, type and what setBody copies from body are filled in. The record is
    // assembled before the bound check.
    auto record = std::make_unique<M30_calib_spectrum>();
    record->setSpectrumIndex(quint16(index));
    record->setMethodName(name);
    record->setSpectrumType(quint32(type));
    record->setBody(body);
    return isBound() && M30_upload_calibration_spectrum(connId(), record->data(), &status, 1) == 0;
}

bool M30Protocol::downloadCalibSpect(int methodIndex, int spectrumIndex, int type,
                                     M30_calib_spectrum& spectrum, int& status) const
{
    // spectrumIndex goes at byte 0, methodIndex at byte 18 and type at byte 20, each as a u16;
    // bytes 2 to 17 stay zero.
    unsigned char request[M30_CALIB_SPECT_REQUEST_SIZE] = {};
    mxx_put_u16(request, quint16(spectrumIndex));
    mxx_put_u16(request + 18, quint16(methodIndex));
    mxx_put_u16(request + 20, quint16(type));
    return isBound() &&
           M30_download_calibration_spectrum(connId(), request, spectrum.data(), &status, 1) == 0;
}

bool M30Protocol::receiveData(QVariant& data)
{
    using namespace FamilyDelivery;
    using P = M30Protocol;
    // The deliverers are tried in order and the chain stops at the first that returns true; false
    // means none accepted data. The names in the first table are the ones the value handlers post
    // under, and the spectrum keys are the types spectrumType yields.
    return deliverValue<P>(this, data,
                           {{"alarms", &P::alarmData},
                            {"gamma_20hz", &P::total20HzData},
                            {"light_sensor", &P::lightSensorMonoData},
                            {"cs_stab_results", &P::csStabResultsData}}) ||
           deliverRecord(this, data, &P::totalData) ||
           deliverSpectrum<P>(this, data,
                              {{1, &P::spectrumData},
                               {3, &P::assaySpectrumData},
                               {4, &P::csStabSpectrumData},
                               {2, &P::accumulatedSpectrumData},
                               {5, &P::bgCalibSpectrumData}}) ||
           deliverRecord(this, data, &P::keyboardData) || deliverRecord(this, data, &P::pulseData) ||
           deliverRecord(this, data, &P::statusData) || deliverRecord(this, data, &P::progressData) ||
           deliverRecord(this, data, &P::messageData) || deliverRecord(this, data, &P::assayResultsData) ||
           deliverRecord(this, data, &P::connmanData);
}

namespace detail {

int M30SpectrumEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    // The payload is a two-byte kind followed by the spectrum body.
    const unsigned char* payload = FrameHandlers::payload(frame);
    const std::size_t size = FrameHandlers::payloadSize(frame);
    const quint16 kind = size >= 2 ? mxx_get_u16(payload) : 0;
    auto body = std::make_unique<M30_spectrum_data>();
    // A payload of two bytes or fewer leaves the body as constructed.
    if (size > 2)
        body->assign(payload + 2, size - 2);

    // Channels: as stated, at most 1024 and at most what the frame carries.
    const std::size_t received =
        size > 2 + M30_spectrum_data::CountsOffset ? (size - 2 - M30_spectrum_data::CountsOffset) / 4 : 0;
    // Example: a 526-byte payload holds 2 + 124 + 400 bytes, so received is 100, and a stated
    // count of 512 yields 100 channels. A payload of 126 bytes or fewer yields 0 channels.
    const int channels =
        int(qMin<quint64>(qMin<quint64>(body->channelCount(), M30_spectrum_data::MaxChannels), received));
    QVector<int> counts(channels);
    for (int i = 0; i < channels; ++i)
        counts[i] = int(body->count(i));
    // The highest channel kept is always reported as 0; with 100 channels, counts[99] is cleared.
    if (!counts.isEmpty())
        counts.last() = 0;

    // fwhmCs137x100 is scaled by 1/100, so a stored 850 becomes 8.5.
    auto spectrum = std::make_shared<Spectrum>(counts, uint(body->liveTime()), uint(body->clockTime()),
                                               body->totalCount(), body->sequenceNumber(),
                                               float(body->fwhmCs137x100() / 100.0));
    spectrum->setType(spectrumType(kind));
    FamilyDelivery::setDetectorValues(*spectrum, *body);
    spectrum->setActSample(body->actualSample());
    spectrum->setTotalSample(body->totalSample());
    spectrum->setFinished(body->finished());
    // The handler returns whatever postSpectrum returns.
    return FrameHandlers::postSpectrum(FamilyId, spectrum, owner);
}

int M30KeyboardEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    // Record handlers pass the frame to postRecord, typed by the record that the matching signal
    // carries; here M30_keyboard_data goes with keyboardData.
    return FrameHandlers::postRecord<M30_keyboard_data>(FamilyId, frame, owner);
}

int M30Gamma20HzEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    // Value handlers post under a name that also appears in receiveData's deliverValue table,
    // which pairs gamma_20hz with total20HzData.
    return FrameHandlers::postValue(FamilyId, "gamma_20hz", frame, owner);
}

int M30TotalEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M30_total_data>(FamilyId, frame, owner);
}

int M30PulseDataEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M30_pulse_data>(FamilyId, frame, owner);
}

int M30StatusEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M30_status>(FamilyId, frame, owner);
}

int M30LightSensorEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    // The name light_sensor pairs with lightSensorMonoData in receiveData.
    return FrameHandlers::postValue(FamilyId, "light_sensor", frame, owner);
}

int M30AlarmEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postValue(FamilyId, "alarms", frame, owner);
}

int M30ProgressIndicationEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M30_progress_indication>(FamilyId, frame, owner);
}

int M30ConnmanEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M30_connman_data>(FamilyId, frame, owner);
}

int M30AssayResultsEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M30_assay_results>(FamilyId, frame, owner);
}

int M30CsStabResultsEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    // The name cs_stab_results pairs with csStabResultsData, a signal that carries one int.
    return FrameHandlers::postValue(FamilyId, "cs_stab_results", frame, owner);
}

int M30MessageEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M30_message_event>(FamilyId, frame, owner);
}

} // namespace detail
