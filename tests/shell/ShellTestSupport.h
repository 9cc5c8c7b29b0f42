// Shared helpers of the main window, device tab and connect dialog tests: simulated probes on
// loopback addresses of their own, connection strings and access to the window's parts.
#pragma once

#include "DevicePanel.h"
#include "MainWindow.h"
#include "SimEngine.h"
#include "TavrixTabWidget.h"
#include "mxx_comm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <memory>
#include <string>

namespace shelltest {

constexpr int ProbePort = 4444;

// A loopback address no other test process uses: the process id picks the last two bytes, the
// slot (one per probe of a test) the second.
inline QString loopbackHost(int slot)
{
    const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral("127.%1.%2.%3").arg(100 + slot).arg((pid / 250) % 250 + 1).arg(pid % 250 + 2);
}

inline QString netConnString(const QString& host)
{
    char out[MXX_CONN_STRING_SIZE] = {};
    MXX_make_net_conn_string(out, host.toUtf8().constData(), ProbePort);
    return QString::fromUtf8(out);
}

inline QString tabTitle(const QString& host)
{
    return host + QStringLiteral(":") + QString::number(ProbePort);
}

// A simulated probe on host:4444, optionally answering discovery on a free UDP port of the host.
inline std::unique_ptr<tq70sim::SimEngine> startProbe(const QString& host, const std::string& serial = "C7001234",
                                                      bool discovery = false)
{
    tq70sim::EngineConfig config;
    config.listenHost = host.toStdString();
    config.listenPort = ProbePort;
    config.serial = serial;
    if (discovery) {
        config.discoveryPort = 0;
        config.discoveryBindHost = config.listenHost;
    }
    auto probe = std::make_unique<tq70sim::SimEngine>(config);
    std::string error;
    if (!probe->start(&error)) {
        qWarning("probe on %s: %s", qPrintable(host), error.c_str());
        return nullptr;
    }
    return probe;
}

inline TavrixTabWidget* tabs(MainWindow& window)
{
    return window.findChild<TavrixTabWidget*>(QStringLiteral("custom_tab"));
}

inline DevicePanel* panelAt(MainWindow& window, int index)
{
    return qobject_cast<DevicePanel*>(tabs(window)->widget(index));
}

inline QString statusText(MainWindow& window)
{
    return window.findChild<QLabel*>(QStringLiteral("status_label"))->text();
}

inline QString labelText(MainWindow& window, const char* name)
{
    return window.findChild<QLabel*>(QLatin1String(name))->text();
}

// Waits until identification has ended on the newest open link (a device answered or the probing gave up),
// then lets what that caused reach the widgets.
inline bool waitIdentificationEnded(int timeoutMs)
{
    comm_data_cntr_t links;
    comm_data_cntr_init(&links);
    int newest = -1;
    for (int connId = -1; comm_get_data(&links, &connId, nullptr);)
        newest = connId;
    const bool ended = newest != -1 && MXX_wait_connected(newest, timeoutMs) == 0;
    QTest::qWait(0);
    return ended;
}

// True when the object is still there after a while: long enough for a zero or short timer, or an event posted
// on the way, that would remove it to have run.
inline bool staysAlive(QObject* object, int settleMs = 500)
{
    QSignalSpy destroyed(object, &QObject::destroyed);
    return !destroyed.wait(settleMs);
}

inline void connectDevice(MainWindow& window, const QString& connString)
{
    QMetaObject::invokeMethod(&window, "onConnectRequest", Qt::DirectConnection, Q_ARG(QString, connString),
                              Q_ARG(int, 0));
}

} // namespace shelltest
