/*
 * Starts the simulated probe, links a device to it over loopback, and registers the protocols on
 * it. Afterwards it reads what the probe received back out of the probe's command log. If a step
 * of open fails, open returns false and keeps the members set up to that point.
 */
#include "simprobelink.h"

#include "devicelink.h"

#include <QtDebug>

namespace {

constexpr int Tq70Family = 12;

} // namespace

SimProbeLink::SimProbeLink(tq70sim::EngineConfig config) : m_sim(std::move(config)) {}

bool SimProbeLink::open(Protocols protocols)
{
    std::string error;
    if (!m_sim.start(&error)) {
        qWarning("simulated probe: %s", error.c_str());
        return false;
    }
    m_device = std::make_unique<MXXDevice>();
    // The connection string carries the simulator's port. A link that opens but reports a family
    // other than 12 also fails.
    if (!connectIdentified(*m_device, QStringLiteral("NETW/127.0.0.1/%1/2000").arg(m_sim.port())) ||
        m_device->type() != Tq70Family) {
        qWarning("the simulated probe was not identified as a TQ70");
        return false;
    }
    m_system = std::make_shared<M17Protocol>();
    if (!m_device->registerProtocol(m_system))
        return false;
    if (protocols == Protocols::SystemAndTq70) {
        m_tq70 = std::make_shared<M30Protocol>();
        if (!m_device->registerProtocol(m_tq70))
            return false;
    }
    // Cleared after registration, so everything sent up to here, identification included, is left
    // out of commands() and sent().
    m_sim.log().clear();
    return true;
}

std::vector<uint16_t> SimProbeLink::commands() const
{
    std::vector<uint16_t> ids;
    for (const tq70sim::LoggedCommand& entry : m_sim.log().entries())
        ids.push_back(entry.command);
    return ids;
}

std::vector<tq70sim::Bytes> SimProbeLink::sent(uint16_t command) const
{
    std::vector<tq70sim::Bytes> payloads;
    for (const tq70sim::LoggedCommand& entry : m_sim.log().entriesFor(command))
        payloads.push_back(entry.payload);
    return payloads;
}
