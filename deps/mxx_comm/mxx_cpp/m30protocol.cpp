#include "m30protocol.h"

#include "familydelivery.h"
#include "framehandlers.h"
#include "mxx_comm.h"
#include "mxx_pack.h"

#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr int FamilyId = 12;

void putText(unsigned char* field, std::size_t width, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    mxx_put_text(field, width, utf8.constData(), std::size_t(utf8.size()));
}

// An empty text leaves its zeroed field as it is.
void putTextIfAny(unsigned char* field, std::size_t width, const QString& text)
{
    if (!text.isEmpty())
        putText(field, width, text);
}

// Takes a four-byte reply into an int when the command succeeded; otherwise the int keeps its value.
bool fetchInt(int result, const unsigned char* reply, int& value)
{
    if (result != 0)
        return false;
    value = mxx_get_i32(reply);
    return true;
}

// Spectrum type for the kind of a spectrum frame.
uint spectrumType(quint16 kind)
{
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

M30Protocol::M30Protocol()
{
    registerM30RecordTypes();
    qRegisterMetaType<std::shared_ptr<Spectrum>>();
    qRegisterMetaType<QStringList>();
}

void M30Protocol::bind(int connId, QThread*)
{
    Protocol::bind(connId, nullptr);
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
M30_PLAIN_REQUEST(restart, M30_restart)
M30_PLAIN_REQUEST(powerOff, M30_power_off)
M30_PLAIN_REQUEST(welcome, M30_welcome)
M30_PLAIN_REQUEST(loadDefaultParams, M30_load_default_params)
M30_PLAIN_REQUEST(setDefaultParams, M30_set_default_params)
M30_PLAIN_REQUEST(reaquireBg, M30_reacquire_background)
M30_PLAIN_REQUEST(startCsStab, M30_start_cs_stab_acc_spectrum)
M30_PLAIN_REQUEST(stopCsStab, M30_stop_cs_stab_acc_spectrum)
M30_PLAIN_REQUEST(clearAccumulatedSpectrum, M30_clear_accumulated_spectrum)
M30_PLAIN_REQUEST(stopAccumulatedSpectrum, M30_stop_accumulated_spectrum)
M30_PLAIN_REQUEST(startAssay, M30_start_assay_acc_spectrum)
M30_PLAIN_REQUEST(stopAssay, M30_stop_assay_acc_spectrum)
M30_PLAIN_REQUEST(storeAssay, M30_store_assay)
M30_PLAIN_REQUEST(stopRecordAudio, M30_stop_record_audio)
M30_PLAIN_REQUEST(stopAudio, M30_stop_audio)
M30_PLAIN_REQUEST(linearizate, M30_linearizate)
M30_PLAIN_REQUEST(wifiScan, M30_wifi_scan)
M30_PLAIN_REQUEST(requestAssayResult, M30_send_assay_results)
M30_PLAIN_REQUEST(assayCalculation, M30_assay_calculation)
M30_PLAIN_REQUEST(sessionToMaintainer, M30_session_to_maintainer)
#undef M30_PLAIN_REQUEST

// Requests that send one int: by value where the codec takes an int, as four bytes where it takes a request.
#define M30_VALUE_REQUEST(method, codec)                                                                     \
    bool M30Protocol::method(int value) const                                                                \
    {                                                                                                        \
        return isBound() && codec(connId(), value, 1) == 0;                                                  \
    }
M30_VALUE_REQUEST(setupDisplay, M30_setup_display)
M30_VALUE_REQUEST(setGpsPower, M30_set_gps_power)
M30_VALUE_REQUEST(confirmAlarms, M30_confirm_alarms)
M30_VALUE_REQUEST(startAccumulatedSpectrum, M30_start_accumulated_spectrum)
M30_VALUE_REQUEST(recordSurvey, M30_record_survey)
#undef M30_VALUE_REQUEST

#define M30_INT_REQUEST(method, codec)                                                                       \
    bool M30Protocol::method(int value) const                                                                \
    {                                                                                                        \
        return sendInt(codec, value);                                                                        \
    }
M30_INT_REQUEST(emulateKey, M30_emulate_key)
M30_INT_REQUEST(setEventFilter, M30_set_event_filter)
M30_INT_REQUEST(playAudio, M30_play_audio)
M30_INT_REQUEST(setLinearizationSpect, M30_set_linearization_spect)
M30_INT_REQUEST(setHv, M30_set_hv)
M30_INT_REQUEST(setWifi, M30_set_wifi)
M30_INT_REQUEST(setLookupTable, M30_set_lookup_table)
#undef M30_INT_REQUEST

bool M30Protocol::sendInt(int (*codec)(int, const void*, int), int value) const
{
    unsigned char request[4] = {};
    mxx_put_i32(request, value);
    return isBound() && codec(connId(), request, 1) == 0;
}

bool M30Protocol::sendText(int (*codec)(int, const void*, int), int width, const QString& text) const
{
    std::vector<unsigned char> request(std::size_t(width), 0);
    putText(request.data(), request.size(), text);
    return isBound() && codec(connId(), request.data(), 1) == 0;
}

// Requests that fill the caller's record from the reply.
#define M30_FETCH_REQUEST(method, Record, codec)                                                             \
    bool M30Protocol::method(Record& record) const                                                           \
    {                                                                                                        \
        return isBound() && codec(connId(), record.data(), 1) == 0;                                          \
    }
M30_FETCH_REQUEST(getVersions, M30_versions, M30_get_versions)
M30_FETCH_REQUEST(getTime, M30_date_time, M30_get_time)
M30_FETCH_REQUEST(getDate, M30_date_time, M30_get_date)
M30_FETCH_REQUEST(getParams, M30_params, M30_get_params)
M30_FETCH_REQUEST(getStatus, M30_status, M30_get_status)
M30_FETCH_REQUEST(getMemoryUsage, M30_memory_usage, M30_get_memory_usage)
M30_FETCH_REQUEST(getMotionSensorData, M30_motion_sensor, M30_get_motion_sensor_data)
#undef M30_FETCH_REQUEST

bool M30Protocol::getUsbGadgetList(M30_usb_gadget_list* list) const
{
    return list && isBound() && M30_get_usb_gadget_list(connId(), list->data(), 1) == 0;
}

// Requests that fill an int from a four-byte reply.
#define M30_FETCH_INT_REQUEST(method, codec)                                                                 \
    bool M30Protocol::method(int& value) const                                                               \
    {                                                                                                        \
        unsigned char reply[4];                                                                              \
        mxx_put_i32(reply, value);                                                                           \
        return isBound() && fetchInt(codec(connId(), reply, 1), reply, value);                               \
    }
M30_FETCH_INT_REQUEST(getEventFilter, M30_get_event_filter)
M30_FETCH_INT_REQUEST(getGpsPower, M30_get_gps_power)
M30_FETCH_INT_REQUEST(startRecordAudio, M30_start_record_audio)
M30_FETCH_INT_REQUEST(getLeds, M30_get_leds)
#undef M30_FETCH_INT_REQUEST

bool M30Protocol::setTime(const M30_date_time& dateTime) const
{
    return isBound() && M30_set_time(connId(), dateTime.data(), 1) == 0;
}

bool M30Protocol::setDate(const M30_date_time& dateTime) const
{
    return isBound() && M30_set_date(connId(), dateTime.data(), 1) == 0;
}

bool M30Protocol::setParams(const M30_params& params) const
{
    return isBound() && M30_set_params(connId(), params.data(), 1) == 0;
}

bool M30Protocol::checkCalibDate(int value, M30_check_calib* reply) const
{
    unsigned char request[4] = {};
    mxx_put_i32(request, value);
    return reply && isBound() && M30_check_calib_date(connId(), request, reply->data(), 1) == 0;
}

bool M30Protocol::prepareNoteDB(int value, int& reply) const
{
    unsigned char request[4] = {};
    unsigned char answer[4] = {};
    mxx_put_i32(request, value);
    mxx_put_i32(answer, reply);
    return isBound() && fetchInt(M30_prepare_note_db(connId(), request, answer, 1), answer, reply);
}

bool M30Protocol::deleteRecord(int first, int second, int third, int fourth) const
{
    unsigned char request[M30_DELETE_RECORD_SIZE] = {};
    mxx_put_i32(request, first);
    mxx_put_i32(request + 4, second);
    mxx_put_u16(request + 8, quint16(third));
    mxx_put_u16(request + 10, quint16(fourth));
    return isBound() && M30_delete_record_id(connId(), request, 1) == 0;
}

bool M30Protocol::setInhibition(int first, int second) const
{
    unsigned char request[4] = {};
    mxx_put_u16(request, quint16(first));
    mxx_put_u16(request + 2, quint16(second));
    return isBound() && M30_set_inhibition(connId(), request, 1) == 0;
}

bool M30Protocol::getInhitibion(int& first, int& second) const
{
    unsigned char reply[4] = {};
    if (!isBound() || M30_get_inhibition(connId(), reply, 1) != 0)
        return false;
    first = mxx_get_u16(reply);
    second = mxx_get_u16(reply + 2);
    return true;
}

bool M30Protocol::assignNote(int first, int second) const
{
    unsigned char request[8] = {};
    mxx_put_i32(request, first);
    mxx_put_i32(request + 4, second);
    return isBound() && M30_assign_note(connId(), request, 1) == 0;
}

bool M30Protocol::setAdcParameter(int first, int second) const
{
    unsigned char request[8] = {};
    mxx_put_i32(request, first);
    mxx_put_i32(request + 4, second);
    return isBound() && M30_set_adc_param(connId(), request, 1) == 0;
}

bool M30Protocol::setLeds(int mask) const
{
    return sendInt(M30_set_leds, (mask & 1) * 512 + (mask & 2) * 32 + 1);
}

bool M30Protocol::setGuiSerial(const QString& serial) const
{
    return sendText(M30_set_gui_serial, M30_SERIAL_TEXT_SIZE, serial);
}

bool M30Protocol::writeLog(const QString& text) const
{
    return sendText(M30_write_log, M30_TEXT_REQUEST_SIZE, text);
}

bool M30Protocol::setPassphrase(const QString& passphrase) const
{
    return sendText(M30_set_passphrase, M30_TEXT_REQUEST_SIZE, passphrase);
}

bool M30Protocol::getWifiIpv4List(const QString& text, M30_wifi_ipv4_list* list) const
{
    unsigned char request[M30_TEXT_REQUEST_SIZE] = {};
    putText(request, sizeof request, text);
    return list && isBound() && M30_get_wifi_ipv4_list(connId(), request, list->data(), 1) == 0;
}

bool M30Protocol::getWifiIpv6List(const QString& text, M30_wifi_ipv6_list* list) const
{
    unsigned char request[M30_TEXT_REQUEST_SIZE] = {};
    putText(request, sizeof request, text);
    return list && isBound() && M30_get_wifi_ipv6_list(connId(), request, list->data(), 1) == 0;
}

bool M30Protocol::connectWifi(const QString& text, int value) const
{
    unsigned char request[M30_CONNECT_WIFI_SIZE] = {};
    mxx_put_u16(request, quint16(value));
    putText(request + 2, M30_TEXT_REQUEST_SIZE, text);
    return isBound() && M30_connect_wifi(connId(), request, 1) == 0;
}

bool M30Protocol::setIpv4(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                          const QString& t5) const
{
    unsigned char request[M30_IPV4_SIZE] = {};
    putTextIfAny(request, 64, t1);
    putTextIfAny(request + 64, 16, t2);
    putTextIfAny(request + 80, 20, t3);
    putTextIfAny(request + 100, 20, t4);
    putTextIfAny(request + 120, 20, t5);
    return isBound() && M30_set_ipv4(connId(), request, 1) == 0;
}

bool M30Protocol::setIpv6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                          const QString& t5) const
{
    unsigned char request[M30_IPV6_SIZE] = {};
    putTextIfAny(request, 64, t1);
    putTextIfAny(request + 64, 16, t2);
    putTextIfAny(request + 80, 30, t3);
    putTextIfAny(request + 144, 8, t4);
    putTextIfAny(request + 152, 32, t5);
    return isBound() && M30_set_ipv6(connId(), request, 1) == 0;
}

bool M30Protocol::setNameServers(const QString& first, const QString& second) const
{
    unsigned char request[M30_NAMESERVERS_SIZE] = {};
    putTextIfAny(request, 20, second);
    putTextIfAny(request + 20, 32, first);
    return isBound() && M30_set_nameservers(connId(), request, 1) == 0;
}

bool M30Protocol::saveCalibLog(int value, const QString& text) const
{
    unsigned char request[M30_CALIB_LOG_SIZE] = {};
    mxx_put_i32(request + 4, -1);
    mxx_put_i32(request + 8, value);
    putText(request + 24, 256, text);
    return isBound() && M30_save_calib_log(connId(), request, 1) == 0;
}

bool M30Protocol::getCalibrationMethodNames(M30_calibration_method_name& names, int& status) const
{
    return isBound() && M30_get_calibration_method_names(connId(), names.data(), &status, 1) == 0;
}

bool M30Protocol::getCalibMethods(const QString& name, M30_calibration_methods& methods, int& status) const
{
    unsigned char request[M30_METHOD_NAME_SIZE] = {};
    putText(request, sizeof request, name);
    return isBound() && M30_get_calibration_methods(connId(), request, methods.data(), &status, 1) == 0;
}

bool M30Protocol::saveCalibMethods(const M30_calibration_methods& methods, int& status) const
{
    return isBound() && M30_save_calibration_methods(connId(), methods.data(), &status, 1) == 0;
}

bool M30Protocol::saveCalibSpect(const QString& name, int index, int& status) const
{
    unsigned char request[M30_CALIB_SPECT_REQUEST_SIZE] = {};
    mxx_put_u16(request, quint16(index));
    putText(request + 2, M30_METHOD_NAME_SIZE, name);
    return isBound() && M30_save_calibration_spect(connId(), request, &status, 1) == 0;
}

bool M30Protocol::uploadCalibSpect(const M30_spectrum_data& body, const QString& name, int index, int type,
                                   int& status) const
{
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
    unsigned char request[M30_CALIB_SPECT_REQUEST_SIZE] = {};
    mxx_put_u16(request, quint16(spectrumIndex));
    mxx_put_u16(request + 18, quint16(methodIndex));
    mxx_put_u16(request + 20, quint16(type));
    return isBound() &&
           M30_download_calibration_spectrum(connId(), request, spectrum.data(), &status, 1) == 0;
}

bool M30Protocol::prepareTxBuff(const M30_tx_buff_prepare_request& request, unsigned char* reply) const
{
    return M30_tx_buff_prepare(connId(), request, reply, 1) == 0;
}

bool M30Protocol::txBuffDownload(int kind, unsigned int id, int s1, int s2, int s3, int s4, int* r1, int* r2,
                                 int* r3, char* buffer, int* total, int capacity) const
{
    int* const results[3] = {r1, r2, r3};
    auto clearResults = [&] {
        for (int* r : results)
            if (r)
                *r = 0;
    };

    unsigned char info[M30_TX_BUFF_INFO_SIZE] = {};
    if (!isBound() || M30_tx_buff_info(connId(), 0, info, 1) != 0) {
        clearResults();
        return false;
    }
    const qint32 handle = mxx_get_i32(info + 4);

    M30_tx_buff_prepare_request prepare = {};
    const int words[6] = {kind, int(id), s1, s2, s3, s4};
    std::copy(std::begin(words), std::end(words), prepare.words);
    unsigned char prepared[M30_TX_BUFF_PREPARE_SIZE] = {};
    if (!prepareTxBuff(prepare, prepared)) {
        clearResults();
        return false;
    }
    for (int i = 0; i < 3; ++i)
        if (results[i])
            *results[i] = mxx_get_i32(prepared + 4 * (i + 1));
    if (total)
        *total = 0;

    // Every chunk but the last carries at least one byte and the offset never passes the capacity, so at
    // most capacity + 1 chunks are asked for.
    const qint64 room = (buffer && capacity > 0) ? capacity : 0;
    std::vector<unsigned char> chunk(M30_TX_BUFF_CHUNK_SIZE);
    qint64 offset = 0;
    bool complete = false;
    for (qint64 asked = 0; asked <= room; ++asked) {
        // A reply that is not copied (empty, or longer than the chunk room) leaves an impossible length.
        std::fill(chunk.begin(), chunk.end(), 0);
        mxx_put_u32(chunk.data(), 0xFFFFFFFFu);
        const M30_tx_buff_get_request get = {qint32(offset), handle, qint32(id)};
        if (M30_tx_buff_get(connId(), get, chunk.data(), 1) != 0)
            break;
        const quint32 length = mxx_get_u32(chunk.data());
        if (length == 0) {
            complete = true;
            break;
        }
        if (length > M30_TX_BUFF_CHUNK_DATA_MAX || length > room - offset)
            break;
        std::memcpy(buffer + offset, chunk.data() + M30_TX_BUFF_CHUNK_HEADER, length);
        offset += length;
    }
    if (total)
        *total = int(offset);
    return complete;
}

bool M30Protocol::receiveData(QVariant& data)
{
    using namespace FamilyDelivery;
    using P = M30Protocol;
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
    const unsigned char* payload = FrameHandlers::payload(frame);
    const std::size_t size = FrameHandlers::payloadSize(frame);
    const quint16 kind = size >= 2 ? mxx_get_u16(payload) : 0;
    auto body = std::make_unique<M30_spectrum_data>();
    if (size > 2)
        body->assign(payload + 2, size - 2);

    // Channels: as stated, at most 1024 and at most what the frame carries.
    const std::size_t received =
        size > 2 + M30_spectrum_data::CountsOffset ? (size - 2 - M30_spectrum_data::CountsOffset) / 4 : 0;
    const int channels =
        int(qMin<quint64>(qMin<quint64>(body->channelCount(), M30_spectrum_data::MaxChannels), received));
    QVector<int> counts(channels);
    for (int i = 0; i < channels; ++i)
        counts[i] = int(body->count(i));
    if (!counts.isEmpty())
        counts.last() = 0;

    auto spectrum = std::make_shared<Spectrum>(counts, uint(body->liveTime()), uint(body->clockTime()),
                                               body->totalCount(), body->sequenceNumber(),
                                               float(body->fwhmCs137x100() / 100.0));
    spectrum->setType(spectrumType(kind));
    FamilyDelivery::setDetectorValues(*spectrum, *body);
    spectrum->setActSample(body->actualSample());
    spectrum->setTotalSample(body->totalSample());
    spectrum->setFinished(body->finished());
    return FrameHandlers::postSpectrum(FamilyId, spectrum, owner);
}

int M30KeyboardEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M30_keyboard_data>(FamilyId, frame, owner);
}

int M30Gamma20HzEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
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
    return FrameHandlers::postValue(FamilyId, "cs_stab_results", frame, owner);
}

int M30MessageEvent(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M30_message_event>(FamilyId, frame, owner);
}

} // namespace detail
