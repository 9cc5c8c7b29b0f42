#ifndef TESTS_MXX_PROTO_LINKRELAY_H
#define TESTS_MXX_PROTO_LINKRELAY_H

#include "mxxdevice.h"

#include <QObject>

// Repeats a device's connected signal on the relay's own (GUI) thread: the device emits it on the link's
// thread, and a spy must be filled on the thread that reads it.
class LinkRelay : public QObject
{
    Q_OBJECT
public:
    explicit LinkRelay(MXXDevice* device)
    {
        connect(device, &MXXDevice::connected, this, &LinkRelay::connected, Qt::QueuedConnection);
    }

signals:
    void connected();
};

#endif
