#ifndef MXX_CPP_M32PROTOCOL_H
#define MXX_CPP_M32PROTOCOL_H

#include "m32_comm.h"
#include "protocol.h"
#include "wirerecord.h"

// Records of family 13, moved raw.
struct M32_params : WireRecord<M32_PARAMS_SIZE>
{
};
struct M32_status : WireRecord<M32_STATUS_SIZE>
{
};

// Family 13: one parameter block and one status record; no unsolicited frames.
class M32Protocol : public Protocol
{
    Q_OBJECT
public:
    M32Protocol() = default;

    void bind(int connId, QThread* worker) override;
    int type() const override { return 13; }

    // True when the command succeeded; a reply record is filled only then.
    bool setParams(const M32_params& params) const;
    bool getParams(M32_params& params) const;
    bool getStatus(M32_status& status) const;
};

#endif
