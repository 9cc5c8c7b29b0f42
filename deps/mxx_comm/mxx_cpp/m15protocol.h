#ifndef MXX_CPP_M15PROTOCOL_H
#define MXX_CPP_M15PROTOCOL_H

#include "m15records.h"
#include "protocol.h"
#include "spectrum.h"

#include <QString>

#include <memory>

struct MXX_context;
struct MXX_frame;

// The M15 family (1): blocking requests that return true exactly when the command succeeded, and its
// 256-channel spectrum frames as a signal on the protocol's thread.
class M15Protocol : public Protocol
{
    Q_OBJECT
public:
    M15Protocol();

    void bind(int connId, QThread* worker) override;
    int type() const override { return 1; }

    // The version text (at most 8 characters); empty when nothing arrived.
    QString getFwVersion() const;
    bool getTemperature(float& temperature) const;
    bool getParams(M15_param& params) const;
    bool setParams(const M15_param& params) const;
    bool startMeas(unsigned short value, bool flag) const;
    bool stopMeas() const;
    bool buzzerTest() const;
    bool backlightTest(signed char value) const;
    bool setLLDiscr(unsigned short value) const;
    bool setOffsetADC(unsigned short value) const;
    bool setHighVoltage(unsigned short value) const;
    bool getHighVoltage(short& value) const;
    bool get4Voltage(short& v1, short& v2, short& v3, short& v4) const;
    bool getVoltage(short& value) const;
    bool getCurrent(short& value) const;
    bool getAccumCurrent(short& value) const;
    // High-voltage correction from the ratio A / C; false (nothing changed) when the ratio is unusable.
    bool energyCalib(float A, float B, float C, float D, int n, int& PotHV, int& hv_changed) const;

public slots:
    bool receiveData(QVariant& data) override;

signals:
    void spectrumData(std::shared_ptr<Spectrum> spectrum);
};

namespace detail {

int M15EventSpect(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M15EventTotal(int connId, MXX_context* context, const MXX_frame* frame, void* owner);
int M15EventButton(int connId, MXX_context* context, const MXX_frame* frame, void* owner);

} // namespace detail

#endif
