/*
 * Stores the bound connection id atomically and signals each bind and unbind; the base receiver
 * claims no payload.
 */
#include "protocol.h"

#include "mxx_comm.h"

Protocol::Protocol() = default;

Protocol::~Protocol() = default;

void Protocol::bind(int connId, QThread*)
{
    m_connId.store(connId, std::memory_order_release);
    emit bindStateChanged(true);
}

void Protocol::unbind()
{
    m_connId.store(-1, std::memory_order_release);
    emit bindStateChanged(false);
}

bool Protocol::disconnectDevice()
{
    const int id = connId();
    // The short-circuit skips the close call entirely while unbound.
    return id != -1 && MXX_disconnect(id) == 0;
}

bool Protocol::receiveData(QVariant&)
{
    return false;
}
