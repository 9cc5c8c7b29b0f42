/*
 * Implements the probe requests by packing each argument into a zeroed request buffer with the
 * mxx_put helpers and passing it to the matching M30 codec on the bound link. Every method tests
 * bound() first and, through &&, sends nothing when it is false; success means the codec returned
 * 0. Macros generate the plain, value, int and fetch-int groups, while requests with their own
 * layouts pack fields at fixed byte offsets. txBuffDownload chains three commands: the buffer info
 * step yields a handle, the virtual prepare step yields three result words, and chunk reads fill
 * the caller's buffer.
 */
#include "flagshiprequests.h"

#include "m30_comm.h"
#include "mxx_pack.h"
#include "protocol.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// An empty text leaves its zeroed field as it is.
void putTextIfAny(unsigned char* field, std::size_t width, const QString& text)
{
    if (!text.isEmpty())
        FlagshipRequests::putText(field, width, text);
}

// Takes a four-byte reply into an int when the command succeeded; otherwise the int keeps its value.
bool fetchInt(int result, const unsigned char* reply, int& value)
{
    if (result != 0)
        return false;
    value = mxx_get_i32(reply);
    return true;
}

} // namespace

// Only a reference is kept, so the Protocol must outlive this object.
FlagshipRequests::FlagshipRequests(const Protocol& link) : m_link(link) {}

FlagshipRequests::~FlagshipRequests() = default;

bool FlagshipRequests::bound() const
{
    return m_link.isBound();
}

int FlagshipRequests::linkId() const
{
    return m_link.connId();
}

void FlagshipRequests::putText(unsigned char* field, std::size_t width, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    mxx_put_text(field, width, utf8.constData(), std::size_t(utf8.size()));
}

// Requests without arguments.
#define FLAGSHIP_PLAIN_REQUEST(method, codec)                                                                \
    bool FlagshipRequests::method() const                                                                    \
    {                                                                                                        \
        return bound() && codec(linkId(), 1) == 0;                                                           \
    }
// Each line expands to a const method that sends only the link id; for example, restart() calls
// M30_restart(linkId(), 1).
FLAGSHIP_PLAIN_REQUEST(restart, M30_restart)
FLAGSHIP_PLAIN_REQUEST(powerOff, M30_power_off)
FLAGSHIP_PLAIN_REQUEST(welcome, M30_welcome)
FLAGSHIP_PLAIN_REQUEST(loadDefaultParams, M30_load_default_params)
FLAGSHIP_PLAIN_REQUEST(setDefaultParams, M30_set_default_params)
FLAGSHIP_PLAIN_REQUEST(reaquireBg, M30_reacquire_background)
FLAGSHIP_PLAIN_REQUEST(clearAccumulatedSpectrum, M30_clear_accumulated_spectrum)
FLAGSHIP_PLAIN_REQUEST(stopAccumulatedSpectrum, M30_stop_accumulated_spectrum)
FLAGSHIP_PLAIN_REQUEST(stopRecordAudio, M30_stop_record_audio)
FLAGSHIP_PLAIN_REQUEST(stopAudio, M30_stop_audio)
#undef FLAGSHIP_PLAIN_REQUEST

// Requests that send one int: by value where the codec takes an int, as four bytes where it takes a request.
#define FLAGSHIP_VALUE_REQUEST(method, codec)                                                                \
    bool FlagshipRequests::method(int value) const                                                           \
    {                                                                                                        \
        return bound() && codec(linkId(), value, 1) == 0;                                                    \
    }
FLAGSHIP_VALUE_REQUEST(setupDisplay, M30_setup_display)
FLAGSHIP_VALUE_REQUEST(setGpsPower, M30_set_gps_power)
FLAGSHIP_VALUE_REQUEST(confirmAlarms, M30_confirm_alarms)
FLAGSHIP_VALUE_REQUEST(recordSurvey, M30_record_survey)
#undef FLAGSHIP_VALUE_REQUEST

#define FLAGSHIP_INT_REQUEST(method, codec)                                                                  \
    bool FlagshipRequests::method(int value) const                                                           \
    {                                                                                                        \
        return sendInt(codec, value);                                                                        \
    }
FLAGSHIP_INT_REQUEST(emulateKey, M30_emulate_key)
FLAGSHIP_INT_REQUEST(setEventFilter, M30_set_event_filter)
FLAGSHIP_INT_REQUEST(playAudio, M30_play_audio)
FLAGSHIP_INT_REQUEST(setWifi, M30_set_wifi)
#undef FLAGSHIP_INT_REQUEST

// Requests that fill the caller's record from the reply.
bool FlagshipRequests::getTime(M30_date_time& dateTime) const
{
    return bound() && M30_get_time(linkId(), dateTime.data(), 1) == 0;
}

bool FlagshipRequests::getDate(M30_date_time& dateTime) const
{
    return bound() && M30_get_date(linkId(), dateTime.data(), 1) == 0;
}

bool FlagshipRequests::getMotionSensorData(M30_motion_sensor& data) const
{
    return bound() && M30_get_motion_sensor_data(linkId(), data.data(), 1) == 0;
}

// Requests that fill an int from a four-byte reply.
#define FLAGSHIP_FETCH_INT_REQUEST(method, codec)                                                            \
    bool FlagshipRequests::method(int& value) const                                                          \
    {                                                                                                        \
        unsigned char reply[4];                                                                              \
        mxx_put_i32(reply, value);                                                                           \
        return bound() && fetchInt(codec(linkId(), reply, 1), reply, value);                                 \
    }
// The four reply bytes start as the caller's value. fetchInt replaces value only when the codec
// returns 0, and an unbound link returns false without calling the codec.
FLAGSHIP_FETCH_INT_REQUEST(getEventFilter, M30_get_event_filter)
FLAGSHIP_FETCH_INT_REQUEST(getGpsPower, M30_get_gps_power)
FLAGSHIP_FETCH_INT_REQUEST(startRecordAudio, M30_start_record_audio)
FLAGSHIP_FETCH_INT_REQUEST(getLeds, M30_get_leds)
#undef FLAGSHIP_FETCH_INT_REQUEST

bool FlagshipRequests::sendInt(int (*codec)(int, const void*, int), int value) const
{
    // The codec receives the four-byte buffer, not the int itself.
    unsigned char request[4] = {};
    mxx_put_i32(request, value);
    return bound() && codec(linkId(), request, 1) == 0;
}

bool FlagshipRequests::sendText(int (*codec)(int, const void*, int), int width, const QString& text) const
{
    // The field is sized to width and zeroed before the text goes in, so bytes past the text stay
    // 0.
    std::vector<unsigned char> request(std::size_t(width), 0);
    putText(request.data(), request.size(), text);
    return bound() && codec(linkId(), request.data(), 1) == 0;
}

bool FlagshipRequests::setTime(const M30_date_time& dateTime) const
{
    return bound() && M30_set_time(linkId(), dateTime.data(), 1) == 0;
}

bool FlagshipRequests::setDate(const M30_date_time& dateTime) const
{
    return bound() && M30_set_date(linkId(), dateTime.data(), 1) == 0;
}

bool FlagshipRequests::checkCalibDate(int value, M30_check_calib* reply) const
{
    unsigned char request[4] = {};
    mxx_put_i32(request, value);
    // reply is tested first, so a null reply sends nothing and returns false.
    return reply && bound() && M30_check_calib_date(linkId(), request, reply->data(), 1) == 0;
}

bool FlagshipRequests::prepareNoteDB(int value, int& reply) const
{
    unsigned char request[4] = {};
    unsigned char answer[4] = {};
    mxx_put_i32(request, value);
    // The answer buffer starts as the caller's reply value, and that value survives a failed or
    // unbound call.
    mxx_put_i32(answer, reply);
    return bound() && fetchInt(M30_prepare_note_db(linkId(), request, answer, 1), answer, reply);
}

bool FlagshipRequests::deleteRecord(int first, int second, int third, int fourth) const
{
    // first takes bytes 0-3 and second bytes 4-7; third and fourth go out as 16-bit words at 8 and
    // 10. The casts keep the low 16 bits, so 70000 goes out as 4464.
    unsigned char request[M30_DELETE_RECORD_SIZE] = {};
    mxx_put_i32(request, first);
    mxx_put_i32(request + 4, second);
    mxx_put_u16(request + 8, quint16(third));
    mxx_put_u16(request + 10, quint16(fourth));
    return bound() && M30_delete_record_id(linkId(), request, 1) == 0;
}

bool FlagshipRequests::setInhibition(int first, int second) const
{
    unsigned char request[4] = {};
    // Both values are cut to 16 bits, one at byte 0 and one at byte 2.
    mxx_put_u16(request, quint16(first));
    mxx_put_u16(request + 2, quint16(second));
    return bound() && M30_set_inhibition(linkId(), request, 1) == 0;
}

bool FlagshipRequests::getInhitibion(int& first, int& second) const
{
    unsigned char reply[4] = {};
    // The outs are written only after a successful reply; each is read unsigned, in the range 0 to
    // 65535.
    if (!bound() || M30_get_inhibition(linkId(), reply, 1) != 0)
        return false;
    first = mxx_get_u16(reply);
    second = mxx_get_u16(reply + 2);
    return true;
}

bool FlagshipRequests::assignNote(int first, int second) const
{
    unsigned char request[8] = {};
    mxx_put_i32(request, first);
    mxx_put_i32(request + 4, second);
    return bound() && M30_assign_note(linkId(), request, 1) == 0;
}

bool FlagshipRequests::setAdcParameter(int first, int second) const
{
    unsigned char request[8] = {};
    mxx_put_i32(request, first);
    mxx_put_i32(request + 4, second);
    return bound() && M30_set_adc_param(linkId(), request, 1) == 0;
}

bool FlagshipRequests::setLeds(int mask) const
{
    // Bit 0 of mask becomes 512, bit 1 becomes 64, and 1 is always added. So mask 3 sends 512 + 64
    // + 1 = 577, and mask 0 sends 1.
    return sendInt(M30_set_leds, (mask & 1) * 512 + (mask & 2) * 32 + 1);
}

bool FlagshipRequests::setGuiSerial(const QString& serial) const
{
    return sendText(M30_set_gui_serial, M30_SERIAL_TEXT_SIZE, serial);
}

bool FlagshipRequests::setPassphrase(const QString& passphrase) const
{
    return sendText(M30_set_passphrase, M30_TEXT_REQUEST_SIZE, passphrase);
}

bool FlagshipRequests::connectWifi(const QString& text, int value) const
{
    // The value takes bytes 0-1, cut to 16 bits, and the text field follows from byte 2.
    unsigned char request[M30_CONNECT_WIFI_SIZE] = {};
    mxx_put_u16(request, quint16(value));
    putText(request + 2, M30_TEXT_REQUEST_SIZE, text);
    return bound() && M30_connect_wifi(linkId(), request, 1) == 0;
}

bool FlagshipRequests::setIpv4(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                               const QString& t5) const
{
    // Five text fields sit at offsets 0, 64, 80, 100 and 120, with widths 64, 16, 20, 20 and 20;
    // an empty argument keeps its field zeroed.
    unsigned char request[M30_IPV4_SIZE] = {};
    putTextIfAny(request, 64, t1);
    putTextIfAny(request + 64, 16, t2);
    putTextIfAny(request + 80, 20, t3);
    putTextIfAny(request + 100, 20, t4);
    putTextIfAny(request + 120, 20, t5);
    return bound() && M30_set_ipv4(linkId(), request, 1) == 0;
}

bool FlagshipRequests::setIpv6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                               const QString& t5) const
{
    // The fields sit at 0, 64, 80, 144 and 152. Bytes 110 to 143, between the third and fourth
    // fields, are never written and stay 0.
    unsigned char request[M30_IPV6_SIZE] = {};
    putTextIfAny(request, 64, t1);
    putTextIfAny(request + 64, 16, t2);
    putTextIfAny(request + 80, 30, t3);
    putTextIfAny(request + 144, 8, t4);
    putTextIfAny(request + 152, 32, t5);
    return bound() && M30_set_ipv6(linkId(), request, 1) == 0;
}

bool FlagshipRequests::setNameServers(const QString& first, const QString& second) const
{
    unsigned char request[M30_NAMESERVERS_SIZE] = {};
    // second goes into the 20-byte field at byte 0, and first into the 32-byte field at byte 20.
    putTextIfAny(request, 20, second);
    putTextIfAny(request + 20, 32, first);
    return bound() && M30_set_nameservers(linkId(), request, 1) == 0;
}

bool FlagshipRequests::saveCalibLog(int value, const QString& text) const
{
    // Bytes 0-3 and 12-23 stay 0, bytes 4-7 hold -1 and bytes 8-11 the value; the text takes 256
    // bytes from byte 24.
    unsigned char request[M30_CALIB_LOG_SIZE] = {};
    mxx_put_i32(request + 4, -1);
    mxx_put_i32(request + 8, value);
    putText(request + 24, 256, text);
    return bound() && M30_save_calib_log(linkId(), request, 1) == 0;
}

bool FlagshipRequests::prepareTxBuff(const M30_tx_buff_prepare_request& request, unsigned char* reply) const
{
    // It does not test bound() itself; txBuffDownload calls it only after bound() and the info
    // step have succeeded.
    return M30_tx_buff_prepare(linkId(), request, reply, 1) == 0;
}

bool FlagshipRequests::txBuffDownload(int kind, unsigned int id, int s1, int s2, int s3, int s4, int* r1,
                                      int* r2, int* r3, char* buffer, int* total, int capacity) const
{
    // The three outs are gathered so that both failure paths before the chunk loop can zero the
    // non-null ones.
    int* const results[3] = {r1, r2, r3};
    auto clearResults = [&] {
        for (int* r : results)
            if (r)
                *r = 0;
    };

    unsigned char info[M30_TX_BUFF_INFO_SIZE] = {};
    if (!bound() || M30_tx_buff_info(linkId(), 0, info, 1) != 0) {
        clearResults();
        return false;
    }
    // The handle is read from bytes 4-7 of the info reply and goes into every chunk request.
    const qint32 handle = mxx_get_i32(info + 4);

    M30_tx_buff_prepare_request prepare = {};
    // The six prepare words, in order, are kind, id and s1 to s4.
    const int words[6] = {kind, int(id), s1, s2, s3, s4};
    std::copy(std::begin(words), std::end(words), prepare.words);
    unsigned char prepared[M30_TX_BUFF_PREPARE_SIZE] = {};
    if (!prepareTxBuff(prepare, prepared)) {
        clearResults();
        return false;
    }
    // The three results come from bytes 4, 8 and 12 of the prepare reply, and are written only
    // once prepare succeeds.
    for (int i = 0; i < 3; ++i)
        if (results[i])
            *results[i] = mxx_get_i32(prepared + 4 * (i + 1));
    if (total)
        *total = 0;

    // Every chunk but the last carries at least one byte and the offset never passes the capacity, so at
    // most capacity + 1 chunks are asked for.
    const qint64 room = (buffer && capacity > 0) ? capacity : 0;
    // Holds one chunk reply: its first four bytes are the chunk length, and the data follows after
    // M30_TX_BUFF_CHUNK_HEADER bytes.
    std::vector<unsigned char> chunk(M30_TX_BUFF_CHUNK_SIZE);
    qint64 offset = 0;
    bool complete = false;
    // With a null buffer, or a capacity of 0 or less, room is 0. Then one request is made, and
    // only an immediate zero-length chunk succeeds.
    for (qint64 asked = 0; asked <= room; ++asked) {
        const M30_tx_buff_get_request get = {qint32(offset), handle, qint32(id)};
        int received = 0;
        // A failed command, or a reply too short to hold the length word, ends the download as
        // incomplete.
        if (M30_tx_buff_get_chunk(linkId(), get, chunk.data(), &received, 1) != 0 || received < 4)
            break;
        const quint32 length = mxx_get_u32(chunk.data());
        // A zero length marks the end and is the only way this method returns true.
        if (length == 0) {
            complete = true;
            break;
        }
        // The stated length must be carried by the reply and fit the buffer.
        if (qint64(length) > received - M30_TX_BUFF_CHUNK_HEADER || length > room - offset)
            break;
        // Example: capacity 10000 with chunks of 8000 and 2000, then 0, takes three requests and
        // returns true with total 10000. A 1-byte chunk in place of the 0 fails the room check and
        // returns false, still with total 10000.
        std::memcpy(buffer + offset, chunk.data() + M30_TX_BUFF_CHUNK_HEADER, length);
        offset += length;
    }
    // total reports the bytes copied, also when the download stops early.
    if (total)
        *total = int(offset);
    return complete;
}
