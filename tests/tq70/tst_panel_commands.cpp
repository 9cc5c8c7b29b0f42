// The TQ70 panel's commands that open windows of their own: the parameter pages, the firmware wizard
// and the method workbench, against the simulated probe.
#include "PanelProbe.h"

#include "methodcalibrationwidget.h"
#include "paramsdialog.h"
#include "upg_firmware_wizard.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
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
    // Polls every 5 ms for the active modal widget. It must be built before the click that opens
    // the window, because that click returns only once the window is closed. The window's own
    // event loop keeps firing this timer in the meantime, so act runs while the click is still on
    // the stack.
    explicit ModalAnswer(std::function<void(T&)> act) : m_act(std::move(act))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
            // Another modal window, or one not shown yet, keeps the poll going until a visible T
            // is the active modal widget.
            if (!window || !window->isVisible())
                return;
            // Stopping before act means act runs at most once, even if act spins an event loop of
            // its own.
            m_poll.stop();
            ++opened;
            m_act(*window);
        });
        m_poll.start();
    }

    // Counts how often act ran. A 0 after the click means no window of type T ever came up as the
    // modal window.
    int opened = 0;

private:
    std::function<void(T&)> m_act;
    QTimer m_poll;
};

void pressParamsButton(ParamsDialog& dialog, QDialogButtonBox::StandardButton which)
{
    // Pressing the box's standard button sends the dialog through its own accept or reject path
    // rather than calling accept() or reject() directly. It assumes the dialog has a
    // QDialogButtonBox that holds that button.
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

QWidget* currentPage(QWidget* workbench)
{
    // Which page the workbench shows is read from the objectName of the current widget of its
    // stack named "widgets".
    return workbench->findChild<QStackedWidget*>(QStringLiteral("widgets"))->currentWidget();
}

QList<MethodCalibrationWidget*> workbenches(const Probe& probe)
{
    // Deletes objects already handed to deleteLater, so a workbench that has been replaced is no
    // longer counted among the panel's children.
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
    // Each connect takes the next loopback host, cycling through 100 indices: the 101st connect
    // reuses index 0.
    bool connect(Probe& probe) { return connectPanel(probe, shelltest::loopbackHost(m_hosts++ % 100)); }

    int m_hosts = 0;
};

void PanelCommandsTest::initTestCase()
{
    initPanelTests();
}

void PanelCommandsTest::init()
{
    resetPanelTest();
}

void PanelCommandsTest::acceptedParametersRefreshSummary()
{
    Probe probe;
    QVERIFY(connect(probe));
    probe.markLog();
    // The answer presses OK. The click below blocks inside the dialog until the answer closes it.
    ModalAnswer<ParamsDialog> ok([](ParamsDialog& dialog) { pressParamsButton(dialog, QDialogButtonBox::Ok); });
    probe.button(QStringLiteral("Parameters"))->click();
    QCOMPARE(ok.opened, 1);
    const QList<int> sent = probe.commands();
    QVERIFY(sent.contains(8202));
    // mid(size - 3) takes the last three commands. After OK, they must be 8007, 8001 and 8002 in
    // that order.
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
    // A cancelled dialog must send neither 8202 nor 8001.
    QVERIFY(!probe.commands().contains(8202));
    QVERIFY(!probe.commands().contains(8001));
}

void PanelCommandsTest::firmwareWizardRunsModallyAndGoes()
{
    Probe probe;
    QVERIFY(connect(probe));
    // QPointer turns null when the wizard is destroyed. A null pointer after the click shows the
    // wizard was deleted once it was rejected.
    QPointer<UploadFirmwareWizard> shown;
    ModalAnswer<UploadFirmwareWizard> close([&shown](UploadFirmwareWizard& wizard) {
        shown = &wizard;
        wizard.reject();
    });
    probe.button(QStringLiteral("Upgrade firmware"))->click();
    QCOMPARE(close.opened, 1);
    QVERIFY(shown.isNull());
    QVERIFY(probe.ui->findChildren<UploadFirmwareWizard*>().isEmpty());
    // Closing the wizard right away must send none of these three commands to the simulator.
    for (int command : {8100, 8102, 8103})
        QVERIFY(probe.sim->log().entriesFor(uint16_t(command)).empty());
}

// The probe does not answer: both clicks warn; the second workbench replaces the first and stays hidden.
void PanelCommandsTest::unreadableMethodListWarnsEachTime()
{
    Probe probe;
    QVERIFY(connect(probe));
    // The simulator gives no answer to 8345.
    probe.sim->setRule(8345, CommandRule::silence());
    MessageLog messages;
    probe.button(QStringLiteral("Method calibration"))->click();
    probe.button(QStringLiteral("Method calibration"))->click();
    const QString warning = QStringLiteral("Database error: Could not read from unit!\n Please wait...");
    // Each of the two clicks gives the same critical warning.
    QCOMPARE(messages.messages, QStringList({warning, warning}));
    QVERIFY(messages.shown[0].kind == Dialogs::MessageKind::Critical);
    QCOMPARE(messages.shown[0].parent, probe.ui.data());
    // The workbench from the first click is gone once deferred deletes run. Only the second one is
    // left, and it is hidden.
    const auto left = workbenches(probe);
    QCOMPARE(left.size(), 1);
    QVERIFY(!left.first()->isVisible());
}

// The select page, then the chosen method's editor, then back: each page change leaves one workbench, and
// the one that sent the change is freed only once control is back in the event loop.
void PanelCommandsTest::pageChangeLeavesOneWorkbench()
{
    Probe probe;
    QVERIFY(connect(probe));
    MessageLog messages;
    probe.button(QStringLiteral("Method calibration"))->click();
    auto opened = workbenches(probe);
    QCOMPARE(opened.size(), 1);
    QPointer<MethodCalibrationWidget> select = opened.first();
    QVERIFY(select->isVisible());
    QCOMPARE(currentPage(select)->objectName(), QStringLiteral("select_method"));

    // Picking method 1 on the select page replaces this workbench with an editor.
    select->findChild<QPushButton*>(QStringLiteral("btn_method_1"))->click();
    // Right after the click the sender still exists, only hidden. QTRY_VERIFY spins the event loop
    // until its deferred delete has run.
    QVERIFY(select);
    QVERIFY(select->isHidden());
    QTRY_VERIFY(!select);
    const auto editing = workbenches(probe);
    QCOMPARE(editing.size(), 1);
    QPointer<MethodCalibrationWidget> edit = editing.first();
    QVERIFY(edit->isVisible());
    QCOMPARE(currentPage(edit)->objectName(), QStringLiteral("edit_method"));
    QCOMPARE(edit->findChild<QLineEdit*>(QStringLiteral("e_method_name"))->text(), QStringLiteral("Food"));
    QCOMPARE(edit->minimumSize(), QSize(1150, 390));
    // The name goes to the probe in 16 bytes: "Food" followed by twelve zero bytes.
    QCOMPARE(probe.sim->log().entriesFor(8346).back().payload,
             tq70sim::Bytes({'F', 'o', 'o', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    edit->findChild<QPushButton*>(QStringLiteral("btn_go_back"))->click();
    QTRY_VERIFY(!edit);
    const auto back = workbenches(probe);
    QCOMPARE(back.size(), 1);
    QCOMPARE(currentPage(back.first())->objectName(), QStringLiteral("select_method"));
    QVERIFY(back.first()->isVisible());
    // The method picked is stored under TQ70_methods: index 1 and name "Food".
    QSettings settings;
    settings.beginGroup(QStringLiteral("TQ70_methods"));
    QCOMPARE(settings.value(QStringLiteral("method_index")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("method_name")).toString(), QStringLiteral("Food"));
    QCOMPARE(messages.messages, QStringList());
    // Closes the workbench that is still shown, at the end of the test.
    back.first()->close();
}

QTEST_MAIN(PanelCommandsTest)
#include "tst_panel_commands.moc"
