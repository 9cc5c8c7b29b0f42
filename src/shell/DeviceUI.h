#pragma once

#include "Permissions.h"

#include <QWidget>

#include <memory>

class DevicePanel;
class M17Protocol;
class M30Protocol;
class MXXDevice;

// Base of the device user interfaces that fill a device tab.
class DeviceUI : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(Permissions perm READ perm)
public:
    // Builds the TQ70 interface around its two protocols; sends nothing to the device.
    using TQ70Builder = DeviceUI* (*)(std::shared_ptr<M17Protocol>, std::shared_ptr<M30Protocol>);

    static const char* const DEV_LOG;

    DeviceUI();

    // The privilege mode of the run when the interface was built.
    const Permissions& perm() const { return m_perm; }

    // Builds the widgets and starts talking to the device; called once, with the panel as parent.
    virtual void createUI(DevicePanel& panel) = 0;
    virtual void postCreateUI(DevicePanel& panel);

    // The interface for an identified device, or null; the caller owns it. Family 12 gets the
    // TQ70 interface with its protocols registered on the device, every other family none.
    static DeviceUI* match(MXXDevice& device);

    // The library of the TQ70 panel registers its builder here; without one no interface is made.
    static void setTQ70Builder(TQ70Builder builder);

private:
    const Permissions m_perm;
    static TQ70Builder s_tq70Builder;
};
