#pragma once

#include "DeviceUI.h"

#include <QString>

#include <memory>

class M17Protocol;
class QGroupBox;

// Base of the interfaces of probes that speak the system commands: the system protocol, the
// command buttons and the restart command.
class M17BaseDeviceUI : public DeviceUI
{
    Q_OBJECT
public:
    explicit M17BaseDeviceUI(std::shared_ptr<M17Protocol> system);

    virtual QString devClass() const = 0;

public slots:
    virtual void enableAllActions();
    virtual void disableAllActions();
    // Restarts the probe and asks the main window to close this tab and reconnect USB and network
    // links after the delay.
    void restart();
    // As restart(), with the eight characters of the target from index 5 replaced by the address.
    void restart(QString address);

protected slots:
    virtual void refreshSummary() = 0;

protected:
    void setCommandsBox(QGroupBox* box) { m_commandsBox = box; }
    const std::shared_ptr<M17Protocol>& system() const { return m_system; }

private:
    void setAllActionsEnabled(bool enabled);

    std::shared_ptr<M17Protocol> m_system;
    QString m_pendingAddress;
    QGroupBox* m_commandsBox = nullptr;
};
