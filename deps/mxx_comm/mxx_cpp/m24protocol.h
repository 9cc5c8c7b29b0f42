#ifndef MXX_CPP_M24PROTOCOL_H
#define MXX_CPP_M24PROTOCOL_H

#include "m24records.h"
#include "protocol.h"

#include <QString>

#include <memory>

struct MXX_context;
struct MXX_frame;

// Family 8 (M24): records moved through the device's numbered data buffer, and the unsolicited MCA spectrum.
class M24Protocol : public Protocol
{
    Q_OBJECT
public:
    M24Protocol();

    void bind(int connId, QThread* worker) override;
    int type() const override { return 8; }
    static QString getModelName(int) { return QStringLiteral("PW-26"); }

    // True when the transfer succeeded; a read record is filled only then.
    bool readStatus(M24_status& status) const;
    bool getParams(M24_params& params) const;
    bool setParams(const M24_params& params) const;
    bool getMCAParams(M24_mca_params& params) const;
    bool setMCAParams(const M24_mca_params& params) const;

public slots:
    bool receiveData(QVariant& data) override;

signals:
    void spectrumData(std::shared_ptr<M24_mca_spect> spectrum);
};

namespace detail {

// Frame 8601: posts the payload as a new M24_mca_spect (at most 1036 bytes, zero-filled when shorter).
int M24EventSpect(int connId, MXX_context* context, const MXX_frame* frame, void* owner);

} // namespace detail

#endif
