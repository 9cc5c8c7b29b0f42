/*
 * Owns one device link and its tab page. The device's signals, delivered through the event loop,
 * drive the status and, once connected, the choice and building of the device user interface. A
 * connection error or link loss marks the panel Closed and asks it to delete itself, which a count
 * of running modal loops defers until the last of them has returned.
 */
#include "DevicePanel.h"

#include "Console.h"
#include "DeviceUI.h"
#include "mxxdevice.h"

#include <QVBoxLayout>

DevicePanel::DevicePanel()
    : QWidget(nullptr)
    , m_device(new MXXDevice)
{
    // Queued: the slots run from the panel's event loop, never inside the device's emitting call.
    connect(m_device, &MXXDevice::connected, this, &DevicePanel::deviceConnected, Qt::QueuedConnection);
    connect(m_device, &MXXDevice::connectionError, this, &DevicePanel::deviceConnectionError,
            Qt::QueuedConnection);
    connect(m_device, &MXXDevice::disconnected, this, &DevicePanel::deviceDisconnected, Qt::QueuedConnection);
}

// The link closes before the interface stores its settings and lets its protocols go.
DevicePanel::~DevicePanel()
{
    // Cut first, so nothing the device emits while it is being deleted reaches this panel.
    disconnect(m_device, nullptr, this, nullptr);
    delete m_device;
    delete m_ui;
}

bool DevicePanel::init(const QString& connString, Flags flags)
{
    m_status = Connecting;
    m_flags = flags;
    // Connecting is reported even when the link then fails to open; the caller then deletes the
    // panel.
    emit statusChanged(m_status);
    if (!m_device->connect(connString))
        return false;
    m_linkName = m_device->name();
    return true;
}

QString DevicePanel::connString() const
{
    return m_device->connString();
}

QString DevicePanel::name() const
{
    return m_device->name();
}

void DevicePanel::setStatus(Status status)
{
    m_status = status;
    emit statusChanged(status);
}

void DevicePanel::logLink(const char* event) const
{
    Console::log("MAIN", QStringLiteral("Device '") + m_linkName + QStringLiteral("': ") + QLatin1String(event)
                             + QStringLiteral("\n"));
}

void DevicePanel::deviceConnected()
{
    // With WithoutDeviceUI set, m_ui stays null and the tab stays empty.
    if (m_flags == Default)
        m_ui = DeviceUI::match(*m_device);
    if (m_ui) {
        auto* layout = new QVBoxLayout;
        m_ui->setParent(this);
        m_ui->createUI(*this);
        m_ui->postCreateUI(*this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_ui);
        setLayout(layout);
        // Connected by name, so an interface that lacks these signals is only reported at run
        // time, by a failed connect.
        connect(m_ui, SIGNAL(assayUpdate()), this, SLOT(updateAssayStatus()));
        connect(m_ui, SIGNAL(densityUpdate(float)), this, SLOT(updateDensityChange(float)));
    }
    setStatus(Connected);
    logLink("CONNECTED.");
}

void DevicePanel::deviceConnectionError()
{
    setStatus(Closed);
    logLink("CONNECTION ERROR.");
    closeWhenIdle();
}

void DevicePanel::deviceDisconnected()
{
    setStatus(Closed);
    logLink("DISCONNECTED.");
    // A loss before any interface was built keeps the tab; a connection error always closes it.
    if (m_ui)
        closeWhenIdle();
}

void DevicePanel::closeWhenIdle()
{
    m_closing = true;
    // With a modal loop running, deletion waits for modalLoopEnded.
    if (m_modalLoops == 0)
        deleteLater();
}

void DevicePanel::modalLoopStarted()
{
    ++m_modalLoops;
}

// Posted from the frame that ran the loop, the deletion waits until control is back in the loop that
// frame runs in.
void DevicePanel::modalLoopEnded()
{
    if (--m_modalLoops == 0 && m_closing)
        deleteLater();
}

void DevicePanel::updateAssayStatus()
{
    emit updateAssay();
}

void DevicePanel::updateDensityChange(float density)
{
    emit updateDensity(density);
}
