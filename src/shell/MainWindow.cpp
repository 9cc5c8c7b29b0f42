/*
 * Main window of the program: a tab widget of device panels, the connect, about and preferences
 * dialogs, and the status labels. Startup reads the stored settings and reconnects the remembered
 * devices. Each panel's status change recounts the tabs for the status bar and records the
 * connected strings, which writeSettings saves on close. The measure and data-folder actions and
 * the Cs labels reach only panels whose interface is a TQ70Services, while restart requests are
 * queued and replayed by timer through reConnect.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "AboutDialog.h"
#include "ConnectDialog.h"
#include "DevicePanel.h"
#include "DeviceUI.h"
#include "Dialogs.h"
#include "PreferencesDialog.h"
#include "SessionSettings.h"
#include "TQ70Services.h"
#include "mxxseeker.h"

#include <QCloseEvent>
#include <QLabel>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <iostream>

namespace {

const char* const WindowTitle = "tq70-remote";
const char* const WindowVersion = "0.0.4";
// The settings array, and the key in each of its entries, that hold the remembered connection
// strings.
const char* const LastDevicesArray = "last_usb_devices";
const char* const LastDeviceKey = "last usb device";

// Rich text: "<b>n</b> device(s) <state>. "
QString countText(int count, const char* state)
{
    // One device connected gives "<b>1</b> device connected. ", three connecting give "<b>3</b>
    // devices connecting. "; zero also takes the singular.
    return QStringLiteral("<b>") + QString::number(count) + QStringLiteral("</b>") + QStringLiteral(" device")
        + (count < 2 ? QStringLiteral(" ") : QStringLiteral("s ")) + QLatin1String(state)
        + QStringLiteral(". ");
}

// One Cs figure summed over the panels; each figure added is traced on standard output.
class CsSum
{
public:
    explicit CsSum(const char* trace) : m_trace(trace) {}

    using Getter = void (TQ70Services::*)(float* value, float* uncertainty, QString* unit);

    void addFrom(TQ70Services& ui, Getter get)
    {
        float value = 0;
        float uncertainty = 0;
        QString unit;
        (ui.*get)(&value, &uncertainty, &unit);
        std::cout << m_trace << value << " +/- " << uncertainty << " " << unit.toStdString() << std::endl;
        m_value += value;
        m_uncertainty += uncertainty;
        m_unit = unit;
        ++m_count;
    }

    // "value +/- uncertainty unit" of the means; "-" without a figure. The unit is the last panel's.
    QString meanText() const
    {
        if (m_count == 0)
            return QStringLiteral("-");
        // Example: figures 10 and 20 give a mean of 15, shown as "15.0" by formatValue.
        const float meanValue = m_value / float(m_count);
        const float meanUncertainty = m_uncertainty / float(m_count);
        return QStringLiteral("%1 +/- %2 %3")
            .arg(MainWindow::formatValue(meanValue), MainWindow::formatValue(meanUncertainty), m_unit);
    }

private:
    const char* m_trace;
    float m_value = 0;
    float m_uncertainty = 0;
    QString m_unit;
    int m_count = 0;
};

} // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr)
    , m_seeker(std::make_shared<MXXSeeker>())
    , m_ui(new Ui_MainWindow())
    , m_statusLabel(new QLabel(QStringLiteral("No device connected")))
{
    // The dialogs are children of the window and are deleted with it.
    m_connectDialog = new ConnectDialog(m_seeker, this);
    m_aboutDialog = new AboutDialog(this);
    m_preferencesDialog = new PreferencesDialog(this);
    // Stores mode 1 in the session settings before any panel is created below.
    readPermissions();
    m_ui->setupUi(this);
    m_ui->action_disconnect->setEnabled(false);
    // The tab widget's own style sheet is kept so tabSwitch can restore it when the last tab goes.
    m_emptyAreaStyleSheet = m_ui->custom_tab->styleSheet();
    setWindowTitle(QLatin1String(WindowTitle) + QStringLiteral(" v") + QLatin1String(WindowVersion));
    m_statusLabel->setObjectName(QStringLiteral("status_label"));
    statusBar()->addPermanentWidget(m_statusLabel, 0);
    m_reconnectQueue.clear();
    m_dataFolder.clear();
    makeConnections();
    readSettings();
    // Runs after readSettings, which filled m_lastDevices.
    reconnectLastDevices();
}

// The links close before the connect dialog lets the seeker go, which shuts the transport library down.
MainWindow::~MainWindow()
{
    qDeleteAll(findChildren<DevicePanel*>());
    delete m_ui;
}

void MainWindow::makeConnections()
{
    // exec() runs the dialog modally; its accepted signal, connected below, starts the connection.
    connect(m_ui->action_connect, &QAction::triggered, m_connectDialog, &QDialog::exec);
    connect(m_ui->action_disconnect, &QAction::triggered, this, &MainWindow::onDisconnectRequest);
    connect(m_ui->action_quit, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->action_about, &QAction::triggered, m_aboutDialog, &QDialog::exec);
    connect(m_ui->action_start_measure, &QAction::triggered, this, &MainWindow::onStartMeasure);
    connect(m_ui->action_stop_measure, &QAction::triggered, this, &MainWindow::onStopMeasure);
    connect(m_ui->action_set_data_folder, &QAction::triggered, this, &MainWindow::onSetDataFolder);
    connect(m_ui->custom_tab, &QTabWidget::currentChanged, this, &MainWindow::tabSwitch);
    connect(m_ui->custom_tab, &QTabWidget::tabCloseRequested, this, &MainWindow::deviceTabCloseRequest);
    connect(m_connectDialog, &QDialog::accepted, this, qOverload<>(&MainWindow::onConnectRequest));
    // Queued, so the tab widget's style changes from the event loop after the tab change that
    // caused it.
    connect(this, &MainWindow::setStyleSheet, m_ui->custom_tab, &QWidget::setStyleSheet, Qt::QueuedConnection);
}

void MainWindow::readPermissions()
{
    SessionSettings::setValue(QStringLiteral("Application/Mode"), 1);
}

void MainWindow::readSettings()
{
    QSettings settings;
    const float density = settings.value(QStringLiteral("density"), 1.0f).toFloat();
    m_ui->label_density->setText(QStringLiteral("%1").arg(double(density)));

    settings.beginGroup(QStringLiteral("MainWindow"));
    resize(settings.value(QStringLiteral("size"), size()).toSize());
    move(settings.value(QStringLiteral("pos"), pos()).toPoint());
    // On the first run the splitter gets sizes 400 and 50.
    if (settings.contains(QStringLiteral("splitter")))
        m_ui->splitter->restoreState(settings.value(QStringLiteral("splitter")).toByteArray());
    else
        m_ui->splitter->setSizes({400, 50});
    const int count = settings.beginReadArray(QLatin1String(LastDevicesArray));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        m_lastDevices << settings.value(QLatin1String(LastDeviceKey), QString()).toString();
    }
    settings.endArray();
    settings.endGroup();
    // Read outside the group, under the same key onSetDataFolder writes; empty when no folder was
    // ever chosen.
    m_dataFolder = settings.value(QStringLiteral("ExportDataFolder"), QString()).toString();
}

void MainWindow::writeSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MainWindow"));
    settings.setValue(QStringLiteral("size"), size());
    settings.setValue(QStringLiteral("pos"), pos());
    settings.setValue(QStringLiteral("splitter"), m_ui->splitter->saveState());
    // The array size written is the list's, so a later read sees only these entries.
    settings.beginWriteArray(QLatin1String(LastDevicesArray), int(m_lastDevices.size()));
    for (int i = 0; i < m_lastDevices.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QLatin1String(LastDeviceKey), m_lastDevices.at(i));
    }
    settings.endArray();
    settings.endGroup();
}

// First occurrences in stored order; the list then collects the devices of this run.
void MainWindow::reconnectLastDevices()
{
    QStringList distinct;
    // Example: stored A, B, A connects A and then B.
    for (const QString& entry : std::as_const(m_lastDevices)) {
        if (!distinct.contains(entry))
            distinct << entry;
    }
    // Cleared so rememberDevice rebuilds it from the devices that connect in this run; a device
    // that no longer connects is dropped at the next save.
    m_lastDevices.clear();
    for (const QString& entry : std::as_const(distinct))
        onConnectRequest(entry, 0);
}

// The stored list holds each device once, in the order it first connected.
void MainWindow::rememberDevice(const QString& connectionString)
{
    if (!m_lastDevices.contains(connectionString))
        m_lastDevices << connectionString;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    writeSettings();
    event->accept();
}

QList<QPointer<DevicePanel>> MainWindow::panels() const
{
    QList<QPointer<DevicePanel>> result;
    for (int i = 0; i < m_ui->custom_tab->count(); ++i) {
        // Tabs that are not device panels are skipped.
        if (auto* panel = qobject_cast<DevicePanel*>(m_ui->custom_tab->widget(i)))
            result << panel;
    }
    return result;
}

TQ70Services* MainWindow::tq70Services(DevicePanel* panel)
{
    // Null for no panel, no interface yet, or an interface that is not a TQ70Services.
    return panel ? qobject_cast<TQ70Services*>(panel->deviceUI()) : nullptr;
}

bool MainWindow::tabShowsDevice(const QString& name) const
{
    const QList<QPointer<DevicePanel>> tabs = panels();
    return std::any_of(tabs.begin(), tabs.end(), [&name](const QPointer<DevicePanel>& p) {
        // The QPointer check skips a panel deleted since the list was taken.
        return p && p->name() == name;
    });
}

void MainWindow::onConnectRequest()
{
    onConnectRequest(m_connectDialog->connectionString(), 0);
}

void MainWindow::onConnectRequest(const QString& connectionString, int flags)
{
    auto* panel = new DevicePanel;
    connect(panel, &DevicePanel::statusChanged, this, &MainWindow::deviceStatusChanged);
    connect(panel, &DevicePanel::updateAssay, this, &MainWindow::updateAvgStatus);
    connect(panel, &DevicePanel::updateDensity, this, &MainWindow::updateDensityChange);
    // The name is read only after init succeeded; a second tab with the same device name is
    // refused.
    if (panel->init(connectionString, DevicePanel::Flags(flags)) && !tabShowsDevice(panel->name())) {
        m_ui->custom_tab->addTab(panel, panel->name());
        return;
    }
    // A failed or duplicate panel is deleted at once; it was never added to a tab.
    delete panel;
}

void MainWindow::onDisconnectRequest()
{
    deviceTabCloseRequest(m_ui->custom_tab->currentIndex());
}

void MainWindow::deviceStatusChanged(int)
{
    int connected = 0;
    int connecting = 0;
    for (const QPointer<DevicePanel>& panel : panels()) {
        // Each status change pushes the data folder to every interface, so one that has just been
        // built receives it.
        if (TQ70Services* ui = tq70Services(panel))
            ui->setDataDir(m_dataFolder);
        // A deleted panel counts as neither connecting nor connected.
        if (!panel)
            continue;
        if (panel->status() == DevicePanel::Connecting) {
            ++connecting;
        } else if (panel->status() == DevicePanel::Connected) {
            // Only Connected panels are remembered; rememberDevice ignores strings already listed.
            rememberDevice(panel->connString());
            ++connected;
        }
    }
    QString text;
    if (connected > 0)
        text += countText(connected, "connected");
    if (connecting > 0)
        text += countText(connecting, "connecting");
    // Example: two connected and one connecting give "<b>2</b> devices connected. <b>1</b> device
    // connecting. ".
    if (text.isEmpty())
        text = QStringLiteral("No device connected.");
    m_statusLabel->setText(text);
}

void MainWindow::deviceTabCloseRequest(int index)
{
    QWidget* page = m_ui->custom_tab->widget(index);
    if (!page)
        return;
    // Removed first, so the recount below no longer sees this panel; the panel then deletes itself
    // once idle.
    m_ui->custom_tab->removeTab(index);
    auto* panel = qobject_cast<DevicePanel*>(page);
    if (!panel) {
        // A page that is not a panel is deleted from the event loop.
        page->deleteLater();
        return;
    }
    deviceStatusChanged(0);
    panel->closeWhenIdle();
}

void MainWindow::tabSwitch(int index)
{
    // Disconnect is enabled only on a device panel tab; -1 means there is no tab.
    m_ui->action_disconnect->setEnabled(index != -1
                                        && qobject_cast<DevicePanel*>(m_ui->custom_tab->widget(index)));
    // An empty tab widget gets its stored style sheet back; any tab clears it.
    emit setStyleSheet(m_ui->custom_tab->count() > 0 ? QString() : m_emptyAreaStyleSheet);
}

void MainWindow::onStartMeasure()
{
    for (const QPointer<DevicePanel>& panel : panels()) {
        if (TQ70Services* ui = tq70Services(panel))
            ui->assayStart();
    }
    // The mean labels show "-" until the next assay update.
    m_ui->label_cs134->setText(QStringLiteral("-"));
    m_ui->label_cs137->setText(QStringLiteral("-"));
}

void MainWindow::onStopMeasure()
{
    for (const QPointer<DevicePanel>& panel : panels()) {
        if (TQ70Services* ui = tq70Services(panel))
            ui->assayStop();
    }
}

void MainWindow::onSetDataFolder()
{
    const QString folder = Dialogs::getExistingDirectory(this, tr("Select folder for data"), m_dataFolder,
                                                         QFileDialog::ShowDirsOnly);
    // An empty result leaves the folder unchanged.
    if (folder.isEmpty())
        return;
    m_dataFolder = folder;
    // Saved at once, under the key readSettings reads.
    QSettings().setValue(QStringLiteral("ExportDataFolder"), m_dataFolder);
    for (const QPointer<DevicePanel>& panel : panels()) {
        if (TQ70Services* ui = tq70Services(panel))
            ui->setDataDir(m_dataFolder);
    }
}

// Per TQ70 panel, in tab order, the trace line of its Cs-134 figure and then that of its Cs-137 figure; the
// labels show the means over those panels (a connecting tab or another family's tab has no figure).
void MainWindow::updateAvgStatus()
{
    CsSum cs134("cs134:");
    CsSum cs137("cs137:");
    for (const QPointer<DevicePanel>& panel : panels()) {
        TQ70Services* ui = tq70Services(panel);
        if (!ui)
            continue;
        cs134.addFrom(*ui, &TQ70Services::getCs134);
        cs137.addFrom(*ui, &TQ70Services::getCs137);
    }
    m_ui->label_cs134->setText(cs134.meanText());
    m_ui->label_cs137->setText(cs137.meanText());
}

QString MainWindow::formatValue(float value, int precision)
{
    int decimals = precision;
    // Automatic precision: 150 gives "150", 7 gives "7.0", 5.5 gives "5.5" and 0.05 gives "0.05";
    // the field is at least 3 characters wide, padded with spaces.
    if (decimals == -1)
        decimals = value > 99 ? 0 : double(value) > 0.1 ? 1 : 2;
    return QStringLiteral("%1").arg(double(value), 3, 'f', decimals);
}

void MainWindow::updateDensityChange(float density)
{
    // Always two decimals, unlike the plain form readSettings shows.
    m_ui->label_density->setText(QString::number(double(density), 'f', 2));
}

int MainWindow::restartDelayMs(const QString& connectionString)
{
    const QStringList fields = connectionString.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const QString first = fields.value(0);
    const QString second = fields.value(1);
    // Example: for "a/B1" the second field holds a B, so the slow delay is used, while "a/1" gets
    // RestartDelayMs. A string without '/' has an empty second field, and only the NETW test
    // applies to it.
    const bool slow = second.contains(QLatin1Char('B')) || second.contains(QLatin1Char('C'))
        || first.contains(QStringLiteral("NETW"));
    return slow ? SlowRestartDelayMs : RestartDelayMs;
}

void MainWindow::onRestartDevice(const QString& connectionString, QWidget* requester)
{
    DevicePanel* panel = nullptr;
    // The nearest DevicePanel among the requester and its parents; null if there is none, in which
    // case no tab is closed later.
    for (QObject* o = requester; o && !panel; o = o->parent())
        panel = qobject_cast<DevicePanel*>(o);
    m_reconnectQueue.append({connectionString, panel});
    // One timer per request; each timeout takes the oldest entry, whichever request started that
    // timer.
    QTimer::singleShot(restartDelayMs(connectionString), this, &MainWindow::reConnect);
}

// Closes the restarted device's own tab (if it is still there) and connects its string again.
void MainWindow::reConnect()
{
    // Requests and the rescheduling below can start more timeouts than there are entries; a
    // surplus call does nothing.
    if (m_reconnectQueue.isEmpty())
        return;
    const Restart restart = m_reconnectQueue.takeFirst();
    // A request without a panel closes no tab, and indexOf skips a panel that is no longer in the
    // tab widget.
    if (restart.panel) {
        const int index = m_ui->custom_tab->indexOf(restart.panel);
        if (index != -1)
            deviceTabCloseRequest(index);
    }
    if (!restart.connectionString.isEmpty())
        onConnectRequest(restart.connectionString, 0);
    if (!m_reconnectQueue.isEmpty())
        QTimer::singleShot(RestartDelayMs, this, &MainWindow::reConnect);
}
