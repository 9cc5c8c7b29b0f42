#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class AboutDialog;
class ConnectDialog;
class DevicePanel;
class MXXSeeker;
class PreferencesDialog;
class QLabel;
class TQ70Services;
class Ui_MainWindow;

// The program's window: one tab per device link, the commands for all devices, the averaged Cs
// figures, the settings of the window and the reconnection of the last run's devices.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int RestartDelayMs = 1700;
    static constexpr int SlowRestartDelayMs = 15000;

    // Throws std::runtime_error "MXX initialization failed!" when the transport library cannot start.
    MainWindow();
    ~MainWindow() override;

    // Called by a device user interface right after it sent the restart command: after the delay the
    // requester's tab is closed and the connection string (when not empty) connected again.
    void onRestartDevice(const QString& connectionString, QWidget* requester = nullptr);

    // 15000 ms when field 1 of the string contains "B" or "C" or field 0 contains "NETW", else 1700 ms.
    static int restartDelayMs(const QString& connectionString);
    // Fixed-point text, at least 3 wide; precision -1 picks 0, 1 or 2 decimals by magnitude.
    static QString formatValue(float value, int precision = -1);

signals:
    // Restyles the tab widget only (connected queued), never the window.
    void setStyleSheet(const QString& styleSheet);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onConnectRequest();
    void onConnectRequest(const QString& connectionString, int flags);
    void onDisconnectRequest();
    void deviceStatusChanged(int status = 0);
    void deviceTabCloseRequest(int index);
    void tabSwitch(int index);
    void reConnect();
    void onStartMeasure();
    void onStopMeasure();
    void onSetDataFolder();
    void updateAvgStatus();
    void updateDensityChange(float density);

private:
    struct Restart
    {
        QString connectionString;
        QPointer<DevicePanel> panel;
    };

    void readPermissions();
    void readSettings();
    void writeSettings();
    void makeConnections();
    void reconnectLastDevices();
    void rememberDevice(const QString& connectionString);
    // The device panels of the tabs, in tab order; guarded, since a call into a device UI may run a
    // nested event loop in which a tab goes away.
    QList<QPointer<DevicePanel>> panels() const;
    static TQ70Services* tq70Services(DevicePanel* panel);
    bool tabShowsDevice(const QString& name) const;

    std::shared_ptr<MXXSeeker> m_seeker;
    Ui_MainWindow* m_ui;
    QLabel* m_statusLabel;
    QStringList m_lastDevices;
    ConnectDialog* m_connectDialog;
    AboutDialog* m_aboutDialog;
    PreferencesDialog* m_preferencesDialog;
    QString m_emptyAreaStyleSheet;
    QList<Restart> m_reconnectQueue;
    QString m_dataFolder;
};
