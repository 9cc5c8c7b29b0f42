#ifndef MXX_CPP_M30PROTOCOL_H
#define MXX_CPP_M30PROTOCOL_H

#include "flagshiprequests.h"
#include "m30records.h"
#include "protocol.h"
#include "spectrum.h"

#include <QString>

#include <memory>

struct MXX_context;
struct MXX_frame;

// The TQ70 probe (family 12): its commands as blocking requests that return true exactly when the command
// succeeded (a reply record is filled only then), and its unsolicited frames as signals on the GUI thread.
// The requests it shares with the sister family M28 are FlagshipRequests'.
class M30Protocol : public Protocol, public FlagshipRequests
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
    bool startCsStab() const;
    bool stopCsStab() const;
    bool startAssay() const;
    bool stopAssay() const;
    bool storeAssay() const;
    bool linearizate() const;
    bool wifiScan() const;
    bool requestAssayResult() const;
    bool assayCalculation() const;
    bool sessionToMaintainer() const;

    // Requests that send one int.
    bool startAccumulatedSpectrum(int value) const;
    bool setLinearizationSpect(int value) const;
    bool setHv(int value) const;
    bool setLookupTable(int value) const;

    // Requests that fill the caller's record from the reply.
    bool getVersions(M30_versions& versions) const;
    bool getParams(M30_params& params) const;
    bool getStatus(M30_status& status) const;
    bool getMemoryUsage(M30_memory_usage& usage) const;
    bool getUsbGadgetList(M30_usb_gadget_list* list) const;

    // Requests that send the caller's record.
    bool setParams(const M30_params& params) const;

    // Requests with layouts of their own.
    bool writeLog(const QString& text) const;
    bool getWifiIpv4List(const QString& text, M30_wifi_ipv4_list* list) const;
    bool getWifiIpv6List(const QString& text, M30_wifi_ipv6_list* list) const;

    // Methods and calibration spectra; status receives the answering frame's status byte and keeps its value
    // when nothing answered. A method is named by its bytes as the probe lists them (cut at 16 bytes).
    bool getCalibrationMethodNames(M30_calibration_method_name& names, int& status) const;
    bool getCalibMethods(const QByteArray& name, M30_calibration_methods& methods, int& status) const;
    bool saveCalibMethods(const M30_calibration_methods& methods, int& status) const;
    bool saveCalibSpect(const QString& name, int index, int& status) const;
    bool uploadCalibSpect(const M30_spectrum_data& body, const QByteArray& name, int index, int type,
                          int& status) const;
    bool downloadCalibSpect(int methodIndex, int spectrumIndex, int type, M30_calib_spectrum& spectrum,
                            int& status) const;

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
