// GUI-thread cost of one streamed 1024-channel assay frame: the device object delivers it, the TQ70
// panel takes it, the graph draws it and the tab (1000 x 600) repaints; with one panel open and with
// eight, which get the frames in turn while one of them is the visible tab. For comparison, one panel
// whose window is hidden: the same road without painting; and one panel whose progress bar is hidden, which
// leaves the graph's share of the frame (the bar's count changes with every frame).
#include "DevicePanel.h"
#include "DeviceUI.h"
#include "Dialogs.h"
#include "SimEngine.h"
#include "TQ70DeviceUI.h"
#include "devicelink.h"
#include "mxxdevice.h"
#include "mxxdeviceevent.h"
#include "specgraphwidget.h"
#include "specpan.h"
#include "spectrum.h"

#include <QApplication>
#include <QProgressBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

const QSize TabSize(1000, 600);
constexpr int TQ70Family = 12;
constexpr int SpectrumPool = 16;

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

std::vector<std::shared_ptr<Spectrum>> assaySpectra()
{
    std::mt19937 random(17);
    std::vector<std::shared_ptr<Spectrum>> spectra;
    for (int s = 0; s < SpectrumPool; ++s) {
        QVector<int> counts(1024);
        for (int c = 0; c < counts.size(); ++c)
            counts[c] = std::poisson_distribution<int>(2000.0 * std::exp(-c / 120.0) + 40.0)(random);
        auto spectrum = std::make_shared<Spectrum>(counts, 980 * s, 1000 * s, 0, s, 6.5f);
        spectrum->setType(3);
        spectrum->setTotalSample(1 << 30);
        spectra.push_back(spectrum);
    }
    return spectra;
}

// Panels connected to one simulated probe, each in a tab of one tab widget, with an assay running.
class OpenPanels
{
public:
    OpenPanels(int count, bool shown)
    {
        tq70sim::AssayScript quiet; // the benchmark delivers the frames itself
        quiet.intervalMs = 3600 * 1000;
        m_probe.setAssayScript(quiet);
        std::string error;
        if (!m_probe.start(&error))
            qFatal("simulated probe: %s", error.c_str());
        const QString link = QStringLiteral("NETW/127.0.0.1/%1/2000").arg(m_probe.port());
        m_tabs.resize(TabSize);
        for (int i = 0; i < count; ++i) {
            auto device = std::make_unique<MXXDevice>();
            if (!connectIdentified(*device, link) || device->type() != TQ70Family)
                qFatal("no TQ70 probe on %s", qPrintable(link));
            auto* ui = static_cast<TQ70DeviceUI*>(DeviceUI::match(*device));
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            ui->setParent(page);
            ui->createUI(m_container);
            layout->addWidget(ui);
            m_tabs.addTab(page, QStringLiteral("TQ70 %1").arg(i));
            ui->assayStart();
            m_devices.push_back(std::move(device));
            m_panels.push_back(ui);
        }
        if (shown)
            m_tabs.show();
        QApplication::processEvents();
        m_panels.front()->findChild<SpecPan*>()->graph()->installEventFilter(&m_paints);
    }

    ~OpenPanels()
    {
        while (m_tabs.count() > 0)
            delete m_tabs.widget(0);
        m_devices.clear();
    }

    // One frame to the next panel, then the window's own events.
    void deliverFrame()
    {
        const std::shared_ptr<Spectrum>& spectrum = m_spectra[std::size_t(m_frames % SpectrumPool)];
        spectrum->setActSample(int(m_frames / m_devices.size()) % (1 << 29));
        MXXDevice* device = m_devices[std::size_t(m_frames % m_devices.size())].get();
        QCoreApplication::postEvent(device, new MXXDeviceEvent(TQ70Family, QVariant::fromValue(spectrum)));
        QApplication::processEvents();
        ++m_frames;
    }

    void hideProgressBars()
    {
        for (TQ70DeviceUI* panel : m_panels)
            panel->findChild<QProgressBar*>(QStringLiteral("meas_progress"))->hide();
        QApplication::processEvents();
    }

    qint64 frames() const { return m_frames; }
    int paints() const { return m_paints.paints; }

private:
    tq70sim::SimEngine m_probe;
    DevicePanel m_container; // createUI's argument; the panels live in the tab widget
    QTabWidget m_tabs;
    std::vector<std::unique_ptr<MXXDevice>> m_devices;
    std::vector<TQ70DeviceUI*> m_panels;
    std::vector<std::shared_ptr<Spectrum>> m_spectra = assaySpectra();
    PaintCounter m_paints;
    qint64 m_frames = 0;
};

void streamFrames(benchmark::State& state, int panels, bool shown = true, bool progressBar = true)
{
    OpenPanels open(panels, shown);
    if (!progressBar)
        open.hideProgressBars();
    for (auto _ : state)
        open.deliverFrame();
    state.SetItemsProcessed(open.frames());
    state.counters["visible_tab_paints_per_frame"] =
        benchmark::Counter(double(open.paints()) / double(open.frames()));
}

void BM_AssayFrameOnePanel(benchmark::State& state)
{
    streamFrames(state, 1);
}

void BM_AssayFrameEightPanels(benchmark::State& state)
{
    streamFrames(state, 8);
}

void BM_AssayFrameHiddenPanel(benchmark::State& state)
{
    streamFrames(state, 1, false);
}

void BM_AssayFrameOnePanelNoProgressBar(benchmark::State& state)
{
    streamFrames(state, 1, true, false);
}

} // namespace

BENCHMARK(BM_AssayFrameOnePanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssayFrameEightPanels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssayFrameHiddenPanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssayFrameOnePanelNoProgressBar)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TQ70DeviceUI::registerWithShell();
    // The probe's density table is not beside the benchmark: its warning is answered at once.
    Dialogs::setMessageHook([](const Dialogs::Message&) { return QMessageBox::Ok; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
