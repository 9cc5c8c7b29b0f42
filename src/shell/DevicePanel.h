#pragma once

#include "ModalOwner.h"

#include <QString>
#include <QWidget>

class DeviceUI;
class MXXDevice;

// The page of one device link: opens it, follows its state, builds the device user interface once
// the family is known, and deletes itself when the link fails. It is never destroyed under a modal
// loop of its own windows: a close that comes while one runs waits until the last has returned.
class DevicePanel : public QWidget, public ModalOwner
{
    Q_OBJECT
public:
    enum Status : int { Connecting = 0, Connected = 1, Closed = 2 };
    // Any value other than Default keeps the tab without a device user interface.
    enum Flags : int { Default = 0, WithoutDeviceUI = 1 };

    DevicePanel();
    ~DevicePanel() override;

    // Reports Connecting, then opens the link; true when the library is opening it.
    bool init(const QString& connString, Flags flags);

    int status() const { return m_status; }
    QString connString() const;
    QString name() const;
    // The device user interface, null until the device is identified (and for other families).
    DeviceUI* deviceUI() const { return m_ui; }

    // Deletes the panel once no modal loop of its windows runs: later from the event loop, or when the
    // last such loop has returned.
    void closeWhenIdle();

    void modalLoopStarted() override;
    void modalLoopEnded() override;

signals:
    void statusChanged(int status);
    void updateAssay();
    void updateDensity(float density);

private slots:
    void deviceConnected();
    void deviceConnectionError();
    void deviceDisconnected();
    void updateAssayStatus();
    void updateDensityChange(float density);

private:
    void setStatus(Status status);
    void logLink(const char* event) const;

    DeviceUI* m_ui = nullptr;
    MXXDevice* m_device;
    int m_status = Closed;
    Flags m_flags = Default;
    int m_modalLoops = 0;
    bool m_closing = false;
    // The device's name while the link was open: the device forgets it on link loss.
    QString m_linkName;
};
