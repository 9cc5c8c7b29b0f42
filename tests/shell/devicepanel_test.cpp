// Device tab and device-UI base against a simulated probe: the connecting report, the flags, the
// log lines, the privilege mode kept by the interface, the log folder rule and the TQ70 panel's
// data-folder label.
#include "ShellTestSupport.h"

#include "Console.h"
#include "DeviceUI.h"
#include "LogDir.h"
#include "Permissions.h"
#include "SessionSettings.h"
#include "TQ70DeviceUI.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using namespace shelltest;

namespace {

// Runs DevicePanel against a SimEngine probe on its own loopback address, so links use real
// sockets and waits use QTRY with this ten-second limit. initTestCase registers the TQ70 interface
// with the shell and the console's default levels before any panel is built, and sets the names
// that choose the settings store. Panels made with Default build a device interface once connected
// and delete themselves when the link drops. Panels made with WithoutDeviceUI build none and stay.
// Log lines are checked in the console's default log file.
constexpr int LinkTimeoutMs = 10000;

QString logFileText()
{
    // A missing or unreadable log file reads as empty, so the checks that follow fail rather than
    // crash.
    QFile file(Console::defaultLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class DevicePanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectingReportedBeforeLinkOpens();
    void refusedStringGivesFalse();
    void flagsKeepTabWithoutInterface();
    void logLinesNameTheDevice();
    void interfaceKeepsModeOfItsConstruction();
    void logDirRule();
    void dataFolderLabel();
};

void DevicePanelTest::initTestCase()
{
    TQ70DeviceUI::registerWithShell();
    QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
    QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
    QVERIFY(Console::registerDefaultLevels());
}

void DevicePanelTest::connectingReportedBeforeLinkOpens()
{
    const QString host = loopbackHost(0);
    auto probe = startProbe(host);
    QVERIFY(probe);
    DevicePanel panel;
    QCOMPARE(panel.status(), int(DevicePanel::Closed));
    QSignalSpy status(&panel, &DevicePanel::statusChanged);
    int linksWhenReported = -1;
    // Records how many links the probe had accepted when the first status report arrived. A count
    // of 0 shows that Connecting is reported before the link opens.
    connect(&panel, &DevicePanel::statusChanged, this, [&] { linksWhenReported = probe->linksAccepted(); });
    QVERIFY(panel.init(netConnString(host), DevicePanel::Default));
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toInt(), int(DevicePanel::Connecting));
    QCOMPARE(linksWhenReported, 0);
    QCOMPARE(panel.connString(), netConnString(host));
    QCOMPARE(panel.name(), tabTitle(host));
    QTRY_COMPARE_WITH_TIMEOUT(panel.status(), int(DevicePanel::Connected), LinkTimeoutMs);
    QCOMPARE(status.last().at(0).toInt(), int(DevicePanel::Connected));
}

void DevicePanelTest::refusedStringGivesFalse()
{
    DevicePanel panel;
    // An unknown transport prefix makes init fail. The status has already moved to Connecting, and
    // no connection string is kept.
    QVERIFY(!panel.init(QStringLiteral("NOPE/whatever"), DevicePanel::Default));
    QCOMPARE(panel.status(), int(DevicePanel::Connecting));
    QVERIFY(panel.connString().isEmpty());
}

void DevicePanelTest::flagsKeepTabWithoutInterface()
{
    const QString host = loopbackHost(0);
    auto probe = startProbe(host);
    QVERIFY(probe);
    QPointer<DevicePanel> panel = new DevicePanel;
    QVERIFY(panel->init(netConnString(host), DevicePanel::WithoutDeviceUI));
    QTRY_COMPARE_WITH_TIMEOUT(panel->status(), int(DevicePanel::Connected), LinkTimeoutMs);
    QVERIFY(!panel->deviceUI());
    // No interface sent the probe its event filter.
    QCOMPARE(probe->log().count(8016), size_t(0));
    // Closing the probe's end drops the link. The panel reports Closed and, unlike a Default
    // panel, is not deleted, as staysAlive checks over half a second.
    probe->closeLinks();
    QTRY_COMPARE_WITH_TIMEOUT(panel->status(), int(DevicePanel::Closed), LinkTimeoutMs);
    QVERIFY(staysAlive(panel));
    // The panel has no parent, so the test deletes it itself.
    delete panel;
}

// The device has forgotten its connection string when the link-loss report arrives; the line
// still names it.
void DevicePanelTest::logLinesNameTheDevice()
{
    const QString host = loopbackHost(1);
    auto probe = startProbe(host);
    QVERIFY(probe);
    QPointer<DevicePanel> panel = new DevicePanel;
    QVERIFY(panel->init(netConnString(host), DevicePanel::Default));
    QTRY_VERIFY_WITH_TIMEOUT(panel->deviceUI(), LinkTimeoutMs);
    probe->closeLinks();
    // A Default panel deletes itself after the link drops, which turns the QPointer null. The log
    // is read only after that.
    QTRY_VERIFY_WITH_TIMEOUT(!panel, LinkTimeoutMs);
    const QString log = logFileText();
    QVERIFY2(log.contains(QStringLiteral("Device '%1': CONNECTED.\n").arg(tabTitle(host))), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Device '%1': DISCONNECTED.\n").arg(tabTitle(host))), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("'Unknown'")));
}

void DevicePanelTest::interfaceKeepsModeOfItsConstruction()
{
    const QString host = loopbackHost(2);
    auto probe = startProbe(host);
    QVERIFY(probe);
    // Mode 2 is in force while the interface is built. Setting 1 afterwards must change neither
    // the interface's own mode nor what its child labels get through my(). The panel itself holds
    // no perm and gives User.
    SessionSettings::setValue(QStringLiteral("Application/Mode"), 2);
    DevicePanel panel;
    QVERIFY(panel.init(netConnString(host), DevicePanel::Default));
    QTRY_VERIFY_WITH_TIMEOUT(panel.deviceUI(), LinkTimeoutMs);
    SessionSettings::setValue(QStringLiteral("Application/Mode"), 1);
    QCOMPARE(panel.deviceUI()->perm().mode(), Permissions::Warden);
    QCOMPARE(Permissions::my(panel.deviceUI()->findChild<QLabel*>()).mode(), Permissions::Warden);
    QCOMPARE(Permissions::my(&panel).mode(), Permissions::User);
}

void DevicePanelTest::logDirRule()
{
    QSettings().setValue(QStringLiteral("Application/DataDir"), QStringLiteral("/srv/tq70"));
    QObject outside;
    // With no device panel above the object, the device part of the path is empty, which gives the
    // doubled slash after logs.
    QCOMPARE(LogDir::path(&outside), QStringLiteral("/srv/tq70/logs//"));

    const QString host = loopbackHost(3);
    auto probe = startProbe(host);
    QVERIFY(probe);
    DevicePanel panel;
    QVERIFY(panel.init(netConnString(host), DevicePanel::Default));
    auto* child = new QWidget(&panel);
    // A widget inside a panel gets a folder named after that panel's tab title, host:4444.
    QCOMPARE(LogDir::path(child), QStringLiteral("/srv/tq70/logs/%1/").arg(tabTitle(host)));
}

void DevicePanelTest::dataFolderLabel()
{
    const QString host = loopbackHost(4);
    auto probe = startProbe(host);
    QVERIFY(probe);
    DevicePanel panel;
    QVERIFY(panel.init(netConnString(host), DevicePanel::Default));
    QTRY_VERIFY_WITH_TIMEOUT(panel.deviceUI(), LinkTimeoutMs);
    auto* ui = qobject_cast<TQ70DeviceUI*>(panel.deviceUI());
    QVERIFY(ui);
    const auto labelShows = [ui](const QString& text) {
        const QList<QLabel*> labels = ui->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&text](QLabel* l) { return l->text() == text; });
    };
    // With no data folder set, the label warns that nothing is saved. Setting a folder shows it,
    // and setting an empty one brings the warning back.
    QVERIFY(labelShows(QStringLiteral("Not saving!\nPlease specify save data folder.")));
    ui->setDataDir(QStringLiteral("/data/assays"));
    QVERIFY(labelShows(QStringLiteral("Data directory:\n/data/assays")));
    ui->setDataDir(QString());
    QVERIFY(labelShows(QStringLiteral("Not saving!\nPlease specify save data folder.")));
    // Building the interface set the probe's event filter and stopped a running assay.
    QVERIFY(probe->log().waitFor(8016, 1, std::chrono::milliseconds(LinkTimeoutMs)));
    QVERIFY(probe->log().waitFor(8310, 1, std::chrono::milliseconds(LinkTimeoutMs)));
}

QTEST_MAIN(DevicePanelTest)
#include "devicepanel_test.moc"
