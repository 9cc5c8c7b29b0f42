// A device's byte stream: fed in chunks of varying size through the link's event procedure, on a link with
// the hooks of one device family registered, so every complete frame goes through identification, the hooks
// and the reply slots; the payloads the hooks post then reach the family's protocol objects.
//
// Input: byte 0 picks the family, byte 1 seeds the chunk sizes, the rest is the stream.
#include "m15protocol.h"
#include "m16protocol.h"
#include "m17protocol.h"
#include "m20protocol.h"
#include "m21protocol.h"
#include "m22protocol.h"
#include "m24protocol.h"
#include "m26protocol.h"
#include "m28protocol.h"
#include "m30protocol.h"
#include "m32protocol.h"
#include "m48protocol.h"
#include "mchprotocol.h"
#include "mdd.h"
#include "mxx_attach.h"
#include "mxx_comm.h"
#include "mxxdeviceevent.h"

#include <QCoreApplication>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Protocols = std::vector<std::shared_ptr<Protocol>>;

template <class... P> Protocols make()
{
    return {std::make_shared<P>()...};
}

// The protocol objects of one family, as a device registers them.
Protocols familyProtocols(uint8_t pick)
{
    switch (pick % 13) {
    case 0:
        return make<M17Protocol, M30Protocol>(); // the TQ70 pair
    case 1:
        return make<M15Protocol>();
    case 2:
        return make<M16Protocol>();
    case 3:
        return make<M20Protocol>();
    case 4:
        return make<M21Protocol>();
    case 5:
        return make<M22Protocol>();
    case 6:
        return make<M23Protocol>();
    case 7:
        return make<M24Protocol>();
    case 8:
        return make<M26Protocol>();
    case 9:
        return make<M28Protocol>();
    case 10:
        return make<M32Protocol>();
    case 11:
        return make<M48Protocol>();
    default:
        return make<MCHProtocol>();
    }
}

// Stands in for the device object: takes the posted payloads and offers each to the protocols in order.
class Owner : public QObject
{
public:
    explicit Owner(const Protocols& protocols) : m_protocols(protocols) {}

    bool event(QEvent* event) override
    {
        if (event->type() != MXXDeviceEvent::EventType)
            return QObject::event(event);
        QVariant& data = static_cast<MXXDeviceEvent*>(event)->data();
        for (const auto& protocol : m_protocols)
            if (protocol->receiveData(data))
                break;
        return true;
    }

private:
    const Protocols& m_protocols;
};

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_framestream";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    ensureApplication();
    static int nextConnId = 1 << 24; // far from the transport library's own ids; no link stands behind them
    const int connId = ++nextConnId;

    const Protocols protocols = familyProtocols(data[0]);
    Owner owner(protocols);
    MXX_context* context = MXX_attach_context(connId, nullptr, nullptr, nullptr, nullptr, MDD_test_probe, &owner);
    if (!context)
        return 0;
    for (const auto& protocol : protocols)
        protocol->bind(connId, nullptr);

    uint32_t seed = data[1] * 2654435761u + 1;
    const uint8_t* stream = data + 2;
    const size_t length = size - 2;
    for (size_t at = 0; at < length;) {
        seed = seed * 1664525u + 1013904223u;
        const size_t chunk = std::min<size_t>(length - at, 1 + (seed >> 16) % COMM_MAX_RX_CHUNK);
        MXX_event_proc(connId, COMM_EVENT_RECEIVED, stream + at, int(chunk), context);
        at += chunk;
        if ((seed & 0x7) == 0)
            MXX_event_proc(connId, COMM_EVENT_IDLE, nullptr, 0, context); // drops a partial frame once identified
    }
    QCoreApplication::sendPostedEvents(&owner);

    for (const auto& protocol : protocols)
        protocol->unbind();
    MXX_event_proc(connId, COMM_EVENT_CLOSED, nullptr, 0, context);
    MXX_net_broadcast_reset_list();
    return 0;
}
