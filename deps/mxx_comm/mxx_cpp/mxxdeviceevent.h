#ifndef MXX_CPP_MXXDEVICEEVENT_H
#define MXX_CPP_MXXDEVICEEVENT_H

#include <QEvent>
#include <QVariant>

// Carries one payload of a device frame from a transport thread to the device object's thread.
class MXXDeviceEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(1001);

    MXXDeviceEvent(int protocolType, const QVariant& data);
    MXXDeviceEvent(const MXXDeviceEvent& other);
    ~MXXDeviceEvent() override;

    int protocolType() const { return m_protocolType; }
    QVariant& data() { return m_data; }

private:
    int m_protocolType;
    QVariant m_data;
};

#endif
