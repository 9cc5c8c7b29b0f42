#ifndef MXX_CPP_M30PROTOCOL_H
#define MXX_CPP_M30PROTOCOL_H

#include "m30records.h"
#include "protocol.h"
#include "spectrum.h"

#include <QString>

#include <memory>

struct MXX_context;
struct MXX_frame;

// The TQ70 probe (family 12): its commands as blocking requests that return true exactly when the command
// succeeded (a reply record is filled only then), and its unsolicited frames as signals on the GUI thread.
class M30Protocol : public Protocol
{
    Q_OBJECT
public:
    // Capacities of the buffers that the TQ70 windows hand to txBuffDownload.
    static constexpr int RecordListCapacity = 40000;
    static constexpr int RecordCapacity = 9240;
    static constexpr int ScreenImageCapacity = 160000;

    M30Protocol();

    void bind(int connId, QThread* worker) override;
    int type() const override { return 12; }

    // Requests without arguments.
    bool restart() const;
    bool powerOff() const;
    bool welcome() const;
    bool loadDefaultParams() const;
    bool setDefaultParams() const;
    bool reaquireBg() const;
    bool startCsStab() const;
    bool stopCsStab() const;
    bool clearAccumulatedSpectrum() const;
    bool stopAccumulatedSpectrum() const;
    bool startAssay() const;
    bool stopAssay() const;
    bool storeAssay() const;
    bool stopRecordAudio() const;
    bool stopAudio() const;
    bool linearizate() const;
    bool wifiScan() const;
    bool requestAssayResult() const;
    bool assayCalculation() const;
    bool sessionToMaintainer() const;

    // Requests that send one int as its four bytes.
    bool emulateKey(int key) const;
    bool setEventFilter(int mask) const;
    bool setupDisplay(int value) const;
    bool setGpsPower(int value) const;
    bool confirmAlarms(int value) const;
    bool startAccumulatedSpectrum(int value) const;
    bool recordSurvey(int value) const;
    bool playAudio(int value) const;
    bool setLinearizationSpect(int value) const;
    bool setHv(int value) const;
    bool setWifi(int value) const;
    bool setLookupTable(int value) const;

    // Requests that fill the caller's record or int from the reply.
    bool getVersions(M30_versions& versions) const;
    bool getTime(M30_date_time& dateTime) const;
    bool getDate(M30_date_time& dateTime) const;
    bool getEventFilter(int& mask) const;
    bool getParams(M30_params& params) const;
    bool getStatus(M30_status& status) const;
    bool getGpsPower(int& power) const;
    bool getMemoryUsage(M30_memory_usage& usage) const;
    bool startRecordAudio(int& value) const;
    bool getMotionSensorData(M30_motion_sensor& data) const;
    bool getUsbGadgetList(M30_usb_gadget_list* list) const;
    // The raw LED word of command 8302.
    bool getLeds(int& word) const;

    // Requests that send the caller's record.
    bool setTime(const M30_date_time& dateTime) const;
    bool setDate(const M30_date_time& dateTime) const;
    bool setParams(const M30_params& params) const;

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
    bool writeLog(const QString& text) const;
    bool setPassphrase(const QString& passphrase) const;
    bool getWifiIpv4List(const QString& text, M30_wifi_ipv4_list* list) const;
    bool getWifiIpv6List(const QString& text, M30_wifi_ipv6_list* list) const;
    bool connectWifi(const QString& text, int value) const;
    bool setIpv4(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                 const QString& t5) const;
    bool setIpv6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                 const QString& t5) const;
    bool setNameServers(const QString& first, const QString& second) const;
    bool saveCalibLog(int value, const QString& text) const;

    // Methods and calibration spectra; status receives the answering frame's status byte and keeps its value
    // when nothing answered.
    bool getCalibrationMethodNames(M30_calibration_method_name& names, int& status) const;
    bool getCalibMethods(const QString& name, M30_calibration_methods& methods, int& status) const;
    bool saveCalibMethods(const M30_calibration_methods& methods, int& status) const;
    bool saveCalibSpect(const QString& name, int index, int& status) const;
    bool uploadCalibSpect(const M30_spectrum_data& body, const QString& name, int index, int type,
                          int& status) const;
    bool downloadCalibSpect(int methodIndex, int spectrumIndex, int type, M30_calib_spectrum& spectrum,
                            int& status) const;

    // Downloads one transfer buffer of the probe into buffer (capacity bytes) in chunks. The three result
    // outs and total may be null. False when a step fails, a chunk reports more than 8170 bytes or would pass
    // the end of the buffer; total then holds the bytes received so far.
    bool txBuffDownload(int kind, unsigned int id, int s1, int s2, int s3, int s4, int* r1, int* r2, int* r3,
                        char* buffer, int* total, int capacity) const;

public slots:
    bool receiveData(QVariant& data) override;

signals:
    void spectrumData(std::shared_ptr<Spectrum> spectrum);
    void assaySpectrumData(std::shared_ptr<Spectrum> spectrum);
    void csStabSpectrumData(std::shared_ptr<Spectrum> spectrum);
    void accumulatedSpectrumData(std::shared_ptr<Spectrum> spectrum);
    void bgCalibSpectrumData(std::shared_ptr<Spectrum> spectrum);
    void keyboardData(std::shared_ptr<M30_keyboard_data> data);
    void totalData(std::shared_ptr<M30_total_data> data);
    void total20HzData(int value);
    void pulseData(std::shared_ptr<M30_pulse_data> data);
    void statusData(std::shared_ptr<M30_status> status);
    void connmanData(std::shared_ptr<M30_connman_data> data);
    void lightSensorMonoData(int value);
    void alarmData(int value);
    void progressData(std::shared_ptr<M30_progress_indication> progress);
    void assayResultsData(std::shared_ptr<M30_assay_results> results);
    void csStabResultsData(int value);
    void messageData(std::shared_ptr<M30_message_event> message);

protected:
    // The prepare step (8411) of txBuffDownload: fills reply (M30_TX_BUFF_PREPARE_SIZE bytes) and is true
    // when the probe accepted the request. A sister family with a stricter reply check replaces it.
    virtual bool prepareTxBuff(const M30_tx_buff_prepare_request& request, unsigned char* reply) const;

private:
    bool sendInt(int (*codec)(int, const void*, int), int value) const;
    bool sendText(int (*codec)(int, const void*, int), int width, const QString& text) const;
};

namespace detail {

// Handlers of the probe's unsolicited frames; they run on the link's library thread and post the frame's
// data to the device object (owner).
int M30SpectrumEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30KeyboardEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30Gamma20HzEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30TotalEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30PulseDataEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30StatusEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30LightSensorEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30AlarmEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30ProgressIndicationEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30ConnmanEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30AssayResultsEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30CsStabResultsEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M30MessageEvent(int connId, MXX_context* context, const MXX_frame* frame, void* owner);

} // namespace detail

#endif
