// Main window against simulated probes on loopback: tabs, status texts, link loss, restart,
// Cs figures, settings and the reconnection of the last run's devices.
#include "ShellTestSupport.h"

#include "Console.h"
#include "ConnectDialog.h"
#include "DeviceUI.h"
#include "Dialogs.h"
#include "TQ70DeviceUI.h"
#include "TQ70Services.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QPointer>
#include <QPushButton>
#include <QResource>
#include <QSettings>
#include <QSplitter>
#include <QTcpServer>
#include <QtTest>

#include <iostream>
#include <map>
#include <optional>
#include <sstream>

using namespace shelltest;

namespace {

// Upper bound in milliseconds for every wait on a link, an identification or a tab change.
constexpr int LinkTimeoutMs = 10000;

// Finds a child of the dialog by object name. It returns null when no child has that name and
// type.
template <typename T>
T* dialogPart(ConnectDialog& dialog, const char* name)
{
    return dialog.findChild<T*>(QLatin1String(name));
}

// Opens the connect dialog with the window's command and runs step every 50 ms inside its modal
// loop until step reports that it pressed "Connect"; gives up with "Close" after the time-out.
void operateConnectDialog(MainWindow& window, const std::function<bool(ConnectDialog&)>& step)
{
    // The dialog already exists as the window's child before the command shows it, so the timer
    // can be tied to it first.
    auto* dialog = window.findChild<ConnectDialog*>();
    QTimer ticks;
    QElapsedTimer elapsed;
    elapsed.start();
    // Tied to the dialog as context, so the slot goes away with the dialog. It skips ticks while
    // the dialog is hidden and stops once step reports the press. After the time-out it clicks
    // Close, so the modal loop returns and the checks fail instead of hanging.
    QObject::connect(&ticks, &QTimer::timeout, dialog, [&] {
        if (!dialog->isVisible())
            return;
        if (step(*dialog))
            ticks.stop();
        else if (elapsed.hasExpired(LinkTimeoutMs))
            dialogPart<QPushButton>(*dialog, "closeButton")->click();
    });
    // Started before trigger, because trigger returns only when the dialog's modal loop ends, and
    // the ticks run inside that loop.
    ticks.start(50);
    window.findChild<QAction*>(QStringLiteral("action_connect"))->trigger();
}

// The list of devices to reconnect, as the window keeps it in the settings.
void storeLastDevices(const QStringList& connStrings)
{
    // Writes the layout that storedLastDevices reads back: group MainWindow, array
    // last_usb_devices, one "last usb device" value per entry. The store is the one named in
    // initTestCase and emptied by init.
    QSettings settings;
    settings.beginGroup(QStringLiteral("MainWindow"));
    settings.beginWriteArray(QStringLiteral("last_usb_devices"));
    for (int i = 0; i < connStrings.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("last usb device"), connStrings.at(i));
    }
    settings.endArray();
}

QStringList storedLastDevices()
{
    QSettings settings;
    // beginReadArray gives 0 when no list is stored, so the result is then empty.
    const int count = settings.beginReadArray(QStringLiteral("MainWindow/last_usb_devices"));
    QStringList stored;
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        stored << settings.value(QStringLiteral("last usb device")).toString();
    }
    settings.endArray();
    return stored;
}

// A TQ70 interface with fixed Cs figures: Cs-134 is its number n (uncertainty n / 10), Cs-137 twice that.
class FixedFiguresUI : public DeviceUI, public TQ70Services
{
    Q_OBJECT
    Q_INTERFACES(TQ70Services)
public:
    // For example, n = 10 gives Cs-134 10 +/- 1 and Cs-137 20 +/- 2 Bq/kg.
    explicit FixedFiguresUI(float n) : number(n) {}
    void createUI(DevicePanel&) override {}
    void setDataDir(QString) override {}
    void assayStart() override {}
    void assayStop() override {}
    void getCs134(float* value, float* uncertainty, QString* unit) override
    {
        *value = number;
        *uncertainty = number / 10;
        *unit = QStringLiteral("Bq/kg");
    }
    void getCs137(float* value, float* uncertainty, QString* unit) override
    {
        getCs134(value, uncertainty, unit);
        *value *= 2;
        *uncertainty *= 2;
    }

    // Read back by csTraceHasBothFiguresOfATabTogether to tell which tab got which interface.
    const float number;

signals:
    void assayUpdate();
    void densityUpdate(float density);
};

// Builds FixedFiguresUI 10, 20, ... for the TQ70 devices while it lives.
class FixedFiguresBuilder
{
public:
    // Installs build as the builder for new device interfaces. The destructor registers the real
    // interface again, so later tests get the real one.
    FixedFiguresBuilder() { DeviceUI::setTQ70Builder(build); }
    ~FixedFiguresBuilder() { TQ70DeviceUI::registerWithShell(); }

private:
    static DeviceUI* build(std::shared_ptr<M17Protocol>, std::shared_ptr<M30Protocol>)
    {
        // The count lasts the whole run, so interfaces get 10, 20, 30 and so on across builders.
        // Only one test uses it, and that test gets 10 and 20.
        static int built = 0;
        return new FixedFiguresUI(float(10 * ++built));
    }
};

// What the code writes to standard output while it lives.
class StandardOutput
{
public:
    // Swaps cout's buffer for the string stream and keeps the old one. The destructor puts the old
    // buffer back, so text() must be read while the object lives.
    StandardOutput() : m_old(std::cout.rdbuf(m_text.rdbuf())) {}
    ~StandardOutput() { std::cout.rdbuf(m_old); }
    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::streambuf* m_old;
};

// A probe kept silent answers from now on, once the link's seven identification probes are out, and
// sends its serial number unasked, which identifies the link late.
bool identifyAfterProbing(tq70sim::SimEngine& probe)
{
    // Returns false if seven requests are not logged within 30 seconds. Clearing the rules ends
    // the silence. The serial goes out as eight bytes, padded with zeros when shorter and cut when
    // longer.
    if (!probe.log().waitForSize(7, std::chrono::milliseconds(30000)))
        return false;
    probe.clearRules();
    const std::string& text = probe.config().serial;
    tq70sim::Bytes serial(text.begin(), text.end());
    serial.resize(8, 0);
    probe.sendFrame({9007, 0, 0, serial});
    return true;
}

// The command button of the panel's device user interface with the text, or null.
QPushButton* commandButton(DevicePanel* panel, const QString& text)
{
    // The panel must already have a device interface. Only an exact text match counts, and the
    // first match is returned.
    for (QPushButton* button : panel->deviceUI()->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// QtTest calls init before each private slot and runs the slots in the order they are declared.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void formatValue_data();
    void formatValue();
    void restartDelay_data();
    void restartDelay();
    void defaultsWithoutSettings();
    void connectTypedAddressFromNetPage();
    void connectDiscoveredProbeFromNetPage();
    void tabPerDeviceWithStatusTexts();
    void secondConnectionToSameDeviceRefused();
    void silentPeerStaysConnecting();
    void refusedPortRemovesTab();
    void otherFamilyTabStaysAfterLinkLoss();
    void linkLossRemovesTabWithDeviceUI();
    void csFiguresAverageTQ70PanelsOnly();
    void csTraceHasBothFiguresOfATabTogether();
    void settingsAfterCloseAndReconnectInStoredOrder();
    void storedRepeatsConnectOnce();
    void restartClosesOwnTabAndReconnects();
    void restartWithEmptyTargetClosesOwnTabOnly();
    void restartClosesTabOnceItsWindowHasClosed();
    void startMeasureSurvivesTabDeletedDuringWarning();
    void dataFolderHandedToDeviceUIs();
    void densityFromPanelShownAndStored();
};

void MainWindowTest::initTestCase()
{
    // The two names set next decide which settings store QSettings opens, here, in the window and
    // in init. The default console levels are registered once for all tests.
    QVERIFY(QResource::registerResource(QStringLiteral(TQ70_RESOURCE_FILE)));
    TQ70DeviceUI::registerWithShell();
    QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
    QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
    QVERIFY(Console::registerDefaultLevels());
}

void MainWindowTest::init()
{
    // Each test starts without stored geometry, devices, density or data folder.
    QSettings().clear();
}

void MainWindowTest::formatValue_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("text");
    QTest::newRow("above 99, no decimals") << 150.0f << -1 << "150";
    QTest::newRow("99.6 rounds up") << 99.6f << -1 << "100";
    QTest::newRow("99 one decimal") << 99.0f << -1 << "99.0";
    QTest::newRow("5") << 5.0f << -1 << "5.0";
    QTest::newRow("0.5") << 0.5f << -1 << "0.5";
    QTest::newRow("float 0.1 lies above double 0.1") << 0.1f << -1 << "0.1";
    QTest::newRow("0.05 two decimals") << 0.05f << -1 << "0.05";
    QTest::newRow("zero") << 0.0f << -1 << "0.00";
    QTest::newRow("negative") << -2.0f << -1 << "-2.00";
    QTest::newRow("given precision") << 1.5f << 3 << "1.500";
    QTest::newRow("width 3") << 7.0f << 0 << "  7";
}

void MainWindowTest::formatValue()
{
    QFETCH(float, value);
    QFETCH(int, precision);
    QFETCH(QString, text);
    QCOMPARE(MainWindow::formatValue(value, precision), text);
}

// The rows show 15000 ms for a string that starts with NETW, even without a slash, or whose second
// field starts with upper-case B or C. The other rows, the empty string among them, get 1700 ms.
void MainWindowTest::restartDelay_data()
{
    QTest::addColumn<QString>("connString");
    QTest::addColumn<int>("delay");
    QTest::newRow("network link") << "NETW/127.0.0.1/4444/3000" << 15000;
    QTest::newRow("B in field 1") << "USBS/AB012345/0C45" << 15000;
    QTest::newRow("C in field 1") << "USBS/C7001234/0C45" << 15000;
    QTest::newRow("lower-case b and c") << "USBS/bc012345/0C45" << 1700;
    QTest::newRow("digits in field 1") << "USBF/12345678/0C44" << 1700;
    QTest::newRow("B only in field 0") << "BTRF/00:11:22:33:44:55/1" << 1700;
    QTest::newRow("NETW in field 1 only") << "X/NETW" << 1700;
    QTest::newRow("no slash") << "USBS" << 1700;
    QTest::newRow("NETW without slash") << "NETWORK" << 15000;
    QTest::newRow("empty") << "" << 1700;
}

void MainWindowTest::restartDelay()
{
    QFETCH(QString, connString);
    QFETCH(int, delay);
    QCOMPARE(MainWindow::restartDelayMs(connString), delay);
}

void MainWindowTest::defaultsWithoutSettings()
{
    // Without settings the window has its default size, density 1, "-" for the figures, no tabs
    // and disconnect disabled. The status text here has no final period, unlike the text shown
    // once the last tab goes.
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("tq70-remote v0.0.4"));
    QCOMPARE(window.size(), QSize(768, 518));
    QCOMPARE(labelText(window, "label_density"), QStringLiteral("1"));
    QCOMPARE(labelText(window, "label_cs134"), QStringLiteral("-"));
    QCOMPARE(statusText(window), QStringLiteral("No device connected"));
    QCOMPARE(tabs(window)->count(), 0);
    QVERIFY(!window.findChild<QAction*>(QStringLiteral("action_disconnect"))->isEnabled());
}

void MainWindowTest::connectTypedAddressFromNetPage()
{
    const QString host = loopbackHost(0);
    auto probe = startProbe(host);
    QVERIFY(probe);
    MainWindow window;
    // The step does all its work on the first tick and returns true, so the timer stops at once.
    operateConnectDialog(window, [&host](ConnectDialog& dialog) {
        dialogPart<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(3);
        dialogPart<QCheckBox>(dialog, "checkbox_net")->setChecked(true);
        QTest::keyClicks(dialogPart<QLineEdit>(dialog, "edit_net"), host);
        dialogPart<QPushButton>(dialog, "connectButton")->click();
        return true;
    });
    // The tab is added at once with the host's title. The device interface comes only after
    // identification.
    QCOMPARE(tabs(window)->count(), 1);
    QCOMPARE(tabs(window)->tabText(0), tabTitle(host));
    QTRY_VERIFY_WITH_TIMEOUT(panelAt(window, 0)->deviceUI(), LinkTimeoutMs);
    QCOMPARE(panelAt(window, 0)->connString(), netConnString(host));
}

// The discovery request reaches the probe through the transport library's loopback target.
void MainWindowTest::connectDiscoveredProbeFromNetPage()
{
    const QString host = loopbackHost(1);
    auto probe = startProbe(host, "C7001234", true);
    QVERIFY(probe);
    // Points the discovery request at this probe's discovery port. It is set before the window is
    // built and unset once the dialog has returned, so no other test sends discovery there.
    qputenv("TQ70_DISCOVERY_TARGET", (host + QStringLiteral(":") + QString::number(probe->discoveryPort())).toUtf8());
    MainWindow window;
    bool discoverPressed = false;
    // The first tick presses Discover and returns false. Later ticks wait until the list's first
    // entry is the host, then select it and connect.
    operateConnectDialog(window, [&](ConnectDialog& dialog) {
        if (!discoverPressed) {
            dialogPart<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(3);
            dialogPart<QPushButton>(dialog, "discoverNetButton")->click();
            discoverPressed = true;
            return false;
        }
        auto* list = dialogPart<QListWidget>(dialog, "list_net");
        if (list->count() == 0 || list->item(0)->text() != host)
            return false;
        list->setCurrentRow(0);
        dialogPart<QPushButton>(dialog, "connectButton")->click();
        return true;
    });
    qunsetenv("TQ70_DISCOVERY_TARGET");
    QCOMPARE(tabs(window)->count(), 1);
    QCOMPARE(tabs(window)->tabText(0), tabTitle(host));
    QTRY_VERIFY_WITH_TIMEOUT(panelAt(window, 0)->deviceUI(), LinkTimeoutMs);
    QVERIFY(probe->log().count(8601) >= 1);
}

void MainWindowTest::tabPerDeviceWithStatusTexts()
{
    const QString hostA = loopbackHost(0);
    const QString hostB = loopbackHost(1);
    auto probeA = startProbe(hostA);
    auto probeB = startProbe(hostB);
    QVERIFY(probeA && probeB);
    // probeB answers nothing, so its tab stays Connecting.
    probeB->setDefaultRule(tq70sim::CommandRule::silence());

    MainWindow window;
    connectDevice(window, netConnString(hostA));
    QCOMPARE(tabs(window)->count(), 1);
    QCOMPARE(tabs(window)->tabText(0), tabTitle(hostA));
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QStringLiteral("<b>1</b> device connected. "), LinkTimeoutMs);
    QVERIFY(qobject_cast<TQ70DeviceUI*>(panelAt(window, 0)->deviceUI()));
    QVERIFY(window.findChild<QAction*>(QStringLiteral("action_disconnect"))->isEnabled());

    connectDevice(window, netConnString(hostB));
    QCOMPARE(tabs(window)->tabText(1), tabTitle(hostB));
    // The new tab's own "connecting" report came before it was a tab; the next report counts it.
    QMetaObject::invokeMethod(&window, "deviceStatusChanged", Qt::DirectConnection, Q_ARG(int, 0));
    QCOMPARE(statusText(window), QStringLiteral("<b>1</b> device connected. <b>1</b> device connecting. "));

    // Closing tab 0 leaves only the connecting device. Disconnecting then removes every tab and
    // disables the command.
    QMetaObject::invokeMethod(&window, "deviceTabCloseRequest", Qt::DirectConnection, Q_ARG(int, 0));
    QCOMPARE(statusText(window), QStringLiteral("<b>1</b> device connecting. "));
    QMetaObject::invokeMethod(&window, "onDisconnectRequest", Qt::DirectConnection);
    QCOMPARE(statusText(window), QStringLiteral("No device connected."));
    QCOMPARE(tabs(window)->count(), 0);
    QVERIFY(!window.findChild<QAction*>(QStringLiteral("action_disconnect"))->isEnabled());
}

void MainWindowTest::secondConnectionToSameDeviceRefused()
{
    const QString host = loopbackHost(0);
    auto probe = startProbe(host);
    QVERIFY(probe);
    MainWindow window;
    connectDevice(window, netConnString(host));
    // The first link must be Connected before the second attempt, so that the refusal meets it.
    QTRY_COMPARE_WITH_TIMEOUT(panelAt(window, 0)->status(), int(DevicePanel::Connected), LinkTimeoutMs);
    const QPointer<DevicePanel> first = panelAt(window, 0);

    // Connecting with the same string again adds no second tab, and the first panel stays in place
    // and connected.
    connectDevice(window, netConnString(host));
    QCOMPARE(tabs(window)->count(), 1);
    QCOMPARE(panelAt(window, 0), first.data());
    // The refused panel closed its link again.
    QTRY_COMPARE_WITH_TIMEOUT(probe->linkCount(), 1, LinkTimeoutMs);
    QCOMPARE(first->status(), int(DevicePanel::Connected));
}

void MainWindowTest::silentPeerStaysConnecting()
{
    const QString host = loopbackHost(0);
    auto probe = startProbe(host);
    QVERIFY(probe);
    // No answer ever comes. Seven requests are logged, identification ends and no further request
    // follows, so the tab stays Connecting without an interface.
    probe->setDefaultRule(tq70sim::CommandRule::silence());
    MainWindow window;
    connectDevice(window, netConnString(host));
    // Every probe request of the identification goes unanswered until the probing gives up.
    QVERIFY(probe->log().waitForSize(7, std::chrono::milliseconds(30000)));
    QVERIFY(waitIdentificationEnded(LinkTimeoutMs));
    QCOMPARE(probe->log().size(), size_t(7));
    QCOMPARE(tabs(window)->count(), 1);
    QCOMPARE(panelAt(window, 0)->status(), int(DevicePanel::Connecting));
    QVERIFY(!panelAt(window, 0)->deviceUI());
}

void MainWindowTest::refusedPortRemovesTab()
{
    const QString host = loopbackHost(0);
    MainWindow window;
    // No probe listens at this host, so the link is refused. The tab appears first and goes once
    // the failure arrives.
    connectDevice(window, netConnString(host));
    QCOMPARE(tabs(window)->count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(tabs(window)->count(), 0, LinkTimeoutMs);
    QCOMPARE(statusText(window), QStringLiteral("No device connected."));
}

void MainWindowTest::otherFamilyTabStaysAfterLinkLoss()
{
    const QString host = loopbackHost(0);
    // A serial of another family connects without a device interface. After link loss its panel is
    // Closed but kept with its tab, and the status counts only connected devices.
    auto probe = startProbe(host, "X1234567");
    QVERIFY(probe);
    MainWindow window;
    connectDevice(window, netConnString(host));
    QTRY_COMPARE_WITH_TIMEOUT(panelAt(window, 0)->status(), int(DevicePanel::Connected), LinkTimeoutMs);
    QVERIFY(!panelAt(window, 0)->deviceUI());
    QCOMPARE(statusText(window), QStringLiteral("<b>1</b> device connected. "));

    probe->closeLinks();
    QTRY_COMPARE_WITH_TIMEOUT(panelAt(window, 0)->status(), int(DevicePanel::Closed), LinkTimeoutMs);
    QVERIFY(staysAlive(panelAt(window, 0)));
    QCOMPARE(tabs(window)->count(), 1);
    QCOMPARE(statusText(window), QStringLiteral("No device connected."));
}

void MainWindowTest::linkLossRemovesTabWithDeviceUI()
{
    const QString host = loopbackHost(0);
    auto probe = startProbe(host);
    QVERIFY(probe);
    MainWindow window;
    connectDevice(window, netConnString(host));
    QTRY_VERIFY_WITH_TIMEOUT(panelAt(window, 0)->deviceUI(), LinkTimeoutMs);
    // With a device interface present, link loss removes the whole tab.
    probe->closeLinks();
    QTRY_COMPARE_WITH_TIMEOUT(tabs(window)->count(), 0, LinkTimeoutMs);
    QCOMPARE(statusText(window), QStringLiteral("No device connected."));
}

// The probe's assay ends with Cs-137 10 +/- 2 Bq/kg and Cs-134 as a detection limit; the empty tab
// of another family does not dilute the figures.
void MainWindowTest::csFiguresAverageTQ70PanelsOnly()
{
    const QString hostA = loopbackHost(0);
    const QString hostB = loopbackHost(1);
    auto tq70 = startProbe(hostA);
    auto other = startProbe(hostB, "X1234567");
    QVERIFY(tq70 && other);
    tq70sim::AssayScript script;
    // Two samples 50 ms apart make the assay end soon after the start.
    script.totalSamples = 2;
    script.intervalMs = 50;
    tq70->setAssayScript(script);

    MainWindow window;
    connectDevice(window, netConnString(hostA));
    connectDevice(window, netConnString(hostB));
    QTRY_VERIFY_WITH_TIMEOUT(panelAt(window, 0)->deviceUI(), LinkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(panelAt(window, 1)->status(), int(DevicePanel::Connected), LinkTimeoutMs);

    window.findChild<QAction*>(QStringLiteral("action_start_measure"))->trigger();
    // Right after the start the figures still read "-". They change only when the assay ends.
    QCOMPARE(labelText(window, "label_cs137"), QStringLiteral("-"));
    // If the empty tab were averaged in as zero, Cs-137 would read 5.0 +/- 1.0 instead.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(window, "label_cs137"), QStringLiteral("10.0 +/- 2.0 Bq/kg"),
                              LinkTimeoutMs);
    QCOMPARE(labelText(window, "label_cs134"), QStringLiteral("0.00 +/- 0.00 Bq/kg"));
}

// The trace on standard output names, tab after tab, the tab's Cs-134 figure and then its Cs-137 figure.
void MainWindowTest::csTraceHasBothFiguresOfATabTogether()
{
    const QString hostA = loopbackHost(0);
    const QString hostB = loopbackHost(1);
    auto probeA = startProbe(hostA);
    auto probeB = startProbe(hostB);
    QVERIFY(probeA && probeB);
    // Built before the window connects, so both panels get fixed interfaces. It lives until the
    // end of the test.
    FixedFiguresBuilder fixedFigures;
    MainWindow window;
    connectDevice(window, netConnString(hostA));
    connectDevice(window, netConnString(hostB));
    QTRY_VERIFY_WITH_TIMEOUT(panelAt(window, 0)->deviceUI() && panelAt(window, 1)->deviceUI(), LinkTimeoutMs);

    const std::map<float, std::string> traceOf = {
        {10.0f, "cs134:10 +/- 1 Bq/kg\ncs137:20 +/- 2 Bq/kg\n"},
        {20.0f, "cs134:20 +/- 2 Bq/kg\ncs137:40 +/- 4 Bq/kg\n"},
    };
    std::string expected;
    // Which tab got 10 and which got 20 depends on identification order, so the expected trace
    // follows each tab's own number.
    for (int tab = 0; tab < 2; ++tab) {
        auto* ui = qobject_cast<FixedFiguresUI*>(panelAt(window, tab)->deviceUI());
        QVERIFY(ui && traceOf.count(ui->number));
        expected += traceOf.at(ui->number);
    }
    std::string trace;
    {
        StandardOutput out;
        // Called directly while cout is swapped, so the trace holds only this call's output.
        QMetaObject::invokeMethod(&window, "updateAvgStatus", Qt::DirectConnection);
        trace = out.text();
    }
    QCOMPARE(QString::fromStdString(trace), QString::fromStdString(expected));
    // These are averages over the two tabs. Cs-134 is (10 + 20) / 2 = 15.0 with (1 + 2) / 2 = 1.5,
    // and Cs-137 is (20 + 40) / 2 = 30.0 with 3.0.
    QCOMPARE(labelText(window, "label_cs134"), QStringLiteral("15.0 +/- 1.5 Bq/kg"));
    QCOMPARE(labelText(window, "label_cs137"), QStringLiteral("30.0 +/- 3.0 Bq/kg"));
}

// B, first in the stored list, is identified only once A's tab is connected: the list written at close
// follows the order in which the devices connected, the next start reconnects in that stored order.
void MainWindowTest::settingsAfterCloseAndReconnectInStoredOrder()
{
    const QString hostA = loopbackHost(0);
    const QString hostB = loopbackHost(1);
    const QString deadHost = loopbackHost(2);
    auto probeA = startProbe(hostA);
    auto probeB = startProbe(hostB);
    QVERIFY(probeA && probeB);
    // B stays silent, so it cannot be identified before A connects.
    probeB->setDefaultRule(tq70sim::CommandRule::silence());
    storeLastDevices({netConnString(hostB), netConnString(deadHost), netConnString(hostA)});

    auto window = std::make_unique<MainWindow>();
    // The tabs follow the stored order, the dead host's tab included until its link is refused.
    QCOMPARE(tabs(*window)->count(), 3);
    QCOMPARE(tabs(*window)->tabText(0), tabTitle(hostB));
    QCOMPARE(tabs(*window)->tabText(1), tabTitle(deadHost));
    QCOMPARE(tabs(*window)->tabText(2), tabTitle(hostA));
    const QPointer<DevicePanel> panelA = panelAt(*window, 2);
    QTRY_COMPARE_WITH_TIMEOUT(panelA->status(), int(DevicePanel::Connected), LinkTimeoutMs);
    // B is made to answer only after A's panel is Connected, so B connects second.
    QVERIFY(identifyAfterProbing(*probeB));
    QTRY_COMPARE_WITH_TIMEOUT(statusText(*window), QStringLiteral("<b>2</b> devices connected. "), LinkTimeoutMs);
    // The dead host's tab has gone by now.
    QCOMPARE(tabs(*window)->count(), 2);

    window->resize(900, 600);
    window->move(40, 30);
    // The dialog page is stored by its title: index 2 is read back as "COM" and restored as index
    // 2.
    auto* dialog = window->findChild<ConnectDialog*>();
    dialog->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(2);
    const QByteArray splitterState = window->findChild<QSplitter*>(QStringLiteral("splitter"))->saveState();
    // Closing writes size, position, splitter state, dialog page and device list. The reset
    // deletes the window before the store is read.
    QVERIFY(window->close());
    window.reset();

    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("MainWindow/size")).toSize(), QSize(900, 600));
    QCOMPARE(settings.value(QStringLiteral("MainWindow/pos")).toPoint(), QPoint(40, 30));
    QCOMPARE(settings.value(QStringLiteral("MainWindow/splitter")).toByteArray(), splitterState);
    QCOMPARE(settings.value(QStringLiteral("ConnectDialog/tab")).toString(), QStringLiteral("COM"));
    // The device that never connected is not stored again.
    QCOMPARE(storedLastDevices(), QStringList({netConnString(hostA), netConnString(hostB)}));

    // The next start reconnects in stored order, A then B, and restores the size and the dialog
    // page.
    MainWindow next;
    QCOMPARE(next.size(), QSize(900, 600));
    QCOMPARE(tabs(next)->count(), 2);
    QCOMPARE(tabs(next)->tabText(0), tabTitle(hostA));
    QCOMPARE(tabs(next)->tabText(1), tabTitle(hostB));
    QCOMPARE(next.findChild<ConnectDialog*>()->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->currentIndex(),
             2);
}

void MainWindowTest::storedRepeatsConnectOnce()
{
    const QString hostA = loopbackHost(0);
    const QString hostB = loopbackHost(1);
    auto probeA = startProbe(hostA);
    auto probeB = startProbe(hostB);
    QVERIFY(probeA && probeB);
    // A is stored twice but gets one tab and one accepted link.
    storeLastDevices({netConnString(hostA), netConnString(hostB), netConnString(hostA)});
    auto window = std::make_unique<MainWindow>();
    QCOMPARE(tabs(*window)->count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(statusText(*window), QStringLiteral("<b>2</b> devices connected. "), LinkTimeoutMs);
    QCOMPARE(probeA->linksAccepted(), 1);
    // Status reports during the run repeat the strings; the stored list holds each once.
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(window.get(), "deviceStatusChanged", Qt::DirectConnection, Q_ARG(int, 0));
    window->close();
    window.reset();
    // Only the two distinct strings are written at close.
    QCOMPARE(storedLastDevices().size(), 2);
}

// The restarted probe keeps its link open; after the network delay its own tab is closed and the
// probe connected again, while the other tab, the current one, stays.
void MainWindowTest::restartClosesOwnTabAndReconnects()
{
    const QString hostA = loopbackHost(0);
    const QString hostB = loopbackHost(1);
    auto restarted = startProbe(hostA);
    auto other = startProbe(hostB, "X1234567");
    QVERIFY(restarted && other);
    restarted->setRestartBehaviour({false, 0});

    MainWindow window;
    connectDevice(window, netConnString(hostA));
    connectDevice(window, netConnString(hostB));
    QTRY_VERIFY_WITH_TIMEOUT(panelAt(window, 0)->deviceUI(), LinkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(panelAt(window, 1)->status(), int(DevicePanel::Connected), LinkTimeoutMs);
    const QPointer<DevicePanel> oldPanel = panelAt(window, 0);
    const QPointer<DevicePanel> otherPanel = panelAt(window, 1);
    // Tab 1 is made current to show that the restart leaves the current tab alone.
    tabs(window)->setCurrentIndex(1);

    QPushButton* restart = commandButton(oldPanel, QStringLiteral("Restart"));
    QVERIFY(restart);
    restart->click();
    // Waits until the probe has logged the restart request. Both tabs are still there at that
    // point.
    QVERIFY(restarted->log().waitFor(8021, 1, std::chrono::milliseconds(LinkTimeoutMs)));
    QCOMPARE(tabs(window)->count(), 2);

    // The old panel is deleted only after the network delay, so the wait allows that delay plus
    // the link time-out.
    QTRY_VERIFY_WITH_TIMEOUT(!oldPanel, MainWindow::SlowRestartDelayMs + LinkTimeoutMs);
    QCOMPARE(tabs(window)->count(), 2);
    // The other panel moves to index 0. The reconnected device gets a new tab at the end and a
    // second accepted link.
    QCOMPARE(panelAt(window, 0), otherPanel.data());
    QCOMPARE(tabs(window)->tabText(1), tabTitle(hostA));
    QTRY_VERIFY_WITH_TIMEOUT(panelAt(window, 1)->deviceUI(), LinkTimeoutMs);
    QCOMPARE(restarted->linksAccepted(), 2);
}

// A link that is neither USB nor network: after the short delay the requester's tab goes, nothing
// is connected, and the current tab stays.
void MainWindowTest::restartWithEmptyTargetClosesOwnTabOnly()
{
    const QString hostA = loopbackHost(0);
    const QString hostB = loopbackHost(1);
    auto probeA = startProbe(hostA, "X1234567");
    auto probeB = startProbe(hostB, "X1234567");
    QVERIFY(probeA && probeB);
    MainWindow window;
    connectDevice(window, netConnString(hostA));
    connectDevice(window, netConnString(hostB));
    QTRY_COMPARE_WITH_TIMEOUT(panelAt(window, 0)->status(), int(DevicePanel::Connected), LinkTimeoutMs);
    const QPointer<DevicePanel> requester = panelAt(window, 0);
    const QPointer<DevicePanel> current = panelAt(window, 1);
    tabs(window)->setCurrentIndex(1);

    // A widget inside the requester's panel names the requester. The next test passes the device
    // interface in its place.
    auto* child = new QWidget(requester);
    window.onRestartDevice(QString(), child);
    // With an empty target, only the short delay passes and then only the requester's tab goes. No
    // new link is made.
    QTRY_VERIFY_WITH_TIMEOUT(!requester, MainWindow::RestartDelayMs + LinkTimeoutMs);
    QCOMPARE(tabs(window)->count(), 1);
    QCOMPARE(panelAt(window, 0), current.data());
    QCOMPARE(probeA->linksAccepted(), 1);
}

// The reconnect step comes while the requester's density prompt is open: the tab leaves the tab widget
// at once, but the panel goes only once the prompt has returned.
void MainWindowTest::restartClosesTabOnceItsWindowHasClosed()
{
    const QString host = loopbackHost(0);
    auto probe = startProbe(host);
    QVERIFY(probe);
    MainWindow window;
    connectDevice(window, netConnString(host));
    QTRY_VERIFY_WITH_TIMEOUT(panelAt(window, 0)->deviceUI(), LinkTimeoutMs);
    const QPointer<DevicePanel> requester = panelAt(window, 0);
    // A restart with an empty target is requested from the panel's device interface.
    window.onRestartDevice(QString(), requester->deviceUI());

    bool keptWhileOpen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Polls every 5 ms, inside the prompt's modal loop, until the density prompt shows.
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!prompt || !prompt->isVisible())
            return;
        poll.stop();
        // Runs the reconnect step at once, then delivers pending deferred deletes so that a panel
        // queued for deletion would go now. The panel must still exist while its tab has left and
        // the prompt is visible.
        QMetaObject::invokeMethod(&window, "reConnect", Qt::DirectConnection);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        keptWhileOpen = requester && tabs(window)->count() == 0 && prompt->isVisible();
        // Rejecting the prompt lets click return. Only after that is the panel deleted.
        prompt->reject();
    });
    poll.start();
    QPushButton* density = commandButton(requester, QStringLiteral("Set density"));
    QVERIFY(density);
    density->click();
    QVERIFY(keptWhileOpen);
    QTRY_VERIFY_WITH_TIMEOUT(!requester, LinkTimeoutMs);
    QCOMPARE(statusText(window), QStringLiteral("No device connected."));
}

// A modal warning of the first panel runs a nested event loop in which the second tab is deleted;
// the walk over the tabs goes on with the third.
void MainWindowTest::startMeasureSurvivesTabDeletedDuringWarning()
{
    const QString hosts[] = {loopbackHost(0), loopbackHost(1), loopbackHost(2)};
    std::unique_ptr<tq70sim::SimEngine> probes[3];
    for (int i = 0; i < 3; ++i) {
        probes[i] = startProbe(hosts[i]);
        QVERIFY(probes[i]);
    }
    // Probe 0 reports that it is not stabilised, so the first panel warns and does not start.
    probes[0]->setStabilised(false);
    MainWindow window;
    for (const QString& host : hosts)
        connectDevice(window, netConnString(host));
    for (int i = 0; i < 3; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(panelAt(window, i)->deviceUI(), LinkTimeoutMs);

    QPointer<DevicePanel> doomed = panelAt(window, 1);
    QStringList warnings;
    // The hook records the warning, deletes the second panel while the walk over the tabs is
    // inside the warning, and answers Ok.
    Dialogs::setMessageHook([&](const Dialogs::Message& message) {
        warnings << message.title + QStringLiteral(": ") + message.text;
        delete doomed;
        return QMessageBox::Ok;
    });
    window.findChild<QAction*>(QStringLiteral("action_start_measure"))->trigger();
    // Cleared so that later dialogs are not answered by this hook.
    Dialogs::setMessageHook({});
    QCOMPARE(warnings, QStringList{QStringLiteral("System: Unit is not stabilized!!")});
    QVERIFY(!doomed);
    QCOMPARE(tabs(window)->count(), 2);
    // No start request reached the warned probe or the deleted one. The third probe receives it.
    QCOMPARE(probes[0]->log().count(8309), size_t(0));
    QCOMPARE(probes[1]->log().count(8309), size_t(0));
    QVERIFY(probes[2]->log().waitFor(8309, 1, std::chrono::milliseconds(LinkTimeoutMs)));
}

void MainWindowTest::dataFolderHandedToDeviceUIs()
{
    const QString host = loopbackHost(0);
    auto probe = startProbe(host);
    QVERIFY(probe);
    // Stored before the window is built, so each interface gets the folder when it is created.
    QSettings().setValue(QStringLiteral("ExportDataFolder"), QStringLiteral("/srv/stored"));
    MainWindow window;
    connectDevice(window, netConnString(host));
    QTRY_VERIFY_WITH_TIMEOUT(panelAt(window, 0)->deviceUI(), LinkTimeoutMs);
    const auto uiShows = [&window](const QString& text) {
        const QList<QLabel*> labels = panelAt(window, 0)->deviceUI()->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&text](QLabel* l) { return l->text() == text; });
    };
    QVERIFY(uiShows(QStringLiteral("Data directory:\n/srv/stored")));

    QString caption;
    // The hook answers the folder request: it records the caption and returns the chosen folder.
    // An empty string counts as cancelled.
    Dialogs::setFileHook([&caption](const Dialogs::FileRequest& request) {
        caption = request.caption;
        return QStringLiteral("/srv/chosen");
    });
    window.findChild<QAction*>(QStringLiteral("action_set_data_folder"))->trigger();
    QCOMPARE(caption, QStringLiteral("Select folder for data"));
    QCOMPARE(QSettings().value(QStringLiteral("ExportDataFolder")).toString(), QStringLiteral("/srv/chosen"));
    QVERIFY(uiShows(QStringLiteral("Data directory:\n/srv/chosen")));
    // A cancelled dialog changes nothing.
    Dialogs::setFileHook([](const Dialogs::FileRequest&) { return QString(); });
    window.findChild<QAction*>(QStringLiteral("action_set_data_folder"))->trigger();
    Dialogs::setFileHook({});
    QCOMPARE(QSettings().value(QStringLiteral("ExportDataFolder")).toString(), QStringLiteral("/srv/chosen"));
}

// The panel's density prompt: the entered value shows with two decimals and is stored; a cancelled
// prompt changes nothing; the next start shows the stored value in the general format.
void MainWindowTest::densityFromPanelShownAndStored()
{
    const QString host = loopbackHost(0);
    auto probe = startProbe(host);
    QVERIFY(probe);
    auto window = std::make_unique<MainWindow>();
    connectDevice(*window, netConnString(host));
    QTRY_VERIFY_WITH_TIMEOUT(panelAt(*window, 0)->deviceUI(), LinkTimeoutMs);
    QPushButton* setDensity = commandButton(panelAt(*window, 0), QStringLiteral("Set density"));
    QVERIFY(setDensity);

    QList<Dialogs::NumberRequest> requests;
    std::optional<double> answer = 1.5;
    // Each click's request is recorded. The first request is answered with 1.5 and the second is
    // cancelled by the empty optional.
    Dialogs::setNumberHook([&](const Dialogs::NumberRequest& request) {
        requests << request;
        return answer;
    });
    setDensity->click();
    answer.reset();
    setDensity->click();
    Dialogs::setNumberHook({});

    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).title, QStringLiteral("Density"));
    QCOMPARE(requests.at(0).label, QStringLiteral("Insert density value"));
    // The first prompt starts at the default density 1.0 and allows 0.5 to 3.0 with two decimals.
    // The second prompt starts at the stored 1.5.
    QCOMPARE(requests.at(0).value, 1.0);
    QCOMPARE(requests.at(0).minimum, 0.5);
    QCOMPARE(requests.at(0).maximum, 3.0);
    QCOMPARE(requests.at(0).decimals, 2);
    QCOMPARE(requests.at(1).value, 1.5);
    // Shown with two decimals after the prompt. After a restart the stored float appears as "1.5".
    QCOMPARE(labelText(*window, "label_density"), QStringLiteral("1.50"));
    QCOMPARE(QSettings().value(QStringLiteral("density")).toFloat(), 1.5f);

    window->close();
    window.reset();
    MainWindow next;
    QCOMPARE(labelText(next, "label_density"), QStringLiteral("1.5"));
}

// QTEST_MAIN creates the application and runs the slots. The moc include supplies the Q_OBJECT
// code for the classes in this file.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
