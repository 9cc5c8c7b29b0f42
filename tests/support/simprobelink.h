// A simulated TQ70 probe on loopback and a device linked to it the way the shell links one.
#pragma once

#include "SimEngine.h"
#include "m17protocol.h"
#include "m30protocol.h"
#include "mxxdevice.h"

#include <cstdint>
#include <memory>
#include <vector>

class SimProbeLink
{
public:
    enum class Protocols { SystemOnly, SystemAndTq70 };

    explicit SimProbeLink(tq70sim::EngineConfig config = {});

    // Starts the probe, links the device, checks that it was identified as a TQ70 and registers the
    // protocols, system first; false (after a warning) when any step fails. The identification's commands are
    // dropped from the probe's log.
    bool open(Protocols protocols = Protocols::SystemAndTq70);

    tq70sim::SimEngine& sim() { return m_sim; }
    const tq70sim::SimEngine& sim() const { return m_sim; }
    MXXDevice& device() { return *m_device; }
    const std::shared_ptr<M17Protocol>& system() const { return m_system; }
    const std::shared_ptr<M30Protocol>& tq70() const { return m_tq70; }

    // The commands the probe received since the link was opened, in order.
    std::vector<uint16_t> commands() const;
    // The payloads the probe received with the command, in order.
    std::vector<tq70sim::Bytes> sent(uint16_t command) const;

private:
    // Released in reverse order: the protocols, the device and its link, then the probe.
    tq70sim::SimEngine m_sim;
    std::unique_ptr<MXXDevice> m_device;
    std::shared_ptr<M17Protocol> m_system;
    std::shared_ptr<M30Protocol> m_tq70;
};
