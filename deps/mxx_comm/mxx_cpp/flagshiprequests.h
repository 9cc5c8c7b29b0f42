#ifndef MXX_CPP_FLAGSHIPREQUESTS_H
#define MXX_CPP_FLAGSHIPREQUESTS_H

#include "m30records.h"

#include <QString>

#include <cstddef>

class Protocol;

// The requests that the TQ70 probe (family 12) and its sister family M28 (11) share: the same commands,
// records and layouts, sent on the link of the protocol object that holds them. Each blocks until the reply
// or the time-out and returns true exactly when the command succeeded (a reply record is filled only then).
class FlagshipRequests
{
public:
    explicit FlagshipRequests(const Protocol& link);
    virtual ~FlagshipRequests();
    FlagshipRequests(const FlagshipRequests&) = delete;
    FlagshipRequests& operator=(const FlagshipRequests&) = delete;

    // Requests without arguments.
    bool restart() const;
    bool powerOff() const;
    bool welcome() const;
    bool loadDefaultParams() const;
    bool setDefaultParams() const;
    bool reaquireBg() const;
    bool clearAccumulatedSpectrum() const;
    bool stopAccumulatedSpectrum() const;
    bool stopRecordAudio() const;
    bool stopAudio() const;

    // Requests that send one int.
    bool emulateKey(int key) const;
    bool setEventFilter(int mask) const;
    bool setupDisplay(int value) const;
    bool setGpsPower(int value) const;
    bool confirmAlarms(int value) const;
    bool recordSurvey(int value) const;
    bool playAudio(int value) const;
    bool setWifi(int value) const;

    // Requests that fill the caller's record or int from the reply.
    bool getTime(M30_date_time& dateTime) const;
    bool getDate(M30_date_time& dateTime) const;
    bool getEventFilter(int& mask) const;
    bool getGpsPower(int& power) const;
    bool startRecordAudio(int& value) const;
    bool getMotionSensorData(M30_motion_sensor& data) const;
    // The raw LED word of command 8302.
    bool getLeds(int& word) const;

    // Requests that send the caller's record.
    bool setTime(const M30_date_time& dateTime) const;
    bool setDate(const M30_date_time& dateTime) const;

    // Requests that send an int and fill a reply.
    bool checkCalibDate(int value, M30_check_calib* reply) const;
    bool prepareNoteDB(int value, int& reply) const;

    // Requests with layouts of their own.
    bool deleteRecord(int first, int second, int third, int fourth) const;
    bool setInhibition(int first, int second) const;
    bool getInhitibion(int& first, int& second) const;
    bool assignNote(int first, int second) const;
    bool setAdcParameter(int first, int second) const;
    bool setLeds(int mask) const;
    bool setGuiSerial(const QString& serial) const;
    bool setPassphrase(const QString& passphrase) const;
    bool connectWifi(const QString& text, int value) const;
    bool setIpv4(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                 const QString& t5) const;
    bool setIpv6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                 const QString& t5) const;
    bool setNameServers(const QString& first, const QString& second) const;
    bool saveCalibLog(int value, const QString& text) const;

    // Downloads one transfer buffer of the probe into buffer (capacity bytes) in chunks. The three result
    // outs and total may be null. False when a step fails, a chunk reports more than 8170 bytes or more than
    // its reply carries, or would pass the end of the buffer; total then holds the bytes received so far.
    bool txBuffDownload(int kind, unsigned int id, int s1, int s2, int s3, int s4, int* r1, int* r2, int* r3,
                        char* buffer, int* total, int capacity) const;

    // Writes text into a zeroed field of width bytes as UTF-8, cut at the width.
    static void putText(unsigned char* field, std::size_t width, const QString& text);

protected:
    // The prepare step (8411) of txBuffDownload: fills reply (M30_TX_BUFF_PREPARE_SIZE bytes) and is true
    // when the probe accepted the request. A family with a stricter reply check replaces it.
    virtual bool prepareTxBuff(const M30_tx_buff_prepare_request& request, unsigned char* reply) const;

    // Sends value as four bytes, or text as a text field of width bytes, through a codec that takes a
    // request.
    bool sendInt(int (*codec)(int, const void*, int), int value) const;
    bool sendText(int (*codec)(int, const void*, int), int width, const QString& text) const;

    bool bound() const;
    int linkId() const;

private:
    const Protocol& m_link;
};

#endif
