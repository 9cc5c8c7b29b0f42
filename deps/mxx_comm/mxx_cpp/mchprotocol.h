#ifndef MXX_CPP_MCHPROTOCOL_H
#define MXX_CPP_MCHPROTOCOL_H

#include "mch_comm.h"
#include "protocol.h"

#include <QMetaType>
#include <QString>

struct MXX_context;
struct MXX_frame;

Q_DECLARE_METATYPE(MCH_message)

// The text channel (family 254): short UTF-8 messages in both directions.
class MCHProtocol : public Protocol
{
    Q_OBJECT
public:
    MCHProtocol();

    void bind(int connId, QThread* worker) override;
    int type() const override { return 254; }

public slots:
    // Sends the UTF-8 form of text, cut at 4092 bytes; false for an empty text or when the write failed.
    bool sendMessage(const QString& text);
    bool receiveData(QVariant& data) override;

signals:
    void message(const QString& text);
};

namespace detail {

// Frame 48878: posts the message, its length bounded by 4092 and by the bytes the frame carries.
int MCHEventMessage(int connId, MXX_context* context, const MXX_frame* frame, void* owner);

} // namespace detail

#endif
