/*
 * Brings up the simulated probe and a device that talks to it. open starts the engine, connects
 * over the network to the engine's port, and waits for the connected signal. It then requires a
 * device type of 12 and registers the system and TQ70 protocols on the device; sent reads back
 * what the engine logged for one command.
 */
#include "probelink.h"

#include "devicesignalrelay.h"

#include <QSignalSpy>
#include <QtDebug>

ProbeLink::ProbeLink() : m_sim(std::make_unique<tq70sim::SimEngine>()) {}

ProbeLink::~ProbeLink()
{
    // Resets the protocols first and the engine last, so the engine outlives everything that talks
    // to it.
    m_tq70.reset();
    m_system.reset();
    m_device.reset();
    m_sim.reset();
}

bool ProbeLink::open()
{
    std::string error;
    if (!m_sim->start(&error)) {
        qWarning("simulated probe: %s", error.c_str());
        return false;
    }
    m_device = std::make_unique<MXXDevice>();
    DeviceSignalRelay relay(m_device.get());
    QSignalSpy connected(&relay, &DeviceSignalRelay::connected);
    // The count test also accepts a connected signal emitted inside connect itself, before wait
    // starts listening.
    if (!m_device->connect(QStringLiteral("NETW/127.0.0.1/%1/2000").arg(m_sim->port())) ||
        !(connected.wait(10000) || connected.count() == 1) || m_device->type() != 12) {
        qWarning("the simulated probe was not identified");
        return false;
    }
    m_system = std::make_shared<M17Protocol>();
    m_tq70 = std::make_shared<M30Protocol>();
    return m_device->registerProtocol(m_system) && m_device->registerProtocol(m_tq70);
}

std::vector<tq70sim::Bytes> ProbeLink::sent(uint16_t command) const
{
    std::vector<tq70sim::Bytes> payloads;
    for (const tq70sim::LoggedCommand& entry : m_sim->log().entriesFor(command))
        payloads.push_back(entry.payload);
    return payloads;
}
