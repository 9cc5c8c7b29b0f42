/*
 * Builds SpecPan panels and checks how named layers map to graph slots, and how switching layers
 * enables slots and resets channel counts. It also checks how the combo box, the flat 28-pixel
 * tool buttons, the scroll bar and the per-layer buttons follow the panel and its specGraphWidget.
 * Layers are registered with addNamedLayer, which rejects repeated names and some slot ids;
 * switchToLayer then enables that slot alone and emits currentLayerChanged. The scroll bar tracks
 * the graph's zoom: it is disabled on a whole view, and otherwise its page is the visible channels
 * and its maximum the remainder. Tests that read geometry call layOut first.
 */
#include "graphtestutil.h"
#include "specgraphwidget.h"
#include "specpan.h"

#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Tool buttons are recognised by being flat and 28×28. They are sorted by y so their tooltips come
// out in top-to-bottom order.
QList<QPushButton*> toolButtons(const SpecPan& pan)
{
    QList<QPushButton*> buttons;
    for (QPushButton* b : pan.findChildren<QPushButton*>()) {
        if (b->isFlat() && b->size() == QSize(28, 28))
            buttons << b;
    }
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->y() < b->y(); });
    return buttons;
}

// Every push button that is not flat counts as a layer button.
QList<QPushButton*> layerButtons(const SpecPan& pan)
{
    QList<QPushButton*> buttons;
    for (QPushButton* b : pan.findChildren<QPushButton*>()) {
        if (!b->isFlat())
            buttons << b;
    }
    return buttons;
}

// Builds two 1024-channel layers: slot 0, and slot 1 "Dose Rate" with the last flag set, which
// doseLayerInfoLabels shows becomes infoLabels. The panel is switched to slot 0 before it is
// returned.
std::unique_ptr<SpecPan> tq70Panel()
{
    auto pan = std::make_unique<SpecPan>(nullptr, 0, 1024, QString(), false, 2, true);
    pan->resize(1100, 600);
    pan->addNamedLayer(QStringLiteral("Assay 1024 channel spectrum"), 0, 1024, 0, false);
    pan->addNamedLayer(QStringLiteral("Dose Rate"), 1, 1024, 0, true);
    pan->switchToLayer(0);
    return pan;
}

// Shows the panel and waits until it is exposed, so the layout has sized the graph, then renders
// the graph so frameRect is valid. A failing QVERIFY here returns only from this helper, not from
// the calling test.
void layOut(SpecPan& pan)
{
    pan.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pan));
    renderWidget(*pan.graph());
}

} // namespace

class TestSpecPan : public QObject
{
    Q_OBJECT

private slots:
    void comboShowsFromTheSecondLayer()
    {
        SpecPan pan(nullptr, 0, 1024, QString(), false, 2, true);
        QComboBox* combo = pan.findChild<QComboBox*>();
        // Before any layer is added, the current id is 0 and the current name is empty.
        QCOMPARE(pan.currentLayerId(), 0);
        QCOMPARE(pan.currentLayerName(), QString());
        pan.addNamedLayer(QStringLiteral("A"), 0, 1024, 0, false);
        // With one layer the combo stays hidden. The second layer shows it, with one entry per
        // layer.
        QVERIFY(combo->isHidden());
        pan.addNamedLayer(QStringLiteral("B"), 1, 512, 0, false);
        QVERIFY(!combo->isHidden());
        QCOMPARE(combo->count(), 2);
    }

    void badLayersAreIgnored()
    {
        SpecPan pan(nullptr, 0, 1024, QString(), false, 2, true);
        pan.addNamedLayer(QStringLiteral("A"), 0, 1024, 0, false);
        // Marks slot 3's channel count, so the test can see whether a rejected call touches it.
        pan.graph()->spectrum(3)->channels = 77;
        pan.addNamedLayer(QStringLiteral("A"), 3, 20, 1, true); // same name
        // Slot 10 and slot -1 are rejected as well. None of the three rejected calls adds a combo
        // entry or changes slot 3.
        pan.addNamedLayer(QStringLiteral("B"), 10, 20, 1, true);
        pan.addNamedLayer(QStringLiteral("C"), -1, 20, 1, true);
        QCOMPARE(pan.findChild<QComboBox*>()->count(), 1);
        QCOMPARE(pan.graph()->spectrum(3)->channels, 77);
        QCOMPARE(pan.graph()->spectrum(3)->infoLabels, 0);
        pan.addNamedLayer(QStringLiteral("a"), 3, -1, 1, true); // names are case-sensitive
        // A channel count of -1 leaves slot 3's 77 channels as they were. The negative-values and
        // info-label flags are still taken from the call.
        QCOMPARE(pan.graph()->spectrum(3)->channels, 77);
        QCOMPARE(pan.graph()->spectrum(3)->negativeValues, 1);
        QCOMPARE(pan.graph()->spectrum(3)->infoLabels, 1);
        // layerId maps a name to its slot and returns -1 for an unknown name.
        QCOMPARE(pan.layerId(QStringLiteral("a")), 3);
        QCOMPARE(pan.layerId(QStringLiteral("x")), -1);
    }

    void switching()
    {
        auto pan = tq70Panel();
        specGraphWidget* g = pan->graph();
        QSignalSpy changed(pan.get(), &SpecPan::currentLayerChanged);
        // Slot 10 is ignored outright: unlike slot 5 below, it switches nothing off and sends no
        // signal.
        pan->switchToLayer(10);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(g->currentSlot(), 0);
        QCOMPARE(g->spectrum(0)->enabled, 1);

        pan->switchToLayer(5); // no such layer: every listed layer is switched off
        QCOMPARE(changed.count(), 0);
        QCOMPARE(g->spectrum(0)->enabled, 0);
        QCOMPARE(g->spectrum(1)->enabled, 0);

        // a1 is set to 9 so that the switch can be seen to reset it.
        g->spectrum(1)->a1 = 9;
        // Switching to a listed layer enables only its slot, makes that slot current, resets a1 to
        // 3 and emits currentLayerChanged with the id.
        pan->switchToLayer(1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        QCOMPARE(g->currentSlot(), 1);
        QCOMPARE(g->spectrum(1)->enabled, 1);
        QCOMPARE(g->spectrum(0)->enabled, 0);
        QCOMPARE(g->spectrum(1)->a1, 3.0f);
        QCOMPARE(pan->currentLayerName(), QStringLiteral("Dose Rate"));
        QCOMPARE(pan->currentLayerId(), 1);

        // Switching by name takes the same path and emits a second time.
        pan->switchToLayer(QStringLiteral("Assay 1024 channel spectrum"));
        QCOMPARE(g->currentSlot(), 0);
        QCOMPARE(changed.count(), 2);
    }

    void layerWithoutChannels()
    {
        SpecPan pan(nullptr, 0, 1024, QString(), false, 2, true);
        pan.addNamedLayer(QStringLiteral("A"), 0, 512, 0, false);
        pan.addNamedLayer(QStringLiteral("B"), 2, 0, 0, false);
        pan.switchToLayer(0);
        QCOMPARE(pan.graph()->numChannels(), 512);
        pan.graph()->spectrum(2)->a1 = 7;
        // Switching to a layer registered with zero channels keeps the previous 512-channel count
        // and leaves a1 at 7, unlike the reset to 3 seen in switching.
        pan.switchToLayer(2);
        QCOMPARE(pan.graph()->numChannels(), 512);
        QCOMPARE(pan.graph()->spectrum(2)->a1, 7.0f);
    }

    void oversizedLayerChannels()
    {
        auto pan = tq70Panel();
        // A request for 20000 channels is clamped to 8096, and slot 12 is ignored.
        pan->setLayerChannels(1, 20000);
        pan->setLayerChannels(12, 5); // no such slot
        QCOMPARE(pan->graph()->spectrum(1)->channels, 8096);
        pan->switchToLayer(1);
        QCOMPARE(pan->graph()->numChannels(), 8096);
        // The render has no checks. It only has to run when far fewer values than channels have
        // been fed in.
        pan->graph()->liveData(0, 0, QVector<int>(300, 4), 1);
        renderWidget(*pan);
    }

    void comboChoiceUsesTheLayerId()
    {
        SpecPan pan(nullptr, 0, 1024, QString(), false, 2, true);
        pan.addNamedLayer(QStringLiteral("three"), 3, 100, 0, false);
        pan.addNamedLayer(QStringLiteral("one"), 1, 200, 0, false);
        QComboBox* combo = pan.findChild<QComboBox*>();
        // Combo entries follow the order of insertion, and activating an index switches to the
        // layer id stored there, not to the slot with that number. Index 0 is slot 3 with 100
        // channels; index 1 is slot 1.
        emit combo->activated(0);
        QCOMPARE(pan.graph()->currentSlot(), 3);
        QCOMPARE(pan.graph()->numChannels(), 100);
        emit combo->activated(1);
        QCOMPARE(pan.graph()->currentSlot(), 1);
    }

    void toolButtonsPerMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QStringList>("tips");
        const QStringList all{"Autoscale",
                              "Scale up",
                              "Scale down",
                              "Zoom extent",
                              "Zoom whole spectrum",
                              "Toggle linear/logarithmic scale",
                              "Toggle channel/keV axis",
                              "Load spectrum from file",
                              "Save spectrum to file"};
        // Mode 2 drops the load button at index 7. Negative values drop the two toggles at indices
        // 5 and 6, so index 5 is removed twice. Modes 0 and 3 show no tool buttons.
        QStringList mode2 = all;
        mode2.removeAt(7);
        QStringList mode1Negative = all;
        mode1Negative.removeAt(5);
        mode1Negative.removeAt(5);
        QStringList mode2Negative = mode2;
        mode2Negative.removeAt(5);
        mode2Negative.removeAt(5);
        QTest::newRow("mode 1") << 1 << false << all;
        QTest::newRow("mode 2") << 2 << false << mode2;
        QTest::newRow("mode 1 negative") << 1 << true << mode1Negative;
        QTest::newRow("mode 2 negative") << 2 << true << mode2Negative;
        QTest::newRow("mode 0") << 0 << false << QStringList();
        QTest::newRow("mode 3") << 3 << false << QStringList();
    }

    void toolButtonsPerMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, negative);
        QFETCH(QStringList, tips);
        // The fifth and sixth constructor arguments are the negative flag and the mode taken from
        // the data row.
        SpecPan pan(nullptr, 0, 1024, QString(), negative, mode, true);
        pan.resize(800, 500);
        layOut(pan);
        QStringList shown;
        for (QPushButton* b : toolButtons(pan)) {
            // Each tool button must be visible with 24×24 icons. The tooltips, read top to bottom,
            // must match the row's list.
            QVERIFY(b->isVisible());
            QCOMPARE(b->iconSize(), QSize(24, 24));
            shown << b->toolTip();
        }
        QCOMPARE(shown, tips);
    }

    void zoomButtonFollowsBandZoom()
    {
        auto pan = tq70Panel();
        QPushButton* zoom = nullptr;
        // Keeps the last button whose tooltip is "Zoom extent".
        for (QPushButton* b : toolButtons(*pan))
            zoom = b->toolTip() == QLatin1String("Zoom extent") ? b : zoom;
        QVERIFY(zoom && zoom->isCheckable());
        // The panel's zoomExtent checks the button and arms band zoom. zoomExtentProgrammatically
        // clears both, and a click goes through zoomExtent again.
        pan->zoomExtent();
        QVERIFY(zoom->isChecked());
        QVERIFY(pan->graph()->bandZoom());
        pan->zoomExtentProgrammatically();
        QVERIFY(!zoom->isChecked());
        QVERIFY(!pan->graph()->bandZoom());
        zoom->click(); // the panel's own zoomExtent
        QVERIFY(zoom->isChecked());
        QVERIFY(pan->graph()->bandZoom());
    }

    void scrollBarFollowsTheZoom()
    {
        auto pan = tq70Panel();
        layOut(*pan);
        specGraphWidget* g = pan->graph();
        QScrollBar* bar = pan->findChild<QScrollBar*>();
        QVERIFY(!bar->isEnabled());
        const QRect f = g->frameRect();
        pan->zoomExtent();
        const int half = f.width() / 2;
        // Press at the frame's left edge and release half the frame width later, with no move in
        // between. The band is still applied on the next render and shows about 512 channels.
        sendMouse(*g, QEvent::MouseButtonPress, QPoint(f.left(), 100), Qt::LeftButton, Qt::LeftButton);
        sendMouse(*g, QEvent::MouseButtonRelease, QPoint(f.left() + half, 100), Qt::LeftButton, Qt::NoButton);
        renderWidget(*g); // the band is applied by the next frame
        const int page = int(g->viewWidth() * 1024);
        QVERIFY2(qAbs(page - 512) <= 1, qPrintable(QString::number(page)));
        QVERIFY(bar->isEnabled());
        // The bar's maximum is 1024 minus the page, its page step equals the page, and moving the
        // bar to 300 sets zoomFirst to 300.
        QCOMPARE(bar->maximum(), 1024 - page);
        QCOMPARE(bar->pageStep(), page);
        bar->setValue(300);
        QCOMPARE(g->zoomFirst(), 300);

        QPushButton* whole = nullptr;
        for (QPushButton* b : toolButtons(*pan))
            whole = b->toolTip() == QLatin1String("Zoom whole spectrum") ? b : whole;
        // The whole-spectrum button returns the view to channel 0 and disables the bar, with a
        // maximum of 0.
        whole->click();
        QVERIFY(!bar->isEnabled());
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(g->zoomFirst(), 0);
    }

    void wheelOutFromTheRightEndKeepsItsPlace()
    {
        auto pan = tq70Panel();
        layOut(*pan);
        specGraphWidget* g = pan->graph();
        QScrollBar* bar = pan->findChild<QScrollBar*>();
        const QRect f = g->frameRect();
        // Three notches in at the right end: width 0.7^3 = 0.343 held against the end, start 0.657, channel 672.
        for (int i = 0; i < 3; ++i)
            sendWheel(*g, QPoint(f.right(), 100), 120);
        // After each wheel zoom the bar's value follows zoomFirst.
        QCOMPARE(bar->value(), g->zoomFirst());
        QVERIFY2(qAbs(g->zoomFirst() - 672) <= 1, qPrintable(QString::number(g->zoomFirst())));
        // One notch out at the left edge: width 0.49 centred on 0.657, start 0.412, channel 421; the old scroll
        // value lies beyond the new range.
        sendWheel(*g, QPoint(f.left(), 100), -120);
        QVERIFY2(qAbs(g->zoomFirst() - 421) <= 1, qPrintable(QString::number(g->zoomFirst())));
        // The earlier value 672 lies above the new maximum of about 1024 − 502 = 522, yet the bar
        // still ends on the new zoomFirst.
        QCOMPARE(bar->value(), g->zoomFirst());
        QVERIFY(bar->isEnabled());
        pan->switchToLayer(1); // shown whole: nothing to scroll
        QVERIFY(!bar->isEnabled());
        QCOMPARE(bar->maximum(), 0);
    }

    void zoomedDoseLayerKeepsItsScrollRange()
    {
        auto pan = tq70Panel();
        layOut(*pan);
        // Gives the dose layer 10 channels, so a single notch produces whole numbers.
        pan->setLayerChannels(1, 10);
        pan->switchToLayer(1);
        pan->graph()->liveData(0, 0, QVector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1);
        renderWidget(*pan->graph());
        const QRect f = pan->graph()->frameRect();
        // One notch keeps 0.7 of 10 channels, a page of 7. The bar then runs from 0 to 3, and
        // value 3 shows channels 3 to 10.
        sendWheel(*pan->graph(), f.center(), 120);
        QScrollBar* bar = pan->findChild<QScrollBar*>();
        const int page = int(pan->graph()->viewWidth() * 10);
        QCOMPARE(page, 7);
        QVERIFY(bar->isEnabled());
        QCOMPARE(bar->maximum(), 3);
        QCOMPARE(bar->pageStep(), 7);
        bar->setValue(3);
        QCOMPARE(pan->graph()->zoomFirst(), 3);
        QCOMPARE(pan->graph()->zoomEnd(), 10);
    }

    void layerButtons()
    {
        auto pan = tq70Panel();
        layOut(*pan);
        // Layer 1 gets two captions, and slot 25 is ignored. The panel holds two layer buttons,
        // which stay hidden until layer 1 is current.
        pan->setLayerButtons(1, {QStringLiteral("Reset"), QStringLiteral("Hold")});
        pan->setLayerButtons(25, {QStringLiteral("ignored")});
        const QList<QPushButton*> buttons = ::layerButtons(*pan);
        QCOMPARE(buttons.size(), 2);
        for (QPushButton* b : buttons)
            QVERIFY(b->isHidden());
        pan->switchToLayer(1);
        QSignalSpy clicked(pan.get(), &SpecPan::layersButton);
        QStringList captions;
        // The captions appear in no fixed order, so they are sorted before the comparison. Each
        // click emits layersButton with the layer id 1.
        for (QPushButton* b : buttons) {
            QVERIFY(!b->isHidden());
            captions << b->text();
            b->click();
        }
        captions.sort();
        QCOMPARE(captions, QStringList({"Hold", "Reset"}));
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.at(0).at(0).toInt(), 1);
        // The graph layout's horizontal spacing is checked while the layer buttons are visible.
        QCOMPARE(pan->graphLayout()->horizontalSpacing(), 5);
        // Switching away from layer 1 hides the buttons and clears their text.
        pan->switchToLayer(0);
        for (QPushButton* b : buttons) {
            QVERIFY(b->isHidden());
            QCOMPARE(b->text(), QString());
        }
        // Once layer 0 has one caption, switching back to layer 0 shows exactly one button with
        // that text; the other stays hidden.
        pan->setLayerButtons(0, {QStringLiteral("Single")});
        pan->switchToLayer(1);
        pan->switchToLayer(0);
        int shown = 0;
        for (QPushButton* b : buttons) {
            if (!b->isHidden()) {
                ++shown;
                QCOMPARE(b->text(), QStringLiteral("Single"));
            }
        }
        QCOMPARE(shown, 1);
    }

    void enablingLayers()
    {
        auto pan = tq70Panel();
        // layerEnabled reports false for the unknown slot 7, and enableLayer on the unknown slot
        // 12 changes nothing.
        QVERIFY(pan->layerEnabled(1));
        pan->enableLayer(1, false);
        QVERIFY(!pan->layerEnabled(1));
        QVERIFY(pan->layerEnabled(0));
        QVERIFY(!pan->layerEnabled(7));
        pan->enableLayer(12, false);
        pan->enableLayer(1, true);
        QVERIFY(pan->layerEnabled(1));
    }

    void doseLayerInfoLabels()
    {
        auto pan = tq70Panel();
        // infoLabels follows the last addNamedLayer argument: it is set for the dose layer and
        // clear for the assay layer.
        QCOMPARE(pan->graph()->spectrum(1)->infoLabels, 1);
        QCOMPARE(pan->graph()->spectrum(0)->infoLabels, 0);
    }
};

QTEST_MAIN(TestSpecPan)
#include "test_specpan.moc"
