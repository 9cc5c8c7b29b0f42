/*
 * Pixel tests on images from renderWidget. Rows and columns of the plot are sampled against the
 * background colour and against the fill colour that each slot's colour yields once lightened and
 * blended over that background. rowFraction gives the share of a row's pixels that are near a
 * colour, and columnOf maps a channel to its x position under the current zoom. Together these
 * check the choice of scale, outline against bars, log and negative modes, region shading, peak
 * marks and the info box. Some calls render degenerate input, where returning at all is what is
 * being checked.
 */
#include "graphtestutil.h"
#include "specgraphwidget.h"
#include "zq_peak.h"

#include <QTest>

#include <climits>
#include <cmath>

namespace {

// The background colour of the plot area, which the first test reads inside the frame.
const QColor kBackground(255, 254, 232);

QColor lightened(QColor c)
{
    // Each channel is scaled by 1.6 and capped at 255, so (58, 136, 72) becomes (92, 217, 115).
    auto l = [](int v) { return std::min(255, int(v * 1.6)); };
    return QColor(l(c.red()), l(c.green()), l(c.blue()));
}

// Fill colour of a slot over the picture background.
QColor fillColour(int slot)
{
    // The RGB values of slot 1 match the default slotColours[1] that the model test checks.
    static const QColor slotColours[] = {QColor(58, 136, 72), QColor(35, 55, 189)};
    return blend(lightened(slotColours[slot]), 80, kBackground);
}

double rowFraction(const QImage& image, int y, int x0, int x1, QColor colour, int tolerance = 3)
{
    int hits = 0;
    for (int x = x0; x <= x1; ++x)
        hits += near(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
    // The bounds are inclusive, so a range from x0 to x1 covers x1 - x0 + 1 pixels and the result
    // lies between 0 and 1.
    return double(hits) / (x1 - x0 + 1);
}

int columnOf(const specGraphWidget& g, int channel)
{
    const QRect f = g.frameRect();
    // A linear map from the zoom window to the frame width: with a window of 0 to 1024 and a frame
    // 1000 px wide, channel 512 lands at left + 500.
    return f.left() + int(double(channel - g.zoomFirst()) * f.width() / (g.zoomEnd() - g.zoomFirst()));
}

} // namespace

class TestSpecGraphPaint : public QObject
{
    Q_OBJECT

private slots:
    void backgroundFillAndEnvelope()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.spectEnable(0, 1);
        g.resize(1000, 600);
        g.liveData(1, 1, flatCounts(1024, 730));
        const QImage image = renderWidget(g);
        const QRect f = g.frameRect();
        // 730 counts choose a top of 1000, entry 18 of the scale table.
        QCOMPARE(g.topValue(), 1000.0f);
        QCOMPARE(image.pixelColor(f.left() + 3, f.top() + 3), kBackground);
        // The outline starts at 730 of 1000 counts.
        const int x = f.left() + 3;
        int firstRow = f.top() + 3;
        const QColor grid = blend(QColor(220, 220, 220), 100, kBackground);
        // Walking down from near the top, rows of background or grid colour are skipped until the
        // first pixel of the outline is found.
        while (firstRow < f.bottom() &&
               (image.pixelColor(x, firstRow) == kBackground || near(image.pixelColor(x, firstRow), grid, 1)))
            ++firstRow;
        // QRect's bottom() is inclusive, so the plot height is measured from bottom + 1; the
        // outline is expected 73 % of that height above it, within 2 px.
        const int plotBottom = f.bottom() + 1;
        const double expected = plotBottom - 0.73 * (plotBottom - f.top());
        QVERIFY2(qAbs(firstRow - expected) <= 2, qPrintable(QString("%1 vs %2").arg(firstRow).arg(expected)));
        QVERIFY(near(image.pixelColor(x, firstRow + 3), fillColour(0)));
        // More than 90 % of a row near the bottom must be fill; the rest allows for the grid lines
        // that show through.
        QVERIFY(rowFraction(image, f.bottom() - 5, f.left() + 1, f.right() - 1, fillColour(0)) > 0.9);
    }

    void twoSlotsTwoColours()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.spectEnable(0, 1);
        g.resize(1000, 600);
        QVector<int> a(1024, 0), b(1024, 0);
        // Slot 0 fills channels 0 to 511 and slot 1 fills 512 to 1023, so the two colours meet in
        // the middle of the plot.
        for (int i = 0; i < 512; ++i) {
            a[i] = 730;
            b[i + 512] = 730;
        }
        g.spectEnable(1, 1);
        g.liveData(0, 0, b, 1);
        g.liveData(0, 0, a, 0);
        const QImage image = renderWidget(g);
        const QRect f = g.frameRect();
        const int y = f.bottom() - 5;
        QVERIFY(rowFraction(image, y, columnOf(g, 20), columnOf(g, 490), fillColour(0)) > 0.9);
        QVERIFY(rowFraction(image, y, columnOf(g, 530), columnOf(g, 1000), fillColour(1)) > 0.9);
    }

    void regionShading()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.spectEnable(0, 1);
        g.resize(1000, 600);
        g.liveData(0, 0, flatCounts(1024, 730));
        graph_rois rois = {};
        rois.count = 1;
        rois.rois[0] = {100, 200};
        g.setRois(rois, true, false);
        const QImage image = renderWidget(g);
        const int y = g.frameRect().bottom() - 5;
        const QColor region = lightened(QColor(58, 136, 72));
        // Sampled 3 channels inside each edge of the region 100 to 200, every pixel has exactly
        // the region colour, with a tolerance of 0. Outside the region the row holds the normal
        // fill and no pixel of the region colour.
        QCOMPARE(rowFraction(image, y, columnOf(g, 103), columnOf(g, 197), region, 0), 1.0);
        QVERIFY(rowFraction(image, y, columnOf(g, 300), columnOf(g, 400), fillColour(0)) > 0.9);
        QCOMPARE(rowFraction(image, y, columnOf(g, 300), columnOf(g, 400), region, 0), 0.0);
    }

    void outlineBelowThreePixelsBarsFrom()
    {
        // Outline: no edges inside a flat stretch; bars: an edge at every bin.
        auto edgesInRow = [](int channels) {
            specGraphWidget g(nullptr, 0, channels, false, true);
            g.spectEnable(0, 1);
            g.resize(1000, 600);
            g.liveData(0, 0, flatCounts(channels, 500));
            const QImage image = renderWidget(g);
            const QRect f = g.frameRect();
            int edges = 0;
            for (int x = f.left() + 20; x < f.right() - 20; ++x)
                edges += near(image.pixelColor(x, f.bottom() - 5), fillColour(0)) ? 0 : 1;
            return edges;
        };
        QVERIFY(edgesInRow(1024) < 25); // only the grid shows through
        QVERIFY(edgesInRow(100) > 80);  // ~9.7 px per bin
        QVERIFY(edgesInRow(400) < 25);  // ~2.4 px per bin: outline
        QVERIFY(edgesInRow(300) > 200); // ~3.2 px per bin: bars
    }

    void tallBinsEndAtTheTop_data()
    {
        QTest::addColumn<int>("channels");
        QTest::newRow("outline") << 1024;
        QTest::newRow("bars") << 100;
    }

    void tallBinsEndAtTheTop()
    {
        QFETCH(int, channels);
        specGraphWidget g(nullptr, 0, channels, false, true);
        g.spectEnable(0, 1);
        g.resize(1000, 600);
        g.liveData(0, 0, flatCounts(channels, 900));
        renderWidget(g);
        QImage image;
        for (int i = 0; i < 5; ++i) {
            // Five steps up from a top of 1000 give 20, far below the counts of 900, so every bin
            // rises past the top of the frame.
            g.scaleUp(); // top 1000 -> 500 -> 200 -> 100 -> 50 -> 20
            image = renderWidget(g);
        }
        QCOMPARE(g.topValue(), 20.0f);
        const QRect f = g.frameRect();
        const int above = f.top() - 2;
        // The row 2 px above the frame must hold no fill, even with the looser tolerance of 6,
        // while the row 5 px below the top is mostly fill.
        QCOMPARE(rowFraction(image, above, f.left() + 5, f.right() - 40, fillColour(0), 6), 0.0);
        QVERIFY(rowFraction(image, f.top() + 5, f.left() + 5, f.right() - 5, fillColour(0)) > 0.8);
    }

    void countsScale_data()
    {
        QTest::addColumn<QVector<float>>("counts");
        QTest::addColumn<float>("top");
        QTest::addColumn<int>("multiplier");
        QTest::addColumn<int>("index");
        QTest::newRow("730") << QVector<float>(1024, 730.f) << 1000.f << 1 << 18;
        // A value of 0.3 chooses a top of 5 with a label multiplier of 10 at index 8; all zeros
        // give a top of 1 with multiplier 1000 at index 0. Negative values choose their scale by
        // magnitude.
        QTest::newRow("0.3") << QVector<float>(1024, 0.3f) << 5.f << 10 << 8;
        QTest::newRow("all zero") << QVector<float>(1024, 0.f) << 1.f << 1000 << 0;
        QTest::newRow("exactly 1000") << QVector<float>(1024, 1000.f) << 1000.f << 1 << 18;
        QTest::newRow("negative -730") << QVector<float>(1024, -730.f) << 1000.f << 1 << 18;
        QVector<float> last(1024, 0.f);
        last[1023] = 5000;
        // Only the last channel holds 5000, and it is left out of the scale, as it is for the
        // cursor, so the result is the same as for all zeros.
        QTest::newRow("last channel ignored") << last << 1.f << 1000 << 0;
        // 3e7 lies above the largest entry, so the top stays at entry 30, 1e7.
        QTest::newRow("beyond the table") << QVector<float>(1024, 3e7f) << 10000000.f << 1 << 30;
    }

    void countsScale()
    {
        QFETCH(QVector<float>, counts);
        QFETCH(float, top);
        QFETCH(int, multiplier);
        QFETCH(int, index);
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.spectEnable(0, 1);
        g.resize(800, 400);
        g.liveData(0, 0, counts);
        renderWidget(g);
        QCOMPARE(g.topValue(), top);
        QCOMPARE(g.labelMultiplier(), multiplier);
        QCOMPARE(g.scaleIndexInUse(), index);
    }

    void logMode()
    {
        QVector<int> counts(1024, 1000);
        // Channels 0 to 255 hold 1, channels 256 to 511 hold 10, and the rest hold 1000.
        for (int i = 0; i < 512; ++i)
            counts[i] = i < 256 ? 1 : 10;
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.spectEnable(0, 1);
        g.resize(1000, 600);
        g.liveData(0, 0, counts);
        g.scaleLog();
        QImage image = renderWidget(g);
        const QRect f = g.frameRect();
        const int height = f.bottom() + 1 - f.top();
        // Counts of 1 lie on the axis; 10 reaches a third of a log axis to 1000.
        QCOMPARE(rowFraction(image, f.bottom() - 3, columnOf(g, 20), columnOf(g, 240), fillColour(0)), 0.0);
        QVERIFY(rowFraction(image, f.bottom() - 3, columnOf(g, 20), columnOf(g, 240), kBackground, 0) > 0.9);
        // log10(10) / log10(1000) = 1/3; this row lies 8 px below that height, inside the fill of
        // the channels holding 10.
        const int third = f.bottom() - height / 3 + 8;
        QVERIFY(rowFraction(image, third, columnOf(g, 270), columnOf(g, 500), fillColour(0)) > 0.9);
        // A second call switches back to linear, where 10 of 1000 is only 1 % of the height and
        // leaves the same row empty.
        g.scaleLog();
        image = renderWidget(g);
        QCOMPARE(rowFraction(image, third, columnOf(g, 270), columnOf(g, 500), fillColour(0)), 0.0);
    }

    void logModeWithTopOne()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.spectEnable(0, 1);
        g.resize(600, 300);
        // All zeros give a top of 1; on the log axis nothing is filled.
        g.liveData(0, 0, flatCounts(1024, 0));
        g.scaleLog();
        const QImage image = renderWidget(g);
        QCOMPARE(g.topValue(), 1.0f);
        const QRect f = g.frameRect();
        QCOMPARE(rowFraction(image, f.bottom() - 3, f.left() + 3, f.right() - 3, fillColour(0)), 0.0);
    }

    void newDataSurvivesAMouseMoveBeforePainting()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.spectEnable(0, 1);
        g.resize(1000, 600);
        renderWidget(g);
        // The data asks for a full redraw and the mouse move then asks only for overlays; the
        // later request must not replace the earlier one, or the new fill would be missing.
        g.liveData(0, 0, flatCounts(1024, 730)); // asks for a full redraw
        sendMouse(g, QEvent::MouseMove, QPoint(300, 300), Qt::NoButton, Qt::NoButton); // asks for overlays
        const QImage image = renderWidget(g);
        QVERIFY(rowFraction(image, g.frameRect().bottom() - 5, 100, 800, fillColour(0)) > 0.9);
    }

    void emptyGraphShowsOnlyItsBackground()
    {
        // With 0 channels the whole widget, corner and centre alike, shows the palette's Base
        // colour.
        specGraphWidget g(nullptr, 0, 0, false, true);
        g.spectEnable(0, 1);
        g.resize(400, 300);
        const QImage image = renderWidget(g);
        const QColor base = g.palette().color(QPalette::Base);
        QCOMPARE(image.pixelColor(200, 150), base);
        QCOMPARE(image.pixelColor(5, 5), base);
    }

    void degenerateSizesAndZoom()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.spectEnable(0, 1);
        // Before any frame the wheel must leave the view narrower than one unit.
        sendWheel(g, QPoint(1, 1), 120); // before any frame
        QVERIFY(g.viewWidth() < 1.0f);
        // Each size gets a frame and a render; these only have to return.
        for (QSize size : {QSize(1, 1), QSize(3, 3), QSize(40, 20), QSize(300, 50)}) {
            g.resize(size);
            g.liveData(0, 0, flatCounts(1024, 7));
            renderWidget(g);
        }
        specGraphWidget tiny(nullptr, 0, 10, false, true); // 10 channels: 1/64 of them is no channel
        tiny.resize(500, 300);
        tiny.liveData(0, 0, flatCounts(10, 3));
        // Twelve wheel events narrow the ten channels to a window of one channel or less.
        for (int i = 0; i < 12; ++i)
            sendWheel(tiny, QPoint(250, 150), 120);
        QVERIFY(tiny.zoomEnd() - tiny.zoomFirst() <= 1);
        renderWidget(tiny);
        tiny.scaleEnergy();
        tiny.setEnergyParams(0, 1e9f, 0, 0); // a tick step of no channels
        renderWidget(tiny);
    }

    void negativeValuesAboutTheMiddle_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("magnitude");
        QTest::newRow("outline") << 1000 << 300;
        QTest::newRow("bars") << 100 << 300;
        QTest::newRow("top 5000") << 1000 << 4000;
    }

    void negativeValuesAboutTheMiddle()
    {
        QFETCH(int, channels);
        QFETCH(int, magnitude);
        specGraphWidget g(nullptr, 0, channels, true, true);
        g.spectEnable(0, 1);
        g.resize(1000, 600);
        QVector<int> counts(channels, magnitude);
        for (int i = 0; i < channels / 2; ++i)
            counts[i] = -magnitude;
        g.liveData(0, 0, counts);
        const QImage image = renderWidget(g);
        const QRect f = g.frameRect();
        // The zero line lies in the middle of the frame: the first half of the channels is
        // negative and filled below it, the second half is positive and filled above it.
        const int middle = (f.top() + f.bottom()) / 2;
        const int quarter = (f.bottom() - f.top()) / 4;
        auto filled = [&](int channel, int y) {
            // Sampling 2 px to the right of the bin's left column keeps the sample inside the bin.
            return near(image.pixelColor(columnOf(g, channel) + 2, y), fillColour(0));
        };
        const int c1 = channels / 4, c2 = 3 * channels / 4;
        QVERIFY(filled(c1, middle + 10));
        QVERIFY(!filled(c1, middle - 10));
        QVERIFY(filled(c2, middle - 10));
        QVERIFY(!filled(c2, middle + 10));
        // A value reaches magnitude / top of the half height, which is 2 * quarter; in the "top
        // 5000" row that is 4000 / 5000 = 0.8 of the half height. The fill edge is checked within
        // 4 px on each side.
        const int extent = int(magnitude / g.topValue() * 2 * quarter);
        QVERIFY(filled(c1, middle + extent - 4));
        QVERIFY(!filled(c1, middle + extent + 4));
        QVERIFY(filled(c2, middle - extent + 4));
        QVERIFY(!filled(c2, middle - extent - 4));
    }

    void negativeValuesAndEnergyAxis()
    {
        specGraphWidget g(nullptr, 0, 100, true, true);
        g.spectEnable(0, 1);
        g.resize(800, 400);
        QVector<int> counts(100);
        for (int i = 0; i < 100; ++i)
            counts[i] = (i - 50) * 3;
        g.liveData(0, 0, counts);
        QImage image = renderWidget(g);
        QVERIFY(image.pixelColor(400, 200) != QColor(Qt::black));
        g.scaleEnergy();
        // The energy axis is rendered with calibration lines at the edge of the 100 channels; it
        // only has to return.
        g.setCalibLines({10, 100}, {20, 50});
        renderWidget(g);
    }

    void peakMarks()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.spectEnable(0, 1);
        g.resize(1000, 600);
        QVector<int> counts(1024, 20);
        for (int i = 0; i < 1024; ++i)
            counts[i] += int(800 * std::exp(-std::pow((i - 300) / 6.0, 2)) +
                             600 * std::exp(-std::pow((i - 700) / 6.0, 2)));
        g.liveData(0, 0, counts);
        std::array<ZQ_peak, 2> peaks = twoPeaks(800, 600, 20);
        g.setPeaks(peaks.data(), 2);
        QImage image = renderWidget(g);
        int markPixels = 0, doubletPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Pixels are counted by exact colour, once for the mark colour and once for the
                // doublet colour; each colour must appear in more than 20 pixels.
                markPixels += image.pixelColor(x, y) == QColor(255, 104, 93) ? 1 : 0;
                doubletPixels += image.pixelColor(x, y) == QColor(160, 170, 255) ? 1 : 0;
            }
        }
        QVERIFY(markPixels > 20);
        QVERIFY(doubletPixels > 20);
        // A peak record with absurd bounds draws within the plot and returns.
        ZQ_peak wild[3] = {peaks[0], peaks[1], {}};
        wild[2].pos = 500;
        wild[2].fwhm = 5;
        // A NaN amplitude and the widest possible int bounds, rendered both on the channel axis
        // and on the energy log axis.
        wild[2].amplitude = std::nanf("");
        wild[2].left = INT_MIN;
        wild[2].right = INT_MAX;
        g.displayGraph();
        g.setPeaks(wild, 3);
        renderWidget(g);
        g.scaleEnergy();
        g.scaleLog();
        renderWidget(g);
    }

    void infoBox()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.spectEnable(0, 1);
        g.resize(1000, 600);
        g.liveData(0, 0, flatCounts(1024, 5));
        g.spectEnable(1, 1);
        QImage image = renderWidget(g);
        const QColor info(215, 247, 255);
        auto boxLeft = [&](const QImage& im) {
            for (int x = 0; x < im.width(); ++x) {
                // The left edge of the box is the first pixel in row 9 that has the info colour.
                if (im.pixelColor(x, 9) == info)
                    return x;
            }
            return -1;
        };
        const int wide = boxLeft(image);
        QVERIFY(wide > 500);
        // With two slots enabled, the box extends to 14 px from the right edge.
        QCOMPARE(image.pixelColor(g.width() - 1 - 14, 9), info);
        g.spectrum(1)->infoLabels = 1;
        g.setInfoLabels(1, {QStringLiteral("value"), QString(), QStringLiteral("time")});
        g.setCurrentSlot(1);
        image = renderWidget(g);
        // Slot 1's labels leave the middle field empty, and the box becomes narrower, so it starts
        // further to the right.
        QVERIFY(boxLeft(image) > wide); // no energy field, narrower value fields
    }
};

QTEST_MAIN(TestSpecGraphPaint)
#include "test_specgraph_paint.moc"
