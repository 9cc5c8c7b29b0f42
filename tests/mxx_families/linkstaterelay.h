#ifndef TESTS_MXX_FAMILIES_LINKSTATERELAY_H
#define TESTS_MXX_FAMILIES_LINKSTATERELAY_H

#include "mxxdevice.h"

#include <QObject>

// Repeats a device's link signals on the thread that owns the relay, so that a spy on the relay is filled
// where it is read (the device emits them on the link's thread).
class LinkStateRelay : public QObject
{
    Q_OBJECT
public:
    explicit LinkStateRelay(MXXDevice* device)
    {
        connect(device, &MXXDevice::connected, this, &LinkStateRelay::connected, Qt::QueuedConnection);
        connect(device, &MXXDevice::disconnected, this, &LinkStateRelay::disconnected, Qt::QueuedConnection);
    }

signals:
    void connected();
    void disconnected();
};

#endif
