// A probe lost while a window of its tab runs a real modal loop: every such window of the TQ70 panel, the
// method workbench and its spectrum preview, the parameter pages and the firmware wizard, with the link
// dropped by the simulated probe while it is open. The tab stays until the window has closed, then goes;
// nothing is written to the lost link; the operator sees what failed.
#include "PanelProbe.h"

#include "containerbytes.h"
#include "logcapture.h"

#include "methodcalibrationwidget.h"
#include "paramsdialog.h"
#include "upg_firmware_wizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <vector>

using namespace paneltest;
using tq70sim::CommandRule;

// Every write the program hands to the transport library.
namespace {
std::atomic<int> g_writes{0};
}

extern "C" int __real_comm_write(int connId, const void* bytes, int length, int flags, int timeoutMs);
extern "C" int __wrap_comm_write(int connId, const void* bytes, int length, int flags, int timeoutMs)
{
    g_writes.fetch_add(1);
    return __real_comm_write(connId, bytes, length, flags, timeoutMs);
}

namespace {

constexpr int RowTimeoutMs = 20000;
const QString Interrupted = QStringLiteral("Firmware upload error: The connection to the device was lost: the "
                                           "firmware upgrade was interrupted.\nThe device may need the upgrade "
                                           "again.");

struct Context
{
    Probe probe;
    QTemporaryDir files;
    QString container() const { return files.filePath(QStringLiteral("tq70.kfw")); }
};

using When = std::function<bool(Context&, QWidget* top)>;
using Act = std::function<void(Context&, QWidget* top)>;

struct Step
{
    When when;
    Act act;
};

// How the window open at the loss is left: as the operator's Cancel, as OK (Yes), or not at all.
enum class Close { Reject, Accept, Keep };

struct LossRow
{
    const char* name;
    Act arrange;            // probe rules and files, before the operator acts
    Act open;               // the operator's command
    std::vector<Step> path; // the steps that bring up the window
    When lossDuring;        // the window (or moment) during which the link drops
    Close close = Close::Reject;
    // The loss reaches the tab only when the delivery that opened the window has returned.
    bool insideDelivery = false;
    When keepAfterLoss = [](Context&, QWidget*) { return false; };
    QStringList seenAfterLoss = {}; // message boxes the operator meets once the link is gone
    std::string logged = {};        // a line of the device log
};

// The window on top: an open menu, else the modal window in front.
QWidget* topWindow()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal : nullptr;
}

void answer(QWidget* window, Close how)
{
    if (auto* menu = qobject_cast<QMenu*>(window)) {
        menu->close();
        return;
    }
    auto* dialog = qobject_cast<QDialog*>(window);
    if (!dialog)
        return;
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (how == Close::Accept && box) {
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes ? yes : box->button(QMessageBox::Ok))->click();
    } else if (how == Close::Accept) {
        dialog->accept();
    } else {
        dialog->reject();
    }
}

// Runs a row's steps on the real windows as they come up, drops the link during its window, then closes
// whatever comes up afterwards as the operator would.
class LossDriver
{
public:
    LossDriver(Context& context, const LossRow& row) : m_context(context), m_row(row)
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start();
    }

    bool lost = false;
    bool linkClosed = false;
    bool lossSeenByTab = false;
    bool tabKeptWhileOpen = false;
    int writesAtLoss = -1;
    QStringList seenAfterLoss;

private:
    void poll()
    {
        if (m_posted || m_losing)
            return;
        QWidget* top = topWindow();
        if (m_step < m_row.path.size()) {
            if (m_row.path[m_step].when(m_context, top))
                post(m_row.path[m_step++].act, top);
        } else if (!lost) {
            if (m_row.lossDuring(m_context, top))
                post([this](Context&, QWidget* window) { loseLink(window); }, top);
        } else if (top && !m_closed.contains(top) && !m_row.keepAfterLoss(m_context, top)) {
            m_closed << top;
            if (auto* box = qobject_cast<QMessageBox*>(top))
                seenAfterLoss << box->windowTitle() + QStringLiteral(": ") + box->text();
            post([](Context&, QWidget* window) { answer(window, Close::Reject); }, top);
        }
    }

    // The action runs from the event loop, where it may open a nested loop of its own.
    void post(const Act& act, QWidget* top)
    {
        m_posted = true;
        const QPointer<QWidget> window(top);
        QTimer::singleShot(0, &m_poll, [this, act, window] {
            m_posted = false;
            act(m_context, window);
        });
    }

    void loseLink(QWidget* window)
    {
        m_losing = true;
        Probe& probe = m_context.probe;
        probe.sim->closeLinks();
        linkClosed = QTest::qWaitFor([&probe] { return probe.sim->linkCount() == 0; }, RowTimeoutMs);
        if (m_row.insideDelivery)
            QTest::qWait(200);
        else
            lossSeenByTab = QTest::qWaitFor(
                [&probe] { return !probe.tab || probe.tab->status() == DevicePanel::Closed; }, RowTimeoutMs);
        tabKeptWhileOpen = probe.tab && window && window->isVisible();
        writesAtLoss = g_writes.load();
        lost = true;
        m_losing = false;
        if (window && m_row.close != Close::Keep) {
            m_closed << window;
            answer(window, m_row.close);
        }
    }

    Context& m_context;
    const LossRow& m_row;
    QTimer m_poll;
    std::size_t m_step = 0;
    bool m_posted = false;
    bool m_losing = false;
    QList<QPointer<QWidget>> m_closed;
};

// ---- what the rows are made of ----

When box(const QString& text)
{
    return [text](Context&, QWidget* top) {
        auto* shown = qobject_cast<QMessageBox*>(top);
        return shown && shown->text() == text;
    };
}

When titled(const QString& title)
{
    return [title](Context&, QWidget* top) { return top && top->windowTitle() == title; };
}

template <class T> When a()
{
    return [](Context&, QWidget* top) { return qobject_cast<T*>(top) != nullptr; };
}

Act click(const QString& text)
{
    return [text](Context& c, QWidget*) { c.probe.button(text)->click(); };
}

Act clickChild(const char* name)
{
    return [name](Context&, QWidget* top) { top->findChild<QAbstractButton*>(QLatin1String(name))->click(); };
}

Act rule(int command, CommandRule answer)
{
    return [command, answer](Context& c, QWidget*) { c.probe.sim->setRule(uint16_t(command), answer); };
}

// ---- the method workbench ----

When workbenchOn(const char* page)
{
    return [page](Context&, QWidget* top) {
        auto* workbench = qobject_cast<MethodCalibrationWidget*>(top);
        return workbench && workbench->findChild<QStackedWidget*>(QStringLiteral("widgets"))
                                    ->currentWidget()
                                    ->objectName() == QLatin1String(page);
    };
}

// Method calibration, then the first method's edit page.
std::vector<Step> toEditPage(std::vector<Step> then = {})
{
    std::vector<Step> steps{{workbenchOn("select_method"), clickChild("btn_method_1")}};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

// The first method's stored spectrum (row 2) shown in the workbench's "Spectrum preview", then its
// graph's context menu.
std::vector<Step> toPreviewMenu(std::vector<Step> then = {})
{
    const Act openMenu = [](Context&, QWidget* top) {
        auto* graph = top->findChild<specGraphWidget*>(QStringLiteral("graph"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), graph->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(graph, &event);
    };
    std::vector<Step> steps = toEditPage({{workbenchOn("edit_method"), clickChild("btn_show2")},
                                          {titled(QStringLiteral("Spectrum preview")), openMenu}});
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

// The menu's "Save spectrum", clicked as the operator does.
void chooseSave(Context&, QWidget* top)
{
    auto* menu = static_cast<QMenu*>(top);
    for (QAction* action : menu->actions())
        if (action->text() == QLatin1String("Save spectrum"))
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// A file name in a folder that does not exist: the save fails.
void typeUnwritableName(Context& c, QWidget* top)
{
    const QString name = c.files.filePath(QStringLiteral("gone/a.spc"));
    top->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
    static_cast<QDialog*>(top)->accept();
}

// ---- the firmware wizard ----

When wizardOn(int page)
{
    return [page](Context&, QWidget* top) {
        auto* wizard = qobject_cast<UploadFirmwareWizard*>(top);
        return wizard && wizard->currentId() == page;
    };
}

void chooseFileRoad(Context&, QWidget* top)
{
    top->findChild<QAbstractButton*>(QStringLiteral("radio_file"))->click();
    static_cast<QWizard*>(top)->button(QWizard::NextButton)->click();
}

Act writeContainer(QByteArray image, quint32 deviceCode = 12)
{
    return [image, deviceCode](Context& c, QWidget*) {
        fwtest::Container container;
        container.plain = image;
        container.deviceCode = deviceCode;
        QVERIFY(fwtest::writeFile(c.container(), container.bytes()));
        c.probe.sim->setPreferredBlockSize(64);
    };
}

Act pickContainer()
{
    return [](Context& c, QWidget* top) {
        auto* dialog = static_cast<QFileDialog*>(top);
        dialog->selectFile(c.container());
        static_cast<QDialog*>(dialog)->accept();
    };
}

// Page 1 of the wizard, then Browse.
std::vector<Step> toFileDialog(std::vector<Step> then = {})
{
    std::vector<Step> steps{{wizardOn(0), chooseFileRoad}, {wizardOn(1), clickChild("browse_btn")}};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

// A valid container chosen, then Next: the upload runs.
std::vector<Step> toUpload()
{
    const When readyToCommit = [](Context&, QWidget* top) {
        auto* wizard = qobject_cast<UploadFirmwareWizard*>(top);
        return wizard && wizard->currentId() == 1 && wizard->button(QWizard::CommitButton)->isEnabled();
    };
    const Act commit = [](Context&, QWidget* top) {
        static_cast<QWizard*>(top)->button(QWizard::CommitButton)->click();
    };
    return toFileDialog({{a<QFileDialog>(), pickContainer()}, {readyToCommit, commit}});
}

// ---- the assay ----

void finishAssay(Context& c, QWidget*)
{
    c.probe.button(QStringLiteral("Start assay"))->click();
    QVERIFY(QTest::qWaitFor([&c] { return c.probe.button(QStringLiteral("Stop assay")) != nullptr; }, RowTimeoutMs));
    SpectrumFrame last;
    last.actual = 1;
    last.total = 1;
    c.probe.send(spectrumFrame(last));
}

void openGraphMenu(Context& c, QWidget*)
{
    specGraphWidget* graph = c.probe.ui->findChild<SpecPan*>()->graph();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), graph->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(graph, &event);
}

const std::vector<LossRow>& lossRows()
{
    static const std::vector<LossRow> rows = [] {
        const QString methodListError = QStringLiteral("Could not read from unit!\n Please wait...");
        std::vector<LossRow> r;
        // The panel.
        r.push_back({"corr table box", [](Context&, QWidget*) { removeCorrTable(); }, click("Start assay"), {},
                     box(QStringLiteral("Error while loading corr. table!"))});
        r.push_back({"not stabilised box", [](Context& c, QWidget*) { c.probe.sim->setStabilised(false); },
                     click("Start assay"), {}, box(QStringLiteral("Unit is not stabilized!!"))});
        r.push_back({"assay refused box", rule(8309, CommandRule::reject()), click("Start assay"), {},
                     box(QStringLiteral("Unit did not start the assay!"))});
        r.push_back({"assay not stored box", rule(8313, CommandRule::reject()), finishAssay, {},
                     box(QStringLiteral("Unit did not store the assay! No result files written.")), Close::Reject,
                     true});
        r.push_back({"density prompt, then OK", {}, click("Set density"), {}, a<QInputDialog>(), Close::Accept});
        r.push_back({"graph menu", {}, openGraphMenu, {}, a<QMenu>()});
        r.push_back({"graph save dialog", {},
                     [](Context& c, QWidget*) {
                         QMetaObject::invokeMethod(c.probe.ui->findChild<SpecPan*>()->graph(), "saveSpectrum");
                     },
                     {}, a<QFileDialog>()});
        r.push_back({"method list box", rule(8345, CommandRule::reject()), click("Method calibration"), {},
                     box(methodListError)});
        // The parameter pages.
        LossRow pages{"parameter pages, then OK", {}, click("Parameters"), {}, a<ParamsDialog>(), Close::Accept};
        pages.seenAfterLoss = QStringList{QStringLiteral("Database error: Could not write to unit!")};
        r.push_back(pages);
        r.push_back({"parameter read box", rule(8201, CommandRule::reject()), click("Parameters"), {},
                     box(QStringLiteral("Could not read from unit!"))});
        // The method workbench.
        r.push_back({"workbench method read box", rule(8346, CommandRule::reject()), click("Method calibration"),
                     toEditPage(), box(QStringLiteral("Could not read method!"))});
        LossRow roi{"ROI dialog, then OK", {}, click("Method calibration"),
                    toEditPage({{workbenchOn("edit_method"), clickChild("btn_roi_1")}}), a<ParamsDialog>(),
                    Close::Accept};
        roi.seenAfterLoss = QStringList{QStringLiteral("Database error: Could not save method!")};
        r.push_back(roi);
        r.push_back({"workbench save-to-file dialog", {}, click("Method calibration"),
                     toEditPage({{workbenchOn("edit_method"), clickChild("btn_save_to_file")}}),
                     titled(QStringLiteral("Save calibration to file"))});
        r.push_back({"workbench load-from-file dialog", {}, click("Method calibration"),
                     toEditPage({{workbenchOn("edit_method"), clickChild("btn_load_from_file")}}),
                     titled(QStringLiteral("Load calib from file"))});
        r.push_back({"workbench spectrum upload dialog", {}, click("Method calibration"),
                     toEditPage({{workbenchOn("edit_method"), clickChild("btn_upload0")}}),
                     titled(QStringLiteral("Upload calib spectrum file"))});
        r.push_back({"workbench saved box", {}, click("Method calibration"),
                     toEditPage({{workbenchOn("edit_method"), clickChild("btn_save")}}),
                     box(QStringLiteral("Calibration saved."))});
        r.push_back({"spectrum preview menu", {}, click("Method calibration"), toPreviewMenu(), a<QMenu>()});
        r.push_back({"spectrum preview save dialog", {}, click("Method calibration"),
                     toPreviewMenu({{a<QMenu>(), chooseSave}}), a<QFileDialog>()});
        r.push_back({"spectrum preview save failed box", {}, click("Method calibration"),
                     toPreviewMenu({{a<QMenu>(), chooseSave}, {a<QFileDialog>(), typeUnwritableName}}),
                     box(QStringLiteral("Can't save spectrum to file."))});
        // The firmware wizard.
        r.push_back({"wizard", {}, click("Upgrade firmware"), {}, wizardOn(0)});
        r.push_back({"wizard file dialog", {}, click("Upgrade firmware"), toFileDialog(), a<QFileDialog>()});
        r.push_back({"wrong firmware box",
                     [](Context& c, QWidget*) { QVERIFY(fwtest::writeFile(c.container(), "not firmware")); },
                     click("Upgrade firmware"), toFileDialog({{a<QFileDialog>(), pickContainer()}}),
                     box(QStringLiteral("Wrong firmware file!"))});
        r.push_back({"unsuitable firmware box", writeContainer(fwtest::pattern(256), 9), click("Upgrade firmware"),
                     toFileDialog({{a<QFileDialog>(), pickContainer()}}),
                     box(QStringLiteral("Firmware is not suitable for this kind of device!"))});
        LossRow install{"install question, then Yes", writeContainer(fwtest::pattern(256)),
                        click("Upgrade firmware"), toUpload(),
                        box(QStringLiteral("Do you really want to install the new firmware?")), Close::Accept};
        install.seenAfterLoss = QStringList{Interrupted};
        install.logged = "Firmware install: FAILURE\n";
        r.push_back(install);
        LossRow cut{"upload cut off", writeContainer(fwtest::pattern(64 * 1024)), click("Upgrade firmware"),
                    toUpload(),
                    [](Context& c, QWidget* top) {
                        return wizardOn(2)(c, top) && c.probe.sim->log().count(8102) >= 3;
                    },
                    Close::Keep};
        cut.keepAfterLoss = a<UploadFirmwareWizard>();
        cut.seenAfterLoss = QStringList{Interrupted};
        cut.logged = "Firmware upload: FAILURE\n";
        r.push_back(cut);
        return r;
    }();
    return rows;
}

} // namespace

class LinkLossTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void windowOpenAtLoss_data();
    void windowOpenAtLoss();

private:
    bool connect(Probe& probe) { return connectPanel(probe, shelltest::loopbackHost(m_hosts++ % 100)); }

    int m_hosts = 0;
};

void LinkLossTest::initTestCase()
{
    initPanelTests();
}

void LinkLossTest::init()
{
    resetPanelTest();
}

void LinkLossTest::windowOpenAtLoss_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < lossRows().size(); ++i)
        QTest::newRow(lossRows()[i].name) << int(i);
}

// The tab outlives the window open at the loss and goes once it has closed; after the loss nothing more is
// written to the link, and the operator meets the failures the loss caused. An upload cut off by the
// loss is logged as a failed upload and reported as interrupted.
void LinkLossTest::windowOpenAtLoss()
{
    QFETCH(int, row);
    const LossRow& loss = lossRows()[std::size_t(row)];
    logtest::LogCapture log;
    Context context;
    QVERIFY(connect(context.probe));
    QVERIFY(context.files.isValid());
    if (loss.arrange)
        loss.arrange(context, nullptr);
    LossDriver driver(context, loss);
    loss.open(context, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(driver.lost && !context.probe.tab, RowTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!topWindow(), RowTimeoutMs);
    QVERIFY(driver.linkClosed);
    QVERIFY(loss.insideDelivery || driver.lossSeenByTab);
    QVERIFY(driver.tabKeptWhileOpen);
    QCOMPARE(g_writes.load(), driver.writesAtLoss);
    QCOMPARE(driver.seenAfterLoss, loss.seenAfterLoss);
    if (!loss.logged.empty())
        QVERIFY(log.contains("DEVICES", loss.logged));
}

QTEST_MAIN(LinkLossTest)
#include "tst_link_loss.moc"
