/*
 * These tests check specGraphWidget's data model: what its setters and liveData store in the slot
 * records and parameters, how channel counts are clamped, how calibration is reset and converted,
 * and what the cursor reports. Most tests never paint; only the cursor tests render, so that the
 * frame rectangle exists. Where a call must leave every slot untouched, the raw bytes of all
 * GRAPH_SLOTS slot records are compared before and after the call. Every expected number is the
 * value the widget itself produces, traced through the cases below.
 */
#include "graphtestutil.h"
#include "specgraphwidget.h"
#include "spectrum.h"
#include "zq_peak.h"

#include <QTest>

#include <cstring>
#include <memory>

class TestSpecGraphModel : public QObject
{
    Q_OBJECT

private:
    static bool sameSlots(const specGraphWidget& a, const QByteArray& snapshot)
    {
        // The records are read as one run of GRAPH_SLOTS records starting at slot 0, and compared
        // byte for byte, so a change to any field of any slot shows up, even in a field no test
        // names.
        return QByteArray(reinterpret_cast<const char*>(a.spectrum(0)),
                          sizeof(TGraphSpectrum) * GRAPH_SLOTS) == snapshot;
    }
    static QByteArray snapshot(const specGraphWidget& g)
    {
        return QByteArray(reinterpret_cast<const char*>(g.spectrum(0)), sizeof(TGraphSpectrum) * GRAPH_SLOTS);
    }

private slots:
    void constructionDefaults()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        QCOMPARE(g.minimumSizeHint(), QSize(300, 50));
        QCOMPARE(g.numChannels(), 1024);
        QCOMPARE(g.currentSlot(), 0);
        for (int s = 0; s < GRAPH_SLOTS; ++s) {
            QCOMPARE(g.spectrum(s)->a1, 3.0f);
            QCOMPARE(g.spectrum(s)->fwhm, 6.8f);
            QCOMPARE(g.spectrum(s)->channels, 1024);
        }
        QCOMPARE(g.params().slotColours[1], QColor(35, 55, 189, 230));
        // These are the entries that the scale tests expect to be in use: index 18 for a top of
        // 1000 and index 30 for the largest top.
        QCOMPARE(g.params().scales[18], 1000.0f);
        QCOMPARE(g.params().scales[30], 10000000.0f);
        QVERIFY(g.params().draw[0]);
        QVERIFY(g.hasMouseTracking());
    }

    void liveDataSlots_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("filled"); // -1 = nothing changes
        // A slot of -1 stands for the current slot, here 4. Slots 10 and -2 lie outside what
        // liveData accepts, so the snapshot must come back unchanged.
        QTest::newRow("-1 is the current slot") << 4 << -1 << 4;
        QTest::newRow("explicit slot") << 0 << 7 << 7;
        QTest::newRow("slot 10 ignored") << 0 << 10 << -1;
        QTest::newRow("slot -2 ignored") << 0 << -2 << -1;
    }

    void liveDataSlots()
    {
        QFETCH(int, current);
        QFETCH(int, slot);
        QFETCH(int, filled);
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.setCurrentSlot(current);
        const QByteArray before = snapshot(g);
        g.liveData(11, 22, flatCounts(1024, 5), slot);
        if (filled < 0) {
            QVERIFY(sameSlots(g, before));
            return;
        }
        const TGraphSpectrum* s = g.spectrum(filled);
        QCOMPARE(s->liveTime, qint64(11));
        QCOMPARE(s->clockTime, qint64(22));
        // Both the integer counts and the float counts are filled from the same input.
        QCOMPARE(s->counts[1023], 5);
        QCOMPARE(s->fcounts[1023], 5.0f);
        QCOMPARE(s->channels, 1024);
    }

    void liveDataClampsToCapacity()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        QVector<int> counts(9000);
        for (int i = 0; i < counts.size(); ++i)
            counts[i] = i;
        g.liveData(1, 2, counts, 0);
        // The 9000 values are cut to 8096, the last of them, at index 8095, holding 8095; the
        // graph's own count of 1024 is not raised.
        QCOMPARE(g.spectrum(0)->channels, 8096);
        QCOMPARE(g.spectrum(0)->counts[8095], 8095);
        QCOMPARE(g.numChannels(), 1024); // the graph's own count stays

        QVector<float> floats(9000, 2.7f);
        g.liveData(1, 2, floats, 1);
        QCOMPARE(g.spectrum(1)->channels, 8096);
        // From float input, the integer counts truncate 2.7 to 2, while the float counts keep 2.7.
        QCOMPARE(g.spectrum(1)->counts[8095], 2);
        QCOMPARE(g.spectrum(1)->fcounts[8095], 2.7f);
    }

    void negativeTimesAreSignExtended()
    {
        specGraphWidget g(nullptr, 0, 16, false, true);
        g.liveData(-5, -7, flatCounts(16, 1));
        // The negative times come back negative as 64-bit values rather than as large unsigned
        // numbers.
        QCOMPARE(g.spectrum(0)->liveTime, qint64(-5));
        QCOMPARE(g.spectrum(0)->clockTime, qint64(-7));
    }

    void calibrationAfterLiveData()
    {
        specGraphWidget g(nullptr, 0, 256, false, true);
        TGraphSpectrum* s = g.spectrum(2);
        s->channels = 512;
        s->a0 = 4;
        s->a1 = 5;
        s->a2 = 6;
        s->fwhm = 1;
        s->enabled = 1;
        s->infoLabels = 1;
        ZQ_peak peak = {};
        peak.pos = 10;
        g.setPeaks(&peak, 1);
        QCOMPARE(g.peaks().count, 1);
        // The slot's count before this call is 512, so a1 becomes 3072 / 512 = 6. a0 and a2 go
        // back to 0, fwhm to 6.8 and channels to the new 1024, while enabled and infoLabels are
        // kept and the peaks are dropped.
        g.liveData(0, 0, flatCounts(1024, 1), 2);
        QCOMPARE(s->a0, 0.0f);
        QCOMPARE(s->a1, 6.0f); // 3072 / the slot's count before the call
        QCOMPARE(s->a2, 0.0f);
        QCOMPARE(s->fwhm, 6.8f);
        QCOMPARE(s->channels, 1024);
        QCOMPARE(s->enabled, 1);
        QCOMPARE(s->infoLabels, 1);
        QCOMPARE(g.peaks().count, 0);

        // A slot without a count takes the graph's.
        g.spectrum(3)->channels = 0;
        // With channels at 0 the graph's own 256 is used, so a1 is 3072 / 256 = 12. The
        // constructor default follows the same rule: 3072 / 1024 = 3.
        g.liveData(0, 0, flatCounts(10, 1), 3);
        QCOMPARE(g.spectrum(3)->a1, 12.0f);
    }

    void energyParams()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        // The stored values do not follow the argument order: (1, 0, 2, 0) leaves a1 at 3 and a0
        // and a2 at 0, while (1, 2, 3, 1) gives a1 2 and convMode 1.
        g.setEnergyParams(1, 0, 2, 0);
        QCOMPARE(g.params().a0, 0.0f);
        QCOMPARE(g.params().a1, 3.0f);
        QCOMPARE(g.params().a2, 0.0f);
        QCOMPARE(g.params().convMode, 0);
        g.setEnergyParams(1, 2, 3, 1);
        QCOMPARE(g.params().a1, 2.0f);
        QCOMPARE(g.params().convMode, 1);
    }

    void conversions_data()
    {
        QTest::addColumn<bool>("toEnergy"); // ch2ene when true, else ene2ch
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("a2");
        QTest::addColumn<float>("a1");
        QTest::addColumn<float>("a0");
        QTest::addColumn<int>("mode");
        QTest::addColumn<float>("result");
        QTest::newRow("ch2ene linear") << true << 100.f << 0.f << 3.f << 0.f << 0 << 300.f;
        QTest::newRow("ene2ch linear") << false << 300.f << 0.f << 3.f << 0.f << 0 << 100.f;
        QTest::newRow("ene2ch negative clamps") << false << -5.f << 0.f << 3.f << 0.f << 0 << 0.f;
        // Quadratic case: 1 * 10² + 2 * 10 + 3 = 123 keV, and ene2ch maps 123 back to channel 10.
        QTest::newRow("ch2ene quadratic") << true << 10.f << 1.f << 2.f << 3.f << 0 << 123.f;
        QTest::newRow("ene2ch quadratic") << false << 123.f << 1.f << 2.f << 3.f << 0 << 10.f;
        // Mode 1 swaps the two directions: ch2ene divides, 300 / 3 = 100, while ene2ch multiplies,
        // 100 * 3 = 300. A negative energy clamps to channel 0, but ch2ene in mode 0 returns -30
        // for channel -10.
        QTest::newRow("ch2ene mode 1 inverts") << true << 300.f << 0.f << 3.f << 0.f << 1 << 100.f;
        QTest::newRow("ene2ch mode 1 forward") << false << 100.f << 0.f << 3.f << 0.f << 1 << 300.f;
        QTest::newRow("ch2ene mode 0 not clamped") << true << -10.f << 0.f << 3.f << 0.f << 0 << -30.f;
    }

    void conversions()
    {
        QFETCH(bool, toEnergy);
        QFETCH(float, value);
        QFETCH(float, a2);
        QFETCH(float, a1);
        QFETCH(float, a0);
        QFETCH(int, mode);
        QFETCH(float, result);
        const float got = toEnergy ? specGraphWidget::ch2ene(value, a2, a1, a0, mode)
                                   : specGraphWidget::ene2ch(value, a2, a1, a0, mode);
        // A tolerance of 1e-3 absorbs float rounding; on failure the message shows the value that
        // was actually computed.
        QVERIFY2(qAbs(got - result) < 1e-3f, qPrintable(QString::number(got)));
    }

    void cursorInfo_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("channel");
        QTest::addColumn<float>("energy");
        QTest::newRow("255 channels") << 255 << 128 << 768.f;
        // With 1024 channels the default a1 of 3 gives 128 * 3 = 384 at channel 128.
        QTest::newRow("1024 channels") << 1024 << 128 << 384.f;
    }

    void cursorInfo()
    {
        QFETCH(int, channels);
        QFETCH(int, channel);
        QFETCH(float, energy);
        specGraphWidget g(nullptr, 0, channels, false, true);
        g.resize(1000, 600);
        QVector<int> counts(channels);
        for (int i = 0; i < channels; ++i)
            counts[i] = i * 10;
        g.liveData(0, 0, counts);
        renderWidget(g);
        const QRect frame = g.frameRect();
        bool hit = false;
        // Columns are scanned from left to right until the cursor lands on channel 128; the row y
        // = 100 lies inside the plot at this size.
        for (int x = frame.left(); x <= frame.right() && !hit; ++x) {
            g.graphGetInfo(x, 100);
            hit = g.cursorChannel() == channel;
        }
        QVERIFY(hit);
        QCOMPARE(g.cursorEnergy(), energy);
        // The counts are i * 10, so channel 128 shows 1280.
        QCOMPARE(g.cursorCounts(), float(channel * 10));

        // At the right end: the last channel shows the value of channel count - 2.
        g.graphGetInfo(frame.right() + 50, 100);
        // Past the right edge the channel is at least channels - 1, yet the counts are those of
        // channels - 2, which for 1024 channels is 1022 * 10 = 10220.
        QVERIFY(g.cursorChannel() >= float(channels - 1));
        QCOMPARE(g.cursorCounts(), float((channels - 2) * 10));
    }

    void cursorBeforeFirstFrameIsIgnored()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.graphGetInfo(10, 10);
        // Before any frame, graphGetInfo leaves the cursor channel at 0.
        QCOMPARE(g.cursorChannel(), 0.0f);
    }

    void clearDataBits()
    {
        specGraphWidget g(nullptr, 0, 64, false, true);
        g.liveData(1, 1, flatCounts(64, 9), 0);
        ZQ_peak peak = {};
        g.setPeaks(&peak, 1);
        graph_rois rois = {};
        rois.count = 1;
        rois.rois[0] = {1, 5};
        g.setRois(rois, true, false);
        // ClearRois clears only the regions: the peak and the counts of 9 stay.
        g.clearData(specGraphWidget::ClearRois);
        QCOMPARE(g.rois().count, 0);
        QCOMPARE(g.peaks().count, 1);
        QCOMPARE(g.spectrum(0)->counts[3], 9);
        // Without arguments every part is cleared: the peaks go, the counts drop to 0 and fwhm
        // returns to its default of 6.8.
        g.clearData();
        QCOMPARE(g.peaks().count, 0);
        QCOMPARE(g.spectrum(0)->counts[3], 0);
        QCOMPARE(g.spectrum(0)->fwhm, 6.8f);
    }

    void peaksFromSearchRecords()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        ZQ_peak records[60] = {};
        for (int i = 0; i < 60; ++i) {
            records[i].amplitude = 100.f + i;
            records[i].fwhm = 7;
            records[i].pos = 200.5f;
            records[i].energy = 661.7f;
            records[i].bg_a0 = 3;
            records[i].bg_a1 = -0.5f;
            records[i].left = 190;
            records[i].right = 211;
            records[i].area = 1234;
            records[i].dublet = i % 2;
            // qfit is set to a value that appears in no check, so its being copied would go
            // unnoticed.
            records[i].qfit = 99; // not read
        }
        // A null record pointer with a count of 5 stores no peaks.
        g.setPeaks(nullptr, 5);
        QCOMPARE(g.peaks().count, 0);
        g.setPeaks(records, 60);
        // Of the 60 records only 50 are kept.
        QCOMPARE(g.peaks().count, 50);
        const graph_peak& p = g.peaks().peaks[1];
        // Record 1 has amplitude 100 + 1 = 101, and dublet 1 % 2 = 1; the name starts empty.
        QCOMPARE(p.amplitude, 101.f);
        QCOMPARE(p.fwhm, 7.f);
        QCOMPARE(p.pos, 200.5f);
        QCOMPARE(p.energy, 661.7f);
        QCOMPARE(p.bg_a0, 3.f);
        QCOMPARE(p.bg_a1, -0.5f);
        QCOMPARE(p.left, 190.f);
        QCOMPARE(p.right, 211.f);
        QCOMPARE(p.area, 1234.f);
        QCOMPARE(p.dublet, 1);
        QCOMPARE(p.name[0], '\0');
    }

    void showSpectrumFromSpectrum()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        QVector<int> counts(9000, 3);
        // The live time 10, clock time 20 and fwhm 7.5 come back in the slot below, and the
        // neutrons value is taken from the Spectrum's property.
        auto spectrum = std::make_shared<Spectrum>(counts, 10u, 20u, 0u, 0u, 7.5f);
        spectrum->setProperty("neutrons", 17);
        g.showSpectrum(4, spectrum, nullptr);
        const TGraphSpectrum* s = g.spectrum(4);
        // 9000 counts clamp to 8096, which also becomes the graph's channel count; the slot
        // becomes the current one and its drawing is switched on.
        QCOMPARE(s->channels, 8096);
        QCOMPARE(g.numChannels(), 8096);
        QCOMPARE(g.currentSlot(), 4);
        QCOMPARE(s->liveTime, qint64(10));
        QCOMPARE(s->clockTime, qint64(20));
        QCOMPARE(s->fwhm, 7.5f);
        QCOMPARE(s->neutrons, 17);
        QCOMPARE(s->enabled, 1);
        QCOMPARE(s->fcounts[8095], 3.f);
        // a1 follows the same rule as liveData: 3072 divided by the 8096 channels.
        QCOMPARE(s->a1, float(3072.0 / 8096));
        QVERIFY(g.params().draw[4]);
    }

    void showRecordClampsChannels()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        auto record = std::make_unique<TGraphSpectrum>();
        // The record is zeroed byte by byte, so only channels and one count are non-zero.
        std::memset(static_cast<void*>(record.get()), 0, sizeof(TGraphSpectrum));
        record->channels = 20000;
        record->counts[8095] = 4;
        g.showSpectrum(2, record.get(), nullptr);
        QCOMPARE(g.spectrum(2)->channels, 8096);
        QCOMPARE(g.numChannels(), 8096);
        // setNumChannels clamps too: 20000 becomes 8096 and -3 becomes 0.
        g.setNumChannels(20000);
        QCOMPARE(g.numChannels(), 8096);
        g.setNumChannels(-3);
        QCOMPARE(g.numChannels(), 0);
    }
};

QTEST_MAIN(TestSpecGraphModel)
#include "test_specgraph_model.moc"
