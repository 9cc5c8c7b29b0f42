#ifndef MXX_CPP_M28PROTOCOL_H
#define MXX_CPP_M28PROTOCOL_H

#include "flagshiprequests.h"
#include "m28records.h"
#include "protocol.h"
#include "spectrum.h"

#include <QString>

#include <memory>

struct MXX_context;
struct MXX_frame;

// The sister family M28 (11): the flagship's requests (FlagshipRequests) with family 11's records and
// commands of its own, and its unsolicited frames as signals on the protocol's thread.
class M28Protocol : public Protocol, public FlagshipRequests
{
    Q_OBJECT
public:
    M28Protocol();

    void bind(int connId, QThread* worker) override;
    int type() const override { return 11; }

    // Requests with family 11's record sizes.
    bool getVersions(M28_versions& versions) const;
    bool getParams(M28_params& params) const;
    bool getStatus(M28_status& status) const;
    bool getMemoryUsage(M28_memory_usage& usage) const;
    bool getUsbGadgetList(M28_usb_gadget_list* list) const;
    bool setParams(const M28_params& params) const;
    bool getWifiIpv4List(const QString& text, M28_wifi_ipv4_list* list) const;
    bool getWifiIpv6List(const QString& text, M28_wifi_ipv6_list* list) const;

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

protected:
    // Family 11's prepare reply also carries a word that must be 0.
    bool prepareTxBuff(const M30_tx_buff_prepare_request& request, unsigned char* reply) const override;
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
