// Repeats the seeker's USB and Bluetooth signals, which the transport library's threads emit, on the thread
// that owns the relay, where a spy on the relay is read.
#pragma once

#include "mxxseeker.h"

#include <QObject>

class SeekerSignalRelay : public QObject
{
    Q_OBJECT
public:
    explicit SeekerSignalRelay(MXXSeeker* seeker)
    {
        connect(seeker, &MXXSeeker::deviceUSBListChanged, this, &SeekerSignalRelay::deviceUSBListChanged,
                Qt::QueuedConnection);
        connect(seeker, &MXXSeeker::discoveredBTDevices, this, &SeekerSignalRelay::discoveredBTDevices,
                Qt::QueuedConnection);
    }

signals:
    void deviceUSBListChanged();
    void discoveredBTDevices(BTDeviceList devices, bool finished);
};
