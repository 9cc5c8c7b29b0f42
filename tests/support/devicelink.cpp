/*
 * Opens the device's link and waits, through a queued relay, for its connected signal.
 */
#include "devicelink.h"

#include "devicesignalrelay.h"

#include <QSignalSpy>

bool connectIdentified(MXXDevice& device, const QString& connString, int timeoutMs)
{
    DeviceSignalRelay relay(&device);
    QSignalSpy connected(&relay, &DeviceSignalRelay::connected);
    // The spy exists before connect is called, so a signal that arrives early still counts and no
    // wait starts.
    return device.connect(connString) && (!connected.isEmpty() || connected.wait(timeoutMs));
}
