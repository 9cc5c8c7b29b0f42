// The TQ70 panel's commands that open windows of their own: the parameter pages, the firmware wizard
// and the method workbench, against the simulated probe.
#include "PanelProbe.h"

#include "methodcalibrationwidget.h"
#include "paramsdialog.h"
#include "upg_firmware_wizard.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace paneltest;
using tq70sim::CommandRule;

namespace {

// Once a modal window of type T is up, hands it to act (which closes it).
template <class T> class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(T&)> act) : m_act(std::move(act))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!window || !window->isVisible())
                return;
            m_poll.stop();
            ++opened;
            m_act(*window);
        });
        m_poll.start();
    }

    int opened = 0;

private:
    std::function<void(T&)> m_act;
    QTimer m_poll;
};

void pressParamsButton(ParamsDialog& dialog, QDialogButtonBox::StandardButton which)
{
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

QList<MethodCalibrationWidget*> workbenches(const Probe& probe)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return probe.ui->findChildren<MethodCalibrationWidget*>();
}

} // namespace

class PanelCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void acceptedParametersRefreshSummary();
    void cancelledParametersLeaveSummary();
    void firmwareWizardRunsModallyAndGoes();
    void unreadableMethodListWarnsEachTime();
    void pageChangeLeavesOneWorkbench();

private:
    bool connect(Probe& probe) { return connectPanel(probe, shelltest::loopbackHost(m_hosts++ % 100)); }

    int m_hosts = 0;
};

void PanelCommandsTest::initTestCase()
{
    TQ70DeviceUI::registerWithShell();
    QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
    QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
}

void PanelCommandsTest::init()
{
    QSettings().clear();
    writeCorrTable("1 1\n");
}

void PanelCommandsTest::acceptedParametersRefreshSummary()
{
    Probe probe;
    QVERIFY(connect(probe));
    probe.markLog();
    ModalAnswer<ParamsDialog> ok([](ParamsDialog& dialog) { pressParamsButton(dialog, QDialogButtonBox::Ok); });
    probe.button(QStringLiteral("Parameters"))->click();
    QCOMPARE(ok.opened, 1);
    const QList<int> sent = probe.commands();
    QVERIFY(sent.contains(8202));
    QCOMPARE(sent.mid(sent.size() - 3), QList<int>({8007, 8001, 8002}));
}

void PanelCommandsTest::cancelledParametersLeaveSummary()
{
    Probe probe;
    QVERIFY(connect(probe));
    probe.markLog();
    ModalAnswer<ParamsDialog> cancel(
        [](ParamsDialog& dialog) { pressParamsButton(dialog, QDialogButtonBox::Cancel); });
    probe.button(QStringLiteral("Parameters"))->click();
    QCOMPARE(cancel.opened, 1);
    QVERIFY(!probe.commands().contains(8202));
    QVERIFY(!probe.commands().contains(8001));
}

void PanelCommandsTest::firmwareWizardRunsModallyAndGoes()
{
    Probe probe;
    QVERIFY(connect(probe));
    QPointer<UploadFirmwareWizard> shown;
    ModalAnswer<UploadFirmwareWizard> close([&shown](UploadFirmwareWizard& wizard) {
        shown = &wizard;
        wizard.reject();
    });
    probe.button(QStringLiteral("Upgrade firmware"))->click();
    QCOMPARE(close.opened, 1);
    QVERIFY(shown.isNull());
    QVERIFY(probe.ui->findChildren<UploadFirmwareWizard*>().isEmpty());
    for (int command : {8100, 8102, 8103})
        QVERIFY(probe.sim->log().entriesFor(uint16_t(command)).empty());
}

// Both clicks warn; the second workbench replaces the first and stays hidden.
void PanelCommandsTest::unreadableMethodListWarnsEachTime()
{
    Probe probe;
    QVERIFY(connect(probe));
    probe.sim->setRule(8345, CommandRule::reject());
    MessageLog messages;
    probe.button(QStringLiteral("Method calibration"))->click();
    probe.button(QStringLiteral("Method calibration"))->click();
    const QString warning = QStringLiteral("Database error: Could not read from unit!\n Please wait...");
    QCOMPARE(messages.messages, QStringList({warning, warning}));
    const auto left = workbenches(probe);
    QCOMPARE(left.size(), 1);
    QVERIFY(!left.first()->isVisible());
}

void PanelCommandsTest::pageChangeLeavesOneWorkbench()
{
    Probe probe;
    QVERIFY(connect(probe));
    MessageLog messages;
    probe.button(QStringLiteral("Method calibration"))->click();
    auto opened = workbenches(probe);
    QCOMPARE(opened.size(), 1);
    QPointer<MethodCalibrationWidget> first = opened.first();
    QVERIFY(first->isVisible());

    emit first->method_calib(1);
    QVERIFY(!first.isNull()); // the sender is freed only once control is back in the event loop
    const auto left = workbenches(probe);
    QVERIFY(first.isNull());
    QCOMPARE(left.size(), 1);
    QVERIFY(left.first()->isVisible());
    QCOMPARE(messages.messages, QStringList());
    left.first()->close();
}

QTEST_MAIN(PanelCommandsTest)
#include "tst_panel_commands.moc"
