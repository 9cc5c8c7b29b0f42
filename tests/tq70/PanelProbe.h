// The TQ70 panel in a device tab connected to a simulated probe, with a data folder of its own.
#pragma once

#include "PanelTestSupport.h"
#include "ShellTestSupport.h"

#include "DevicePanel.h"
#include "TQ70DeviceUI.h"
#include "specgraphwidget.h"
#include "specpan.h"

#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace paneltest {

constexpr int LinkTimeoutMs = 10000;

// One simulated probe with the tab connected to it and a data folder of its own.
struct Probe
{
    std::unique_ptr<tq70sim::SimEngine> sim;
    QPointer<DevicePanel> tab;
    QPointer<TQ70DeviceUI> ui;
    QTemporaryDir data;
    std::size_t mark = 0;

    // The link closes before the probe goes.
    ~Probe() { delete tab; }

    template <class T> T* part(const char* name) const { return ui->findChild<T*>(QLatin1String(name)); }
    QPushButton* button(const QString& text) const { return commandButton(ui, text); }
    const TGraphSpectrum* slot(int index) const
    {
        return ui->findChild<SpecPan*>()->graph()->spectrum(index);
    }
    QStringList tableLine(int row) const { return resultsLine(ui, row); }
    QString dataFile(const QString& name) const { return data.filePath(name); }
    QStringList dataFiles() const
    {
        return QDir(data.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    void markLog() { mark = sim->log().size(); }
    // The commands since the mark; the chunks of one transfer count once.
    QList<int> commands() const
    {
        QList<int> ids;
        const auto entries = sim->log().entries();
        for (std::size_t i = mark; i < entries.size(); ++i)
            if (!(entries[i].command == 8412 && !ids.isEmpty() && ids.last() == 8412))
                ids << entries[i].command;
        return ids;
    }
    void send(const tq70sim::SimFrame& frame) { sim->sendFrame(frame); }
    bool idle() const
    {
        const QPushButton* start = button(QStringLiteral("Start assay"));
        return start && start->isEnabled();
    }
};

// Once per test program: tabs get the TQ70 panel, and settings the program's names.
inline void initPanelTests()
{
    TQ70DeviceUI::registerWithShell();
    QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
    QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
}

// Before each test: no settings, and a neutral corr.txt beside the program.
inline void resetPanelTest()
{
    QSettings().clear();
    writeCorrTable("1 1\n");
}

// Starts a probe on the host that plays no assay of its own (tests send the frames) and connects a tab.
inline bool connectPanel(Probe& probe, const QString& host, const std::string& serial = "C7001234")
{
    probe.sim = shelltest::startProbe(host, serial);
    if (!probe.sim || !probe.data.isValid())
        return false;
    tq70sim::AssayScript quiet;
    quiet.intervalMs = 3600 * 1000;
    probe.sim->setAssayScript(quiet);
    probe.tab = new DevicePanel;
    if (!probe.tab->init(shelltest::netConnString(host), DevicePanel::Default) ||
        !QTest::qWaitFor([&probe] { return probe.tab->deviceUI() != nullptr; }, LinkTimeoutMs))
        return false;
    probe.ui = qobject_cast<TQ70DeviceUI*>(probe.tab->deviceUI());
    if (probe.ui)
        probe.ui->setDataDir(probe.data.path());
    return probe.ui != nullptr;
}

} // namespace paneltest
