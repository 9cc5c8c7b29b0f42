// A simulated TQ70 probe and a device connected to it with the probe's two protocols registered.
#pragma once

#include "m17protocol.h"
#include "m30protocol.h"
#include "mxxdevice.h"

#include "SimEngine.h"

#include <memory>

class ProbeLink
{
public:
    ProbeLink();
    ~ProbeLink();

    // Starts the probe and connects to it; false (after a warning) when either fails.
    bool open();

    tq70sim::SimEngine& sim() { return *m_sim; }
    std::shared_ptr<M30Protocol> protocol() const { return m_tq70; }
    // Payloads the probe received with the command, in order.
    std::vector<tq70sim::Bytes> sent(uint16_t command) const;

private:
    std::unique_ptr<tq70sim::SimEngine> m_sim;
    std::unique_ptr<MXXDevice> m_device;
    std::shared_ptr<M17Protocol> m_system;
    std::shared_ptr<M30Protocol> m_tq70;
};
