// The graph keeps the static layer of its frames (fill, captions, axes, grid, tick labels), puts back only
// what the data layer drew and repaints only what changed. Every change must come out as a graph drawn
// from scratch would show it, pixel for pixel, on an image and on the screen.
#include "graphtestutil.h"
#include "specgraphwidget.h"
#include "specpan.h"
#include "zq_peak.h"

#include <QLayout>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

const QSize kSize(700, 450);

// A continuum with two peaks whose largest count is 730 (top 1000), scaled.
QVector<int> assaySpectrum(double scale, int channels = 1024)
{
    // The constant term of 30 keeps every channel above zero, and the (i * 7919 % 13) term adds a
    // ripple of 0 to 12 counts, so neighbouring channels differ and any change of scale moves many
    // bins at once.
    QVector<int> counts(channels);
    for (int i = 0; i < channels; ++i) {
        const double c = 150 * std::exp(-i / 200.0) + 700 * std::exp(-std::pow((i - 300) / 8.0, 2)) +
                         400 * std::exp(-std::pow((i - 700) / 8.0, 2)) + 30 + (i * 7919 % 13);
        // int() truncates, so a scale such as 1.05 changes the value of most channels against
        // scale 1.0, and every "data" case gives an image that differs from the one before it.
        counts[i] = int(scale * c);
    }
    return counts;
}

// Each test calls this before its first render, so the first frame the caches hold is the slot 0
// assay spectrum at kSize.
void showAssay(specGraphWidget& g)
{
    g.resize(kSize);
    g.spectEnable(0, 1);
    g.liveData(1, 1, assaySpectrum(1.0));
}

// What the graph shows when its current state is drawn from scratch: a frame at another size first leaves
// the caches nothing of this size.
QImage uncachedRender(specGraphWidget& g)
{
    const QSize size = g.size();
    // The odd offset of (7, 5) makes sure the intermediate frame has a size the widget never uses
    // in these tests, so every cached layer is rebuilt for it.
    g.resize(size + QSize(7, 5));
    renderWidget(g);
    g.resize(size);
    // This second render at the original size must build every layer again, which makes it the
    // reference that a cached frame has to match exactly.
    return renderWidget(g);
}

void setTwoPeaks(specGraphWidget& g)
{
    std::array<ZQ_peak, 2> peaks = twoPeaks(700, 400, 40);
    g.setPeaks(peaks.data(), 2);
    // The same paint(3) call follows every peak, region, line and scale change in this file.
    g.paint(3);
}

void zoomWithWheel(specGraphWidget& g)
{
    // A single wheel event at the plot centre, with a delta of 120. It serves both as a case of
    // its own and as the setup for the scroll and whole-spectrum cases, which need a zoomed view
    // to start from.
    sendWheel(g, g.frameRect().center(), 120);
}

void band(specGraphWidget& g, int x0, int x1)
{
    // The drag runs along the vertical centre of the frame, so the press, the move and the release
    // all fall inside the plot.
    const int y = g.frameRect().center().y();
    sendMouse(g, QEvent::MouseButtonPress, QPoint(x0, y), Qt::LeftButton, Qt::LeftButton);
    sendMouse(g, QEvent::MouseMove, QPoint(x1, y), Qt::NoButton, Qt::LeftButton);
    sendMouse(g, QEvent::MouseButtonRelease, QPoint(x1, y), Qt::LeftButton, Qt::NoButton);
}

// The setup runs after the first frame and before the "before" image is taken; a null setup is
// skipped. The change must alter the picture, because the test checks that it does.
struct CacheCase
{
    const char* name;
    std::function<void(specGraphWidget&)> setup; // before the first frame
    std::function<void(specGraphWidget&)> change;
};

const QVector<CacheCase>& cacheCases()
{
    // The list is built once, and the rows pass only its index, so the std::function members never
    // have to go through a QTest data column.
    static const QVector<CacheCase> cases = {
        {"data, same scale", nullptr,
         [](specGraphWidget& g) { g.liveData(2, 2, assaySpectrum(1.05)); }},
        {"data, lower, same scale", nullptr, [](specGraphWidget& g) { g.liveData(2, 2, assaySpectrum(0.8)); }},
        {"data, new scale", nullptr, [](specGraphWidget& g) { g.liveData(2, 2, assaySpectrum(2.0)); }},
        {"second slot shown", nullptr,
         [](specGraphWidget& g) {
             // The second slot is enabled and fed through liveData's slot argument; displayGraph
             // then asks for the redraw.
             g.spectEnable(1, 1);
             g.liveData(0, 0, assaySpectrum(0.5), 1);
             g.displayGraph();
         }},
        {"current slot", nullptr,
         [](specGraphWidget& g) {
             // The current slot moves to 1 before it gets a caption and data, so the layers that
             // belong to the current slot have to change as well.
             g.setCurrentSlot(1);
             g.setYCaption(QStringLiteral("uSv/h"), 1);
             g.spectEnable(1, 1);
             g.liveData(0, 0, assaySpectrum(0.5), 1);
         }},
        {"resize", nullptr, [](specGraphWidget& g) { g.resize(650, 420); }},
        {"wheel zoom", nullptr, zoomWithWheel},
        {"scroll", zoomWithWheel, [](specGraphWidget& g) { g.setPosition(500); }},
        {"band zoom", nullptr,
         [](specGraphWidget& g) {
             g.zoomExtent();
             band(g, g.frameRect().left() + 100, g.frameRect().left() + 300);
         }},
        {"zoom whole spectrum", zoomWithWheel, [](specGraphWidget& g) { g.zoomFull(); }},
        {"scale up", nullptr, [](specGraphWidget& g) { g.scaleUp(); }},
        {"scale down", nullptr, [](specGraphWidget& g) { g.scaleDown(); }},
        {"autoscale", [](specGraphWidget& g) { g.scaleUp(); }, [](specGraphWidget& g) { g.autoScale(); }},
        {"logarithmic", nullptr, [](specGraphWidget& g) { g.scaleLog(); }},
        {"linear again", [](specGraphWidget& g) { g.scaleLog(); }, [](specGraphWidget& g) { g.scaleLog(); }},
        {"keV axis", nullptr, [](specGraphWidget& g) { g.scaleEnergy(); }},
        {"calibration", [](specGraphWidget& g) { g.scaleEnergy(); },
         [](specGraphWidget& g) {
             // The coefficient is written straight into the slot record, bypassing every setter,
             // so displayGraph is what asks for the redraw. This case runs on the keV axis, where
             // the tick labels depend on a1.
             g.spectrum(0)->a1 = 1.5f;
             g.displayGraph();
         }},
        {"Y caption", nullptr,
         [](specGraphWidget& g) {
             g.setYCaption(QStringLiteral("counts per second"), 0);
             g.displayGraph();
         }},
        {"X caption", nullptr,
         [](specGraphWidget& g) {
             g.setXCaption(QStringLiteral("bins"), 0);
             g.displayGraph();
         }},
        {"channel count", nullptr,
         [](specGraphWidget& g) {
             // The graph's channel count changes first, and then a spectrum of the matching length
             // of 512 arrives.
             g.setNumChannels(512);
             g.liveData(2, 2, assaySpectrum(1.0, 512));
         }},
        {"negative values", nullptr,
         [](specGraphWidget& g) {
             g.setNegativeValues(1);
             g.displayGraph();
         }},
        {"regions", nullptr,
         [](specGraphWidget& g) {
             // One region covering channels 250 to 350.
             graph_rois rois = {};
             rois.count = 1;
             rois.rois[0] = {250, 350};
             g.setRois(rois, true, false);
             g.paint(3);
         }},
        {"peaks", nullptr, setTwoPeaks},
        {"peaks cleared", setTwoPeaks,
         [](specGraphWidget& g) {
             g.spectClearPeaks();
             g.paint(3);
         }},
        {"peaks, new data", setTwoPeaks, [](specGraphWidget& g) { g.liveData(2, 2, assaySpectrum(0.9)); }},
        {"calibration lines", nullptr,
         [](specGraphWidget& g) {
             g.setCalibLines({300, 600}, {200, 650});
             g.paint(3);
         }},
        {"calibration lines cleared",
         [](specGraphWidget& g) {
             g.setCalibLines({300, 600}, {200, 650});
             g.paint(3);
         },
         [](specGraphWidget& g) {
             // Two empty lists remove the lines that the setup drew.
             g.setCalibLines({}, {});
             g.paint(3);
         }},
        {"calibration lines, new data",
         [](specGraphWidget& g) {
             g.setCalibLines({300, 600}, {200, 650});
             g.paint(3);
         },
         [](specGraphWidget& g) { g.liveData(2, 2, assaySpectrum(0.9)); }},
        {"line scale", nullptr,
         [](specGraphWidget& g) {
             g.setScale(2);
             g.paint(3);
         }},
    };
    return cases;
}

// Paint events of a shown widget and the regions they covered.
class PaintRegions : public QObject
{
public:
    // The union of every paint region seen since a test last set it to an empty QRegion.
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted |= static_cast<QPaintEvent*>(event)->region();
        // Returning false passes the event on, so the filter only records the region and the
        // widget still paints it.
        return false;
    }
};

// Lets a shown widget draw and repaint everything it asked for.
void settle()
{
    // Several rounds are needed because one delivered event can queue another: a draw delivered as
    // a queued call queues the window's repaint, and one round may leave that repaint pending.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QImage onScreen(QWidget& widget)
{
    // This reads back what the window system shows for the widget. The conversion gives it one
    // fixed pixel format before QImage equality compares it with renderWidget's image.
    return widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestSpecGraphCache : public QObject
{
    Q_OBJECT

private slots:
    void cachedFrameEqualsUncached_data()
    {
        QTest::addColumn<int>("index");
        // One row per case, named after it; the test looks the case up again by its index.
        for (int i = 0; i < cacheCases().size(); ++i)
            QTest::newRow(cacheCases()[i].name) << i;
    }

    void cachedFrameEqualsUncached()
    {
        QFETCH(int, index);
        const CacheCase& c = cacheCases()[index];
        specGraphWidget g(nullptr, 0, 1024, false, true);
        showAssay(g);
        // This first render fills the caches, so every later render goes through the cached path.
        renderWidget(g);
        if (c.setup)
            c.setup(g);
        // The image is taken after the setup, so the setup's own redraw is not counted as the
        // change being tested.
        const QImage before = renderWidget(g);
        c.change(g);
        const QImage cached = renderWidget(g);
        // Without this check, a change that drew nothing new would pass the comparison below
        // trivially.
        QVERIFY(cached != before);
        // uncachedRender resizes the widget, so it must come after the cached image has been
        // taken.
        QCOMPARE(cached, uncachedRender(g));
    }

    void applicationFont()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        showAssay(g);
        const QImage before = renderWidget(g);
        const QFont original = QApplication::font();
        QFont larger = original;
        // The bold flag is flipped, whatever it was, so the text metrics of every caption and tick
        // label are certain to change.
        larger.setBold(!original.bold());
        QApplication::setFont(larger);
        g.paint(3);
        const QImage cached = renderWidget(g);
        const QImage uncached = uncachedRender(g);
        // The font is restored before the checks: a failing QVERIFY returns at once and would
        // otherwise leave the changed font in place.
        QApplication::setFont(original);
        QVERIFY(cached != before);
        QCOMPARE(cached, uncached);
    }

    void layerSwitch()
    {
        SpecPan pan(nullptr, 0, 1024, QString(), false, 2, true);
        pan.addNamedLayer(QStringLiteral("Assay 1024 channel spectrum"), 0, 1024, 0, false);
        pan.addNamedLayer(QStringLiteral("Dose Rate"), 1, 1024, 0, true);
        pan.switchToLayer(0);
        pan.resize(kSize);
        // The layout is activated so the graph takes its size from the pan before anything is
        // rendered.
        pan.layout()->activate();
        specGraphWidget& g = *pan.graph();
        g.liveData(1, 1, assaySpectrum(1.0), 0);
        QVector<float> doses(1024);
        for (int i = 0; i < doses.size(); ++i)
            doses[i] = 0.12f + 0.01f * float(i % 17);
        g.liveData(0, 0, doses, 1);
        const QImage assay = renderWidget(g);
        pan.switchToLayer(1);
        // Layer 1 draws the float dose data of slot 1, which the assay image never showed.
        const QImage dose = renderWidget(g);
        QVERIFY(dose != assay);
        QCOMPARE(dose, uncachedRender(g));
        pan.switchToLayer(0);
        // Switching back must give exactly the first assay image again, pixel for pixel.
        QCOMPARE(renderWidget(g), assay);
    }

    // A shown graph repaints only what changed; what the screen then shows is the whole frame.
    void screenShowsEveryFrame()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        showAssay(g);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        PaintRegions paints;
        // The filter is installed only after the window is exposed, so the paints counted later
        // come from the steps and not from the first show.
        g.installEventFilter(&paints);
        settle();
        const QRect f = g.frameRect();
        const QPoint inPlot = f.center();
        const QVector<std::pair<const char*, std::function<void()>>> steps = {
            {"data, same scale", [&] { g.liveData(2, 2, assaySpectrum(1.05)); }},
            {"data, lower", [&] { g.liveData(2, 2, assaySpectrum(0.7)); }},
            {"data, new scale", [&] { g.liveData(2, 2, assaySpectrum(1.6)); }},
            {"data, back to the first scale", [&] { g.liveData(2, 2, assaySpectrum(1.0)); }},
            {"data, drawn first into an image", [&] {
                 g.liveData(2, 2, assaySpectrum(0.9));
                 renderWidget(g);
             }},
            {"cursor", [&] { sendMouse(g, QEvent::MouseMove, inPlot, Qt::NoButton, Qt::NoButton); }},
            {"peaks", [&] { setTwoPeaks(g); }},
            {"data under the peak labels", [&] { // new data without clearing the peaks, as the analysis does
                 // The float counts are scaled in place while the peaks stay set, and displayGraph
                 // asks for the redraw.
                 for (float& c : g.spectrum(0)->fcounts)
                     c *= 0.8f;
                 g.displayGraph();
             }},
            {"peaks cleared", [&] {
                 g.spectClearPeaks();
                 g.paint(3);
             }},
            {"band pressed", [&] {
                 g.zoomExtent();
                 // The button is pressed and the mouse moved 120 px to the right but never
                 // released, so a band is shown while the button is still down.
                 sendMouse(g, QEvent::MouseButtonPress, inPlot, Qt::LeftButton, Qt::LeftButton);
                 sendMouse(g, QEvent::MouseMove, inPlot + QPoint(120, 0), Qt::NoButton, Qt::LeftButton);
             }},
            {"band narrowed", [&] {
                 sendMouse(g, QEvent::MouseMove, inPlot + QPoint(60, 0), Qt::NoButton, Qt::LeftButton);
             }},
            {"data under the band", [&] { g.liveData(2, 2, assaySpectrum(0.95)); }},
            {"band applied", [&] {
                 // The release happens at the narrowed position, which applies the band as a zoom.
                 sendMouse(g, QEvent::MouseButtonRelease, inPlot + QPoint(60, 0), Qt::LeftButton, Qt::NoButton);
             }},
            {"zoomed data", [&] { g.liveData(2, 2, assaySpectrum(1.02)); }},
            {"info labels of another slot", [&] {
                 g.spectrum(1)->infoLabels = 1;
                 g.setInfoLabels(1, {QStringLiteral("value"), QString(), QStringLiteral("time")});
                 g.setCurrentSlot(1);
                 // This data is for slot 1, which the previous call made the current slot, so the
                 // info box shows slot 1's labels.
                 g.liveData(2, 2, assaySpectrum(0.3), 1);
             }},
            {"resize", [&] { g.resize(kSize - QSize(40, 30)); }},
        };
        for (const auto& step : steps) {
            step.second();
            settle();
            // After each step the screen must show exactly what a full render into an image shows;
            // the step's name is the failure message.
            QVERIFY2(onScreen(g) == renderWidget(g), step.first);
        }

        // A frame of new data on the same scale repaints the plot, not the axes and their labels.
        g.zoomFull();
        g.setCurrentSlot(0);
        g.liveData(2, 2, assaySpectrum(1.0));
        settle();
        paints.painted = QRegion();
        // A frame of the same shape at scale 1.03 keeps the scale chosen for 1.0, so only the plot
        // is expected to be repainted.
        g.liveData(2, 2, assaySpectrum(1.03));
        settle();
        QVERIFY(!paints.painted.isEmpty());
        // The strip from x = 0 up to 2 px left of the frame holds the Y axis and its labels; no
        // paint region may touch it.
        QVERIFY(!paints.painted.intersects(QRect(0, 0, g.frameRect().left() - 2, g.height())));
        QVERIFY(onScreen(g) == renderWidget(g));

        // The next frame arrives while the window's repaint of the last one is still queued: that repaint
        // draws it, and what it leaves is repainted, again without the axes.
        paints.painted = QRegion();
        g.liveData(2, 2, assaySpectrum(0.97));
        // Only the queued calls are delivered here. The frame at 0.97 is drawn, while the repaint
        // it queues stays waiting in the event loop.
        QCoreApplication::sendPostedEvents(&g, QEvent::MetaCall); // drawn, its repaint queued
        QMetaObject::invokeMethod(
            &g, [&] { g.liveData(2, 2, assaySpectrum(1.01)); }, Qt::QueuedConnection); // from the event loop
        settle();
        QVERIFY(!paints.painted.intersects(QRect(0, 0, g.frameRect().left() - 2, g.height())));
        QVERIFY(onScreen(g) == renderWidget(g));
    }

    // A graph in a hidden tab shows the last frame it got when it is shown again.
    void hiddenGraphDrawsWhenShown()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        showAssay(g);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        settle();
        g.hide();
        // The frame arrives while the widget is hidden, and settling runs the event loop before
        // the widget is shown again.
        g.liveData(2, 2, assaySpectrum(1.4));
        settle();
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        settle();
        // Once shown again, the screen must show the frame that arrived while hidden, and that
        // frame must in turn match a render from scratch.
        QVERIFY(onScreen(g) == renderWidget(g));
        QCOMPARE(renderWidget(g), uncachedRender(g));
    }
};

QTEST_MAIN(TestSpecGraphCache)
#include "test_specgraph_cache.moc"
