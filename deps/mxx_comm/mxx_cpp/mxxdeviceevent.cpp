/*
 * Builds the payload event. The copy constructor copies the QEvent part along with the protocol
 * type and the payload.
 */
#include "mxxdeviceevent.h"

MXXDeviceEvent::MXXDeviceEvent(int protocolType, const QVariant& data)
    : QEvent(EventType)
    , m_protocolType(protocolType)
    , m_data(data)
{
}

MXXDeviceEvent::MXXDeviceEvent(const MXXDeviceEvent& other)
    : QEvent(other)
    , m_protocolType(other.m_protocolType)
    , m_data(other.m_data)
{
}

MXXDeviceEvent::~MXXDeviceEvent() = default;
