// The two protocol objects of a TQ70 probe, connected to a simulated probe the way the shell connects them.
#pragma once

#include "devicesignalrelay.h"

#include "m17protocol.h"
#include "m30protocol.h"
#include "mxxdevice.h"

#include "SimEngine.h"

#include <QSignalSpy>
#include <QString>

#include <memory>
#include <vector>

class SimProbe
{
public:
    // Starts the simulated probe and connects to it; ok() tells whether both protocols are bound. The
    // identification's commands are dropped from the probe's log.
    SimProbe() : system(std::make_shared<M17Protocol>()), family(std::make_shared<M30Protocol>())
    {
        if (!sim.start())
            return;
        DeviceSignalRelay relay(&device);
        QSignalSpy connected(&relay, &DeviceSignalRelay::connected);
        if (!device.connect(QStringLiteral("NETW/127.0.0.1/%1/2000").arg(sim.port())) ||
            !(connected.count() > 0 || connected.wait(10000)) || device.type() != 12)
            return;
        m_ok = device.registerProtocol(system) && device.registerProtocol(family);
        sim.log().clear();
    }

    bool ok() const { return m_ok; }

    // The commands the probe received since the connection, in order.
    std::vector<uint16_t> commands() const
    {
        std::vector<uint16_t> ids;
        for (const auto& entry : sim.log().entries())
            ids.push_back(entry.command);
        return ids;
    }

    tq70sim::SimEngine sim;
    MXXDevice device;
    std::shared_ptr<M17Protocol> system;
    std::shared_ptr<M30Protocol> family;

private:
    bool m_ok = false;
};
