#ifndef MXX_CPP_M28PROTOCOL_H
#define MXX_CPP_M28PROTOCOL_H

#include "m28records.h"
#include "protocol.h"
#include "spectrum.h"

#include <QString>

#include <memory>

class M30Protocol;
struct MXX_context;
struct MXX_frame;

// The sister family M28 (11): the flagship's requests with family 11's records and commands of its own,
// and its unsolicited frames as signals on the protocol's thread. The requests the two families share run
// through the flagship's own request code, bound to the same link.
class M28Protocol : public Protocol
{
    Q_OBJECT
public:
    M28Protocol();
    ~M28Protocol() override;

    void bind(int connId, QThread* worker) override;
    void unbind() override;
    int type() const override { return 11; }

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
    bool getVersions(M28_versions& versions) const;
    bool getTime(M28_date_time& dateTime) const;
    bool getDate(M28_date_time& dateTime) const;
    bool getEventFilter(int& mask) const;
    bool getParams(M28_params& params) const;
    bool getStatus(M28_status& status) const;
    bool getGpsPower(int& power) const;
    bool getMemoryUsage(M28_memory_usage& usage) const;
    bool startRecordAudio(int& value) const;
    bool getMotionSensorData(M28_motion_sensor& data) const;
    bool getUsbGadgetList(M28_usb_gadget_list* list) const;
    bool getLeds(int& word) const;

    // Requests that send the caller's record.
    bool setTime(const M28_date_time& dateTime) const;
    bool setDate(const M28_date_time& dateTime) const;
    bool setParams(const M28_params& params) const;

    // Requests that send an int and fill a reply.
    bool checkCalibDate(int value, M28_check_calib* reply) const;
    bool prepareNoteDB(int value, int& reply) const;

    // Requests with layouts of their own (those of the flagship).
    bool deleteRecord(int first, int second, int third, int fourth) const;
    bool setInhibition(int first, int second) const;
    bool getInhitibion(int& first, int& second) const;
    bool assignNote(int first, int second) const;
    bool setAdcParameter(int first, int second) const;
    bool setLeds(int mask) const;
    bool setGuiSerial(const QString& serial) const;
    bool setPassphrase(const QString& passphrase) const;
    bool getWifiIpv4List(const QString& text, M28_wifi_ipv4_list* list) const;
    bool getWifiIpv6List(const QString& text, M28_wifi_ipv6_list* list) const;
    bool connectWifi(const QString& text, int value) const;
    bool setIpv4(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                 const QString& t5) const;
    bool setIpv6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                 const QString& t5) const;
    bool setNameServers(const QString& first, const QString& second) const;
    bool saveCalibLog(int value, const QString& text) const;

    // Family 11's own requests.
    bool storeMetadata(M28_ident_metadata_entry* entry) const;
    bool storeMeasurement(int value) const;
    bool identifyResults() const;
    bool startCsCalibration() const;
    bool stopCsCalibration() const;
    bool setStabilization(int value) const;
    bool getWifiList(int value, M28_wifi_list* list) const;
    bool setAutoconnect(const QString& text, int value) const;
    bool exportData(int value) const;
    bool modifyUser(M28_users_entry* entry) const;
    bool setLoggedUser(int value) const;
    bool getLoggedUser(int* value) const;
    bool checkMassStorage() const;
    bool formatMassStorage() const;
    // Sends the int32 second argument and the u16 first; a second argument of -1 is replaced by the first u16
    // of the parameter block, and the request fails when that block cannot be read.
    bool startAccumulatedSpectrum(int first, int second) const;

    // Downloads one transfer buffer by the flagship's code; the prepare step also fails when its reply's
    // word is not 0.
    bool txBuffDownload(int kind, unsigned int id, int s1, int s2, int s3, int s4, int* r1, int* r2, int* r3,
                        char* buffer, int* total, int capacity) const;

public slots:
    bool receiveData(QVariant& data) override;

signals:
    void spectrumData(std::shared_ptr<Spectrum> spectrum);
    void accSpectrumData(std::shared_ptr<Spectrum> spectrum);
    void keyboardData(std::shared_ptr<M28_keyboard_data> data);
    void totalData(std::shared_ptr<M28_total_data> data);
    void total20HzData(int value);
    void pulseData(std::shared_ptr<M28_pulse_data> data);
    void statusData(std::shared_ptr<M28_status> status);
    void identResultsData(std::shared_ptr<M28IdentResults> results);
    void connmanData(std::shared_ptr<M28_connman_data> data);
    void lightSensorMonoData(int value);
    void alarmData(int value);
    void progressData(std::shared_ptr<M28_progress_indication> progress);
    void messageData(int value);
    void csCalibData(std::shared_ptr<M28_cs_calib_data> data);

private:
    bool sendInt(int (*codec)(int, const void*, int), int value) const;

    // The flagship's request code bound to this link (without its frame hooks).
    std::unique_ptr<M30Protocol> m_flagship;
};

namespace detail {

int M28SpectrumEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28AccSpectrumEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28KeyboardEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28Gamma20HzEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28TotalEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28PulseDataEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28StatusEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28LightSensorEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28AlarmEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28ProgressIndicationEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28ConnmanEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28MessageEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M28CsCalibEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);

} // namespace detail

#endif
