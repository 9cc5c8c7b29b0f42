#pragma once

#include "DeviceUI.h"

#include <QString>

#include <memory>

class M17Protocol;
class Ui_DevicePanel;

// Base of the interfaces of probes that speak the system commands: the panel form, the system
// protocol, the splitter settings, the command buttons and the restart command.
class M17BaseDeviceUI : public DeviceUI
{
    Q_OBJECT
public:
    explicit M17BaseDeviceUI(std::shared_ptr<M17Protocol> system);
    ~M17BaseDeviceUI() override;

    virtual QString devClass() const = 0;

    // The splitter state, in the settings group "<device class> panel"; without a stored state the
    // first pane gets a quarter of the splitter's width and the others share the rest. Nothing before
    // the form is built.
    void writeSettings();
    void readSettings();

public slots:
    // Every command button of the form's command box, except the commands without a window.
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
    // Built by the derived class's createUI; every member is null before.
    Ui_DevicePanel& form() const { return *m_form; }
    bool formBuilt() const;
    const std::shared_ptr<M17Protocol>& system() const { return m_system; }

private:
    void setAllActionsEnabled(bool enabled);

    Ui_DevicePanel* m_form;
    std::shared_ptr<M17Protocol> m_system;
    QString m_pendingAddress;
};
