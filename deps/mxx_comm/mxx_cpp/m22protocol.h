#ifndef MXX_CPP_M22PROTOCOL_H
#define MXX_CPP_M22PROTOCOL_H

#include "m22records.h"
#include "protocol.h"
#include "spectrum.h"

#include <QString>

#include <memory>

struct MXX_context;
struct MXX_frame;

// The M22 family (6, the TQ-55): blocking requests that return true exactly when the command succeeded, and
// its 512-channel MCA frames as M22Spectrum objects through a signal on the protocol's thread.
class M22Protocol : public Protocol
{
    Q_OBJECT
public:
    M22Protocol();

    void bind(int connId, QThread* worker) override;
    int type() const override { return 6; }

    static QString getModelName(int model);

    bool getParams(M22_params& params) const;
    bool setParams(M22_params params) const;
    bool getParamsMca(M22_params_mca& params) const;
    bool setParamsMca(M22_params_mca params) const;
    bool getStatus(M22_status& status) const;
    bool startMeas() const;
    bool stopMeas() const;
    bool clearLogs(int value) const;
    bool getMeasLogNumEntries(int& a, int& b) const;
    bool getMeasLogEntry(int first, int second, M22_meas_entry& entry) const;
    bool getWP(unsigned& value) const;
    bool setWP(unsigned value) const;

public slots:
    bool receiveData(QVariant& data) override;

signals:
    void spectrumData(std::shared_ptr<Spectrum> spectrum);
};

namespace detail {

int M22EventSpect(int connId, MXX_context* context, const MXX_frame* frame, void* owner);

} // namespace detail

#endif
