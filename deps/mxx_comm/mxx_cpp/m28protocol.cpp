/*
 * Serves family 11 by hooking each unsolicited frame id to a handler that parses the frame and
 * posts it to the owning protocol, and by sending requests whose records travel as raw byte
 * images. Spectrum frames become Spectrum objects carrying kind 1 or 2. Other frames become typed
 * records or int values under a text key. receiveData later tries the delivery helpers in turn and
 * emits the matching signal. None of the requests here takes a lock, and every request but
 * prepareTxBuff checks isBound before its codec call.
 */
#include "m28protocol.h"

#include "familydelivery.h"
#include "familyspectrum.h"
#include "framehandlers.h"
#include "mxx_comm.h"
#include "mxx_pack.h"

#include <QStringList>

namespace {

constexpr int FamilyId = 11;

std::shared_ptr<Spectrum> spectrumOf(const MXX_frame* frame, uint type)
{
    const unsigned char* payload = FrameHandlers::payload(frame);
    const std::size_t size = FrameHandlers::payloadSize(frame);
    auto spectrum = FamilySpectrum::makeSpectrum(FamilySpectrum::Layout::M28, payload, size);
    auto body = std::make_unique<M28_spectrum_data>();
    body->assign(payload, size);
    spectrum->setType(type);
    if (type == 2)
        spectrum->setAccTotalCnt(body->accTotalCount());
    FamilyDelivery::setDetectorValues(*spectrum, *body);
    return spectrum;
}

} // namespace

// Protocol is the first base, so it is already built when FlagshipRequests takes the reference to
// it.
M28Protocol::M28Protocol() : FlagshipRequests(static_cast<const Protocol&>(*this))
{
    // These names let queued deliveries carry the payloads; M28IdentResults is registered under
    // its spelled-out list type.
    qRegisterMetaType<std::shared_ptr<M28_spectrum_data>>("shared_ptr<M28_spectrum_data>");
    qRegisterMetaType<std::shared_ptr<M28_keyboard_data>>("shared_ptr<M28_keyboard_data>");
    qRegisterMetaType<std::shared_ptr<M28_pulse_data>>("shared_ptr<M28_pulse_data>");
    qRegisterMetaType<std::shared_ptr<M28_status>>("shared_ptr<M28_status>");
    qRegisterMetaType<std::shared_ptr<M28_progress_indication>>("shared_ptr<M28_progress_indication>");
    qRegisterMetaType<std::shared_ptr<M28_connman_data>>("shared_ptr<M28_connman_data>");
    qRegisterMetaType<std::shared_ptr<M28_cs_calib_data>>("shared_ptr<M28_cs_calib_data>");
    qRegisterMetaType<std::shared_ptr<M28_total_data>>("shared_ptr<M28_total_data>");
    qRegisterMetaType<std::shared_ptr<M28IdentResults>>("shared_ptr<QList<QStringList> >");
    qRegisterMetaType<std::shared_ptr<Spectrum>>();
    qRegisterMetaType<QStringList>();
}

void M28Protocol::bind(int connId, QThread*)
{
    // The worker thread is ignored: data arrives through the frame hooks below rather than through
    // a worker object.
    Protocol::bind(connId, nullptr);
    // Ids 10002 and 10008 carry spectra; each other id maps to one record or keyed-value handler.
    FamilyDelivery::hookFrames(connId, {{10002, detail::M28SpectrumEvent},
                                        {10008, detail::M28AccSpectrumEvent},
                                        {10003, detail::M28KeyboardEvent},
                                        {10005, detail::M28TotalEvent},
                                        {10004, detail::M28Gamma20HzEvent},
                                        {10006, detail::M28PulseDataEvent},
                                        {10007, detail::M28StatusEvent},
                                        {10010, detail::M28LightSensorEvent},
                                        {10011, detail::M28AlarmEvent},
                                        {10012, detail::M28ProgressIndicationEvent},
                                        {10013, detail::M28ConnmanEvent},
                                        {10014, detail::M28MessageEvent},
                                        {10015, detail::M28CsCalibEvent}});
}

// Requests with family 11's record sizes.
bool M28Protocol::getVersions(M28_versions& versions) const
{
    // Each request returns false without calling the codec when unbound; a codec return of 0 means
    // success.
    return isBound() && M28_get_versions(connId(), versions.data(), 1) == 0;
}

bool M28Protocol::getParams(M28_params& params) const
{
    return isBound() && M28_get_params(connId(), params.data(), 1) == 0;
}

bool M28Protocol::setParams(const M28_params& params) const
{
    return isBound() && M28_set_params(connId(), params.data(), 1) == 0;
}

bool M28Protocol::getStatus(M28_status& status) const
{
    return isBound() && M28_get_status(connId(), status.data(), 1) == 0;
}

bool M28Protocol::getMemoryUsage(M28_memory_usage& usage) const
{
    return isBound() && M28_get_memory_usage(connId(), usage.data(), 1) == 0;
}

bool M28Protocol::getUsbGadgetList(M28_usb_gadget_list* list) const
{
    // A null list fails before anything is sent.
    return list && isBound() && M28_get_usb_gadget_list(connId(), list->data(), 1) == 0;
}

bool M28Protocol::getWifiIpv4List(const QString& text, M28_wifi_ipv4_list* list) const
{
    // Zero-filled, so every byte of the request that the text does not cover is zero.
    unsigned char request[M30_TEXT_REQUEST_SIZE] = {};
    putText(request, sizeof request, text);
    return list && isBound() && M28_get_wifi_ipv4_list(connId(), request, list->data(), 1) == 0;
}

bool M28Protocol::getWifiIpv6List(const QString& text, M28_wifi_ipv6_list* list) const
{
    unsigned char request[M30_TEXT_REQUEST_SIZE] = {};
    putText(request, sizeof request, text);
    return list && isBound() && M28_get_wifi_ipv6_list(connId(), request, list->data(), 1) == 0;
}

// Family 11's own requests.
bool M28Protocol::storeMetadata(M28_ident_metadata_entry* entry) const
{
    return entry && isBound() && M28_store_metadata(connId(), entry->data(), 1) == 0;
}

bool M28Protocol::storeMeasurement(int value) const
{
    return sendInt(M28_store_measurement, value);
}

bool M28Protocol::identifyResults() const
{
    return isBound() && M28_get_identify_results(connId(), 1) == 0;
}

bool M28Protocol::startCsCalibration() const
{
    return isBound() && M28_start_cs_calibration(connId(), 1) == 0;
}

bool M28Protocol::stopCsCalibration() const
{
    return isBound() && M28_stop_cs_calibration(connId(), 1) == 0;
}

bool M28Protocol::setStabilization(int value) const
{
    return sendInt(M28_set_stabilization, value);
}

bool M28Protocol::getWifiList(int value, M28_wifi_list* list) const
{
    // The request is exactly the four bytes mxx_put_i32 writes.
    unsigned char request[4];
    mxx_put_i32(request, value);
    return list && isBound() && M28_get_wifi_list(connId(), request, list->data(), 1) == 0;
}

bool M28Protocol::setAutoconnect(const QString& text, int value) const
{
    WireRecord<M28_AUTOCONNECT_SIZE> request;
    // The text goes into bytes 0 to 63 and the u16 into bytes 64 and 65.
    request.setText(0, 64, text);
    // Only the low 16 bits are sent: 70000 goes out as 4464.
    request.setU16(64, quint16(value));
    return isBound() && M28_set_wifi_autoconnect(connId(), request.data(), 1) == 0;
}

bool M28Protocol::exportData(int value) const
{
    return sendInt(M28_export_data, value);
}

bool M28Protocol::modifyUser(M28_users_entry* entry) const
{
    return entry && isBound() && M28_modify_user(connId(), entry->data(), 1) == 0;
}

bool M28Protocol::setLoggedUser(int value) const
{
    return sendInt(M28_set_logged_user, value);
}

bool M28Protocol::getLoggedUser(int* value) const
{
    // value may be null; the call still counts as success and the reply is dropped.
    unsigned char reply[4] = {};
    if (!isBound() || M28_get_logged_user(connId(), reply, 1) != 0)
        return false;
    if (value)
        *value = mxx_get_i32(reply);
    return true;
}

bool M28Protocol::checkMassStorage() const
{
    return isBound() && M28_check_mass_storage(connId(), 1) == 0;
}

bool M28Protocol::formatMassStorage() const
{
    return isBound() && M28_format_mass_storage(connId(), 1) == 0;
}

bool M28Protocol::startAccumulatedSpectrum(int first, int second) const
{
    // For example, second -1 with a parameter block whose first u16 is 120, and first 3, sends 120
    // as the int32 at byte 0 and 3 as the u16 at byte 4. Any other second is sent unchanged.
    qint32 value = second;
    if (second == -1) {
        // The parameter block is read through getParams, so an unbound connection ends the request
        // here as well.
        auto params = std::make_unique<M28_params>();
        if (!getParams(*params))
            return false;
        value = params->firstWord();
    }
    unsigned char request[M28_START_ACC_SPECTRUM_SIZE];
    mxx_put_i32(request, value);
    mxx_put_u16(request + 4, quint16(first));
    return isBound() && M28_start_accumulated_spectrum(connId(), request, 1) == 0;
}

bool M28Protocol::prepareTxBuff(const M30_tx_buff_prepare_request& request, unsigned char* reply) const
{
    // Starts at -1, so a call that leaves the word unwritten fails; both the return value and the
    // word must be 0.
    int word = -1;
    return M28_tx_buff_prepare(connId(), request, reply, &word, 1) == 0 && word == 0;
}

bool M28Protocol::receiveData(QVariant& data)
{
    using namespace FamilyDelivery;
    using P = M28Protocol;
    // The helpers are tried in this order until one recognises the variant: keyed int values, then
    // records by type, then spectra by kind 1 or 2. The result is false when none matches, and
    // only the first match emits.
    return deliverValue<P>(this, data,
                           {{"alarms", &P::alarmData},
                            {"gamma_20hz", &P::total20HzData},
                            {"light_sensor", &P::lightSensorMonoData},
                            {"message", &P::messageData}}) ||
           deliverRecord(this, data, &P::totalData) ||
           deliverSpectrum<P>(this, data, {{1, &P::spectrumData}, {2, &P::accSpectrumData}}) ||
           deliverRecord(this, data, &P::keyboardData) || deliverRecord(this, data, &P::pulseData) ||
           deliverRecord(this, data, &P::statusData) || deliverRecord(this, data, &P::progressData) ||
           deliverRecord(this, data, &P::identResultsData) || deliverRecord(this, data, &P::connmanData) ||
           deliverRecord(this, data, &P::csCalibData);
}

namespace detail {

int M28SpectrumEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    // Kind 1 here and kind 2 in the next handler select spectrumData and accSpectrumData in
    // receiveData's table.
    return FrameHandlers::postSpectrum(FamilyId, spectrumOf(frame, 1), owner);
}

int M28AccSpectrumEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postSpectrum(FamilyId, spectrumOf(frame, 2), owner);
}

int M28KeyboardEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M28_keyboard_data>(FamilyId, frame, owner);
}

int M28Gamma20HzEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    // Posts under the same key that receiveData maps to total20HzData; the light-sensor, alarm and
    // message handlers pair with their keys the same way.
    return FrameHandlers::postValue(FamilyId, "gamma_20hz", frame, owner);
}

int M28TotalEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M28_total_data>(FamilyId, frame, owner);
}

int M28PulseDataEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M28_pulse_data>(FamilyId, frame, owner);
}

int M28StatusEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M28_status>(FamilyId, frame, owner);
}

int M28LightSensorEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postValue(FamilyId, "light_sensor", frame, owner);
}

int M28AlarmEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postValue(FamilyId, "alarms", frame, owner);
}

int M28ProgressIndicationEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M28_progress_indication>(FamilyId, frame, owner);
}

int M28ConnmanEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M28_connman_data>(FamilyId, frame, owner);
}

int M28MessageEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postValue(FamilyId, "message", frame, owner);
}

int M28CsCalibEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M28_cs_calib_data>(FamilyId, frame, owner);
}

} // namespace detail
