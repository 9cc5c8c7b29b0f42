/*
 * Drives specGraphWidget through wheel notches, rubber-band drags, scale steps, context-menu
 * toggles, position changes and drag starts, then checks the channel range, view fractions, scale
 * indices and signals that result. Most cases start from centredGraph, which renders a graph of
 * flat counts so that the wheel and band handlers have a frame to map pixels through. The helpers
 * from graphtestutil.h synthesise the events and the renders. A band only takes effect on the
 * render after its release, so band() always ends with one.
 */
#include "graphtestutil.h"
#include "specgraphwidget.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A 1024-channel graph whose plot centre lies on a whole pixel.
std::unique_ptr<specGraphWidget> centredGraph(int channels = 1024)
{
    // Tries the widths 1000 to 1003 and keeps the first one whose frame has an even left+right
    // sum. With an even sum the midpoint is a whole pixel, so a notch there zooms symmetrically
    // about channel 512. If none of the four widths fits, the function returns nullptr.
    for (int width = 1000; width < 1004; ++width) {
        auto g = std::make_unique<specGraphWidget>(nullptr, 0, channels, false, true);
        g->resize(width, 600);
        g->spectEnable(0, 1);
        g->liveData(0, 0, flatCounts(channels, 730));
        renderWidget(*g);
        const QRect f = g->frameRect();
        if ((f.left() + f.right()) % 2 == 0)
            return g;
    }
    return nullptr;
}

// Gives the plot's horizontal midpoint. It is exact only for graphs that come from centredGraph.
QPoint centreOf(const specGraphWidget& g)
{
    const QRect f = g.frameRect();
    return QPoint((f.left() + f.right()) / 2, f.center().y());
}

// Simulates a left-button drag along the frame's vertical centre: a press at x0, one move with the
// button held, and a release at x1.
void band(specGraphWidget& g, int x0, int x1)
{
    const int y = g.frameRect().center().y();
    sendMouse(g, QEvent::MouseButtonPress, QPoint(x0, y), Qt::LeftButton, Qt::LeftButton);
    sendMouse(g, QEvent::MouseMove, QPoint(x1, y), Qt::NoButton, Qt::LeftButton);
    sendMouse(g, QEvent::MouseButtonRelease, QPoint(x1, y), Qt::LeftButton, Qt::NoButton);
    renderWidget(g); // the band is applied by the next frame
}

} // namespace

class TestSpecGraphZoom : public QObject
{
    Q_OBJECT

private slots:
    // One notch (delta 120) keeps 0.7 of the view about the cursor. 1024 × 0.7 = 716.8 channels
    // centred on 512 gives 153.6 to 870.4, which become 153 and 870. The notch emits
    // sendZoomExtEvent once.
    void wheelNotchAtTheCentre()
    {
        auto g = centredGraph();
        QVERIFY(g);
        QSignalSpy zoomed(g.get(), &specGraphWidget::sendZoomExtEvent);
        sendWheel(*g, centreOf(*g), 120);
        QCOMPARE(g->zoomFirst(), 153);
        QCOMPARE(g->zoomEnd(), 870);
        QCOMPARE(zoomed.count(), 1);
        // Twelve notches in all would give 0.7^12 ≈ 0.0138 of the view, which is below the 1/64
        // floor. The width therefore stops at 1/64, or 16 of 1024 channels, while 0.7^11 ≈ 0.0198
        // is still above the floor.
        for (int i = 0; i < 11; ++i)
            sendWheel(*g, centreOf(*g), 120);
        QCOMPARE(g->viewWidth(), 1.0f / 64);
        QCOMPARE(g->zoomEnd() - g->zoomFirst(), 16);
        // One more notch at the floor leaves the 16-channel width unchanged.
        sendWheel(*g, centreOf(*g), 120);
        QCOMPARE(g->zoomEnd() - g->zoomFirst(), 16);
    }

    void newChannelCountResetsTheView()
    {
        auto g = centredGraph();
        QVERIFY(g);
        // Zooms off-centre first, so the reset has a shifted and narrowed view to undo.
        sendWheel(*g, centreOf(*g) + QPoint(100, 0), 120);
        g->setNumChannels(1024); // as a new spectrum or a layer switch does
        // Setting the channel count, even to the same 1024, restores the full view and the range
        // 0..1024.
        QCOMPARE(g->zoomFirst(), 0);
        QCOMPARE(g->zoomEnd(), 1024);
        QCOMPARE(g->viewWidth(), 1.0f);
        QCOMPARE(g->viewStart(), 0.0f);
        // After the reset the wheel gives the same range as it does on a fresh graph.
        sendWheel(*g, centreOf(*g), 120);
        QCOMPARE(g->zoomFirst(), 153);
        QCOMPARE(g->zoomEnd(), 870);
    }

    void wheelBackwardOnFullView()
    {
        auto g = centredGraph();
        // A backward notch cannot widen the view past 1.0, so the range stays at 0..1024.
        sendWheel(*g, centreOf(*g), -120);
        QCOMPARE(g->viewWidth(), 1.0f);
        QCOMPARE(g->zoomFirst(), 0);
        QCOMPARE(g->zoomEnd(), 1024);
    }

    void wheelStepsAccumulate()
    {
        auto g = centredGraph();
        QSignalSpy zoomed(g.get(), &specGraphWidget::sendZoomExtEvent);
        // Wheel deltas add up until they reach 120. A zero delta and a first half notch of 60 zoom
        // nothing and emit nothing; the second 60 completes one notch.
        sendWheel(*g, centreOf(*g), 0);
        sendWheel(*g, centreOf(*g), 60);
        QCOMPARE(zoomed.count(), 0);
        QCOMPARE(g->viewWidth(), 1.0f);
        sendWheel(*g, centreOf(*g), 60);
        QCOMPARE(zoomed.count(), 1);
        QCOMPARE(g->zoomFirst(), 153);
        QCOMPARE(g->zoomEnd(), 870);
        sendWheel(*g, centreOf(*g), 240); // two notches in one event
        // A delta of 240 counts as two notches, so together with the earlier notch the width is
        // 0.7 cubed.
        QCOMPARE(g->viewWidth(), 0.7f * 0.7f * 0.7f);
    }

    void bandMinimumWidth()
    {
        auto g = centredGraph();
        const int left = g->frameRect().left() + 100;
        QSignalSpy adjusted(g.get(), &specGraphWidget::sendAdjustScrollBar);
        QSignalSpy zoomed(g.get(), &specGraphWidget::sendZoomExtEvent);
        // zoomExtent arms band zoom, and the next band release disarms it.
        g->zoomExtent();
        QVERIFY(g->bandZoom());
        // A band 9 pixels wide at full view is dropped: the range stays 1024 channels and
        // sendAdjustScrollBar is not sent. sendZoomExtEvent still fires once.
        band(*g, left, left + 9);
        QVERIFY(!g->bandZoom()); // a band zooms once, dropped or not
        QCOMPARE(zoomed.count(), 1);
        QCOMPARE(adjusted.count(), 0);
        QCOMPARE(g->zoomEnd() - g->zoomFirst(), 1024);

        g->zoomExtent();
        // At 10 pixels the band is applied. The range narrows below 20 channels and
        // sendAdjustScrollBar fires once.
        band(*g, left, left + 10);
        QCOMPARE(adjusted.count(), 1);
        QVERIFY(g->zoomEnd() - g->zoomFirst() < 20);
    }

    void bandMinimumAtAQuarter()
    {
        auto g = centredGraph();
        const QRect f = g->frameRect();
        g->zoomExtent();
        // A band over a quarter of the frame narrows the view to about 256 channels. The check
        // allows 2 channels of pixel rounding.
        band(*g, f.left(), f.left() + f.width() / 4);
        const int shown = g->zoomEnd() - g->zoomFirst();
        QVERIFY2(qAbs(shown - 256) <= 2, qPrintable(QString::number(shown)));
        // The minimum band width grows with the zoom: 10 pixels at full view become 10 × 1024 /
        // shown pixels here, for example 40 when shown is 256.
        const int minimum = int(std::lround(10.0 * 1024 / shown));
        // zoomExtent re-arms the band without widening the view. A band one pixel short of the
        // minimum therefore leaves the quarter range as it was.
        g->zoomExtent();
        band(*g, f.left() + 200, f.left() + 200 + minimum - 1);
        QCOMPARE(g->zoomEnd() - g->zoomFirst(), shown);
        g->zoomExtent();
        band(*g, f.left() + 200, f.left() + 200 + minimum);
        QVERIFY(g->zoomEnd() - g->zoomFirst() < shown);
    }

    void bandWithTheAppliedStartIsNotApplied()
    {
        auto g = centredGraph();
        const QRect f = g->frameRect();
        g->zoomExtent();
        // A press left of the plot still starts a band, and that band changes the range.
        band(*g, f.left() - 50, f.left() + 300); // pressed left of the plot
        const int first = g->zoomFirst(), end = g->zoomEnd();
        QVERIFY(end - first < 1024);
        g->zoomExtent();
        band(*g, f.left() - 20, f.left() + 100); // same start pixel as before
        // A band whose start pixel equals that of the band last applied is ignored. The range from
        // the first band stays, even though zoomExtent was called in between.
        QCOMPARE(g->zoomFirst(), first);
        QCOMPARE(g->zoomEnd(), end);
    }

    void bandOverlay()
    {
        auto g = centredGraph();
        const QRect f = g->frameRect();
        g->zoomExtent();
        // Press and move without a release, so the band is still being dragged, from x 300 to 500,
        // when the widget renders.
        sendMouse(*g, QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton, Qt::LeftButton);
        sendMouse(*g, QEvent::MouseMove, QPoint(500, 250), Qt::NoButton, Qt::LeftButton);
        const QImage image = renderWidget(*g);
        // Over the empty top of the plot, the band should show as the band colour blended with
        // weight 55 into the plot background.
        const QColor bandColour = blend(QColor(60, 120, 210), 55, QColor(255, 254, 232));
        QVERIFY(near(image.pixelColor(400, f.top() + 3), bandColour));
        // Lower down the band covers the plotted counts. The expected colour is therefore blended
        // into the colour read at x 600 in the same row, which lies outside the band, with a
        // tolerance of 4.
        QVERIFY(near(image.pixelColor(400, f.bottom() - 60),
                     blend(QColor(60, 120, 210), 55, image.pixelColor(600, f.bottom() - 60)), 4));
        // x 250 lies left of the press point, outside the band.
        QVERIFY(!near(image.pixelColor(250, f.top() + 3), bandColour));
    }

    void scaleUpAndDown()
    {
        auto g = centredGraph();
        // With flat counts of 730 the automatic scale uses index 18. scaleUp lowers the top to
        // 500, and after autoScale, scaleDown raises it to 2000.
        QCOMPARE(g->scaleIndexInUse(), 18);
        g->scaleUp();
        renderWidget(*g);
        QCOMPARE(g->topValue(), 500.0f);
        g->autoScale();
        renderWidget(*g);
        g->scaleDown();
        renderWidget(*g);
        QCOMPARE(g->topValue(), 2000.0f);
        // Fifteen more steps down reach the upper limit: the index stops at 30 with a top value of
        // 10000000.
        for (int i = 0; i < 15; ++i) {
            g->scaleDown();
            renderWidget(*g);
        }
        QCOMPARE(g->scaleIndexInUse(), 30);
        QCOMPARE(g->topValue(), 10000000.0f);
        // Thirty-five steps up from 30 stop at chosen index 0, the other limit.
        for (int i = 0; i < 35; ++i) {
            g->scaleUp();
            renderWidget(*g);
        }
        QCOMPARE(g->chosenScaleIndex(), 0);
    }

    void contextMenu()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        std::unique_ptr<QMenu> menu(g.createContextMenu(&g));
        QStringList texts;
        QList<bool> checked;
        // Collects each action's text, with "-" for separators. It collects the checked state only
        // for the checkable actions (Linear, Logarithmic, Channel and KeV), so a fresh graph
        // starts linear and in channels.
        for (QAction* a : menu->actions()) {
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (a->isCheckable())
                checked << a->isChecked();
        }
        QCOMPARE(texts, QStringList({"&Scale Up", "&Scale Down", "&Autoscale", "-", "Zoom extent",
                                     "Zoom whole spectrum", "-", "Linear scale", "Logarithmic scale", "-",
                                     "Channel", "KeV", "-", "Save spectrum"}));
        QCOMPARE(checked, QList<bool>({true, false, true, false}));
    }

    void toggleActionsSwitchModes()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        std::unique_ptr<QMenu> menu(g.createContextMenu(&g));
        const QList<QAction*> actions = menu->actions();
        int logSeenBySignal = -1;
        // The lambda reads logScale while sendScaleLogIcons is being emitted. A value of 0 shows
        // that the signal fires before the mode flips to logarithmic.
        connect(&g, &specGraphWidget::sendScaleLogIcons, this, [&] { logSeenBySignal = g.logScale(); });
        // Triggering the mode action that is already checked switches to the other mode, and the
        // check marks move with it. Indices 7, 8, 10 and 11 follow the menu order checked in
        // contextMenu.
        actions[7]->trigger(); // "Linear scale" while linear
        QCOMPARE(logSeenBySignal, 0);
        QVERIFY(g.logScale());
        QVERIFY(!actions[7]->isChecked());
        QVERIFY(actions[8]->isChecked());
        actions[8]->trigger(); // "Logarithmic scale" while logarithmic
        QVERIFY(!g.logScale());
        QVERIFY(actions[7]->isChecked());
        actions[10]->trigger(); // "Channel" while in channels
        QVERIFY(g.energyAxis());
        QVERIFY(actions[11]->isChecked());
        actions[11]->trigger();
        QVERIFY(!g.energyAxis());
    }

    void zoomFullArmsTheBand()
    {
        auto g = centredGraph();
        // One notch and one scale step give zoomFull a narrowed view and a chosen scale index of
        // 17 to act on.
        sendWheel(*g, centreOf(*g), 120);
        QSignalSpy icons(g.get(), &specGraphWidget::sendZoomIcons);
        QSignalSpy zoomed(g.get(), &specGraphWidget::sendZoomExtEvent);
        g->scaleUp();
        renderWidget(*g);
        // zoomFull restores 0..1024, arms band zoom and emits sendZoomIcons and sendZoomExtEvent
        // once each. It leaves the chosen scale index at 17; only autoScale sets it to -1.
        g->zoomFull();
        QVERIFY(g->bandZoom());
        QCOMPARE(icons.count(), 1);
        QCOMPARE(zoomed.count(), 1);
        QCOMPARE(g->zoomFirst(), 0);
        QCOMPARE(g->zoomEnd(), 1024);
        QCOMPARE(g->chosenScaleIndex(), 17);
        g->autoScale();
        QCOMPARE(g->chosenScaleIndex(), -1);
        QCOMPARE(g->viewWidth(), 1.0f);
    }

    void positionNearTheEnd()
    {
        auto g = centredGraph();
        // One notch leaves a 717-channel window, from 153 to 870.
        sendWheel(*g, centreOf(*g), 120);
        const int width = g->zoomEnd() - g->zoomFirst();
        // A position of 1000.4 would run past the last channel. The window is pushed back to end
        // at 1024, and its width is kept.
        g->setPosition(1000.4f);
        QCOMPARE(g->zoomEnd(), 1024);
        QCOMPARE(g->zoomEnd() - g->zoomFirst(), width);
        // A position of 10.6 rounds to channel 11, and viewStart becomes 11/1024.
        g->setPosition(10.6f);
        QCOMPARE(g->zoomFirst(), 11);
        QCOMPARE(g->viewStart(), 11.0f / 1024);
    }

    void dragStart()
    {
        // dialogs records each drag start together with its drop actions and payload.
        ScriptedDialogs dialogs;
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.resize(600, 400);
        const QPoint p(300, 200);
        sendMouse(g, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(dialogs.drags, 0); // slot 0 not enabled
        g.spectEnable(0, 1);
        g.liveData(0, 0, flatCounts(1024, 2));
        // A middle-button press starts no drag, even on an enabled slot.
        sendMouse(g, QEvent::MouseButtonPress, p, Qt::MiddleButton, Qt::MiddleButton);
        QCOMPARE(dialogs.drags, 0);
        // A left press on an enabled slot that has data starts one move-only drag. Its payload is
        // 52 bytes plus four per channel, 4148 in all for 1024 channels.
        sendMouse(g, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(dialogs.drags, 1);
        QCOMPARE(dialogs.dragActions, Qt::DropActions(Qt::MoveAction));
        QCOMPARE(dialogs.dragPayload.size(), 52 + 4 * 1024);

        // With the last constructor argument false, a left press on an enabled slot starts no
        // drag, so the count stays at 1.
        specGraphWidget noDrag(nullptr, 0, 1024, false, false);
        noDrag.spectEnable(0, 1);
        sendMouse(noDrag, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(dialogs.drags, 1);
    }
};

QTEST_MAIN(TestSpecGraphZoom)
#include "test_specgraph_zoom.moc"
