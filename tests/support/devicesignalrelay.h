// Repeats a device's link signals on the thread that owns the relay. The device emits them on the link's
// thread; a spy on the relay is then filled on the thread that reads it.
#pragma once

#include "mxxdevice.h"

#include <QObject>

class DeviceSignalRelay : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSignalRelay(MXXDevice* device)
    {
        connect(device, &MXXDevice::connected, this, &DeviceSignalRelay::connected, Qt::QueuedConnection);
        connect(device, &MXXDevice::connectionError, this, &DeviceSignalRelay::connectionError,
                Qt::QueuedConnection);
        connect(device, &MXXDevice::disconnected, this, &DeviceSignalRelay::disconnected, Qt::QueuedConnection);
    }

signals:
    void connected();
    void connectionError();
    void disconnected();
};
