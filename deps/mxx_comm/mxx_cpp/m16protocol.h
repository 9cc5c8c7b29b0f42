#ifndef MXX_CPP_M16PROTOCOL_H
#define MXX_CPP_M16PROTOCOL_H

#include "m16records.h"
#include "protocol.h"
#include "spectrum.h"

#include <QString>

#include <memory>

struct MXX_context;
struct MXX_frame;

// The M16 family (2): blocking requests that return true exactly when the command succeeded, and its
// spectrum and Geiger/neutron total frames as signals on the protocol's thread.
class M16Protocol : public Protocol
{
    Q_OBJECT
public:
    M16Protocol();

    void bind(int connId, QThread* worker) override;
    int type() const override { return 2; }

    // The version text (at most 8 characters); empty when nothing arrived.
    QString getFWVersion() const;
    bool sendLUT(unsigned short index, unsigned char* table, unsigned short& reply) const;
    bool linearLUT() const;
    // Energy calibration with the power 0.1276; false (nothing changed) when the inputs give no usable
    // result.
    bool energyCalib(float A, float B, float C, float D, int n, int offsetReference, int gainReference,
                     int& pot_hv, int& offset_adc0, int& gain_adc0, int& hv_changed) const;
    bool stopMeas() const;
    // Stops the measurement first; starts only when that succeeded.
    bool startMeas(unsigned short value) const;
    bool scan(unsigned short value) const;
    bool getGainCalibration(unsigned short& value) const;
    bool getOffsetCalibration(unsigned short& value) const;
    bool setGainADC0(int value) const;
    bool getGainADC0(int reference, int& raw, float& gain) const;
    bool setOffsetADC0(unsigned short value) const;
    bool getOffsetADC0(int reference, unsigned short& raw, float& offset) const;
    bool setParams(const M16_param_all& params) const;
    bool getParams(M16_param_all& params) const;
    bool setHighVoltage(unsigned short value) const;
    bool getHighVoltage(unsigned short& pot_hv, float& high_volt) const;
    bool get3Voltage(float& voltage1, float& voltage2, float& voltage3) const;
    bool getTemperature(float& temperature) const;

public slots:
    bool receiveData(QVariant& data) override;

signals:
    void spectrumData(std::shared_ptr<Spectrum> spectrum);
    void gmNeutData(std::shared_ptr<M16_gm_neut_total> totals);
};

namespace detail {

int M16EventSpect(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M16EventGmNeut(int connId, MXX_context* context, const MXX_frame* frame, void* owner);

} // namespace detail

#endif
