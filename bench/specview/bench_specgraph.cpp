// Repaint cost of the spectrum graph at 1000 x 600, next to filling the plot rectangle; and the cost of one
// streamed assay frame and of a mouse move, drawn whole into an image and through a shown window that
// repaints what changed.
#include "specgraphwidget.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

const QSize kSize(1000, 600);

// The seed is fixed, so each call with the same arguments yields the same counts.
QVector<int> poissonCounts(int channels, double mean, unsigned seed)
{
    std::mt19937 random(seed);
    std::poisson_distribution<int> poisson(mean);
    QVector<int> counts(channels);
    for (int& c : counts)
        c = poisson(random);
    return counts;
}

struct Graph
{
    specGraphWidget widget{nullptr, 0, 1024, false, true};
    // The same size as the widget, so render draws the whole widget into it.
    QImage image{kSize, QImage::Format_ARGB32_Premultiplied};

    Graph(int channels, int slotCount)
    {
        widget.resize(kSize);
        widget.setNumChannels(channels);
        // Slots are filled from the highest down. Slot s has mean 5 + 3s and seed 17 + s, so with
        // ten slots slot 9 has mean 32 and seed 26.
        for (int s = slotCount - 1; s >= 0; --s) {
            widget.spectEnable(s, 1);
            widget.liveData(1, 1, poissonCounts(channels, 5.0 + 3 * s, 17u + unsigned(s)), s);
        }
        // Drawn once at construction, so the first timed iteration does not carry the first paint.
        widget.displayGraph();
        render();
    }
    void render() { widget.render(&image); }
};

void fullRepaint(benchmark::State& state, int channels, int slotCount)
{
    Graph graph(channels, slotCount);
    for (auto _ : state) {
        // Each iteration rebuilds the graph and renders the whole widget.
        graph.widget.displayGraph();
        graph.render();
    }
}

void BM_FullRepaint1024(benchmark::State& state)
{
    fullRepaint(state, 1024, 1);
}

void BM_FullRepaint8096(benchmark::State& state)
{
    fullRepaint(state, 8096, 1);
}

void BM_FullRepaintTenSlots8096(benchmark::State& state)
{
    fullRepaint(state, 8096, 10);
}

// The mouse one step further across the plot.
void moveMouse(specGraphWidget& widget, int* x)
{
    *x = *x >= 900 ? 100 : *x + 7;
    QMouseEvent move(QEvent::MouseMove, QPointF(*x, 300), QPointF(*x, 300), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers synchronously, so the widget has handled the move before render.
    QApplication::sendEvent(&widget, &move);
}

void BM_OverlayRepaintMouseMove(benchmark::State& state)
{
    Graph graph(8096, 10);
    int x = 100;
    for (auto _ : state) {
        // Each mouse move is followed by a full render, not only the part that changed.
        moveMouse(graph.widget, &x);
        graph.render();
    }
}

// Assay spectra as a probe streams them: a falling continuum, a new one every frame, the same scale.
std::vector<QVector<int>> assaySpectra()
{
    std::mt19937 random(17);
    std::vector<QVector<int>> spectra;
    for (int s = 0; s < 16; ++s) {
        QVector<int> counts(1024);
        for (int c = 0; c < counts.size(); ++c)
            counts[c] = std::poisson_distribution<int>(2000.0 * std::exp(-c / 120.0) + 40.0)(random);
        spectra.push_back(counts);
    }
    return spectra;
}

void BM_AssayFrameRendered(benchmark::State& state)
{
    Graph graph(1024, 1);
    const std::vector<QVector<int>> spectra = assaySpectra();
    std::size_t frame = 0;
    for (auto _ : state) {
        // Cycles through the 16 spectra, so each frame differs from the one before.
        graph.widget.liveData(1, 1, spectra[frame++ % spectra.size()], 0);
        graph.render();
    }
}

void BM_AssayFrameShown(benchmark::State& state)
{
    Graph graph(1024, 1);
    graph.widget.show();
    // Lets the first exposure paint happen before timing starts.
    QApplication::processEvents();
    const std::vector<QVector<int>> spectra = assaySpectra();
    std::size_t frame = 0;
    for (auto _ : state) {
        graph.widget.liveData(1, 1, spectra[frame++ % spectra.size()], 0);
        // Runs whatever repaint liveData scheduled, which is only what the shown window marks as
        // changed.
        QApplication::processEvents();
    }
}

void BM_OverlayMouseMoveShown(benchmark::State& state)
{
    Graph graph(8096, 10);
    graph.widget.show();
    QApplication::processEvents();
    int x = 100;
    for (auto _ : state) {
        moveMouse(graph.widget, &x);
        QApplication::processEvents();
    }
}

void BM_FillRectPlot(benchmark::State& state)
{
    Graph graph(1024, 1);
    // The widget's frame rectangle is used as the plot area.
    const QRect plot = graph.widget.frameRect();
    for (auto _ : state) {
        QPainter painter(&graph.image);
        // A fill with alpha 80, blended again on every iteration onto the same image.
        painter.fillRect(plot, QColor(92, 217, 115, 80));
    }
}

// The step outline drawn as one filled polygon per slot, for comparison.
void BM_LiteralPolygon1024(benchmark::State& state)
{
    Graph graph(1024, 1);
    const QRect plot = graph.widget.frameRect();
    const TGraphSpectrum* s = graph.widget.spectrum(0);
    // Pixels per channel; a 1000-pixel-wide plot gives p = 0.9765625.
    const float p = float(plot.width()) / 1024;
    const float scale = plot.height() / graph.widget.topValue();
    QPolygonF polygon;
    polygon << QPointF(plot.left() - p / 2, plot.bottom());
    for (int i = 0; i < 1024; ++i) {
        const float x = plot.left() + i * p;
        // Counts above topValue are clamped to the top edge, and y is truncated to whole pixels.
        const int y = int(std::max(float(plot.top()), plot.bottom() - scale * s->counts[i]));
        polygon << QPointF(x - p / 2, y) << QPointF(x + p / 2, y);
    }
    // Starts and ends on the bottom edge half a channel outside, closing the outline along the
    // baseline: 2 × 1024 + 2 = 2050 points.
    polygon << QPointF(plot.left() + 1023 * p + p / 2, plot.bottom());
    for (auto _ : state) {
        QPainter painter(&graph.image);
        painter.setPen(QPen(QColor(58, 136, 72, 80), 1));
        painter.setBrush(QColor(92, 217, 115, 80));
        painter.drawPolygon(polygon, Qt::OddEvenFill);
    }
}

} // namespace

// Benchmarks run in registration order.
BENCHMARK(BM_FillRectPlot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaint1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaint8096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaintTenSlots8096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayRepaintMouseMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayMouseMoveShown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssayFrameRendered)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssayFrameShown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiteralPolygon1024)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Forced to offscreen even when the caller has set another platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
