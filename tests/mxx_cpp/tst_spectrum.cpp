/*
 * Checks the Spectrum value type through its constructors, setters, Qt properties and operators.
 * It covers the channel sum and its clamping to the int range, and dead time as a percentage of
 * live and clock time. It also covers what clear() resets and what it keeps, and how += resamples
 * counts taken from a spectrum of another length. Each slot builds its own Spectrum, so no state
 * passes between slots. Each data-driven slot takes its rows from the matching _data slot, which
 * QTest runs first.
 */
#include "spectrum.h"

#include <QTest>

#include <climits>

namespace {

// Counts rise by one from start: ramp(4, 10) is {10, 11, 12, 13}, and ramp(n) sums to n * (n - 1)
// / 2, which several expected sums rely on.
Spectrum::DataType ramp(int size, int start = 0)
{
    Spectrum::DataType data(size);
    for (int i = 0; i < size; ++i)
        data[i] = start + i;
    return data;
}

} // namespace

class TestSpectrum : public QObject
{
    Q_OBJECT
private slots:
    void valueConstructor()
    {
        // Arguments go data, live time, clock time, total count, sequence number, FWHM, as the
        // addResamples and copy checks confirm. Here channels() follows the data length of 1024,
        // and type and actSample start at zero.
        Spectrum spectrum(ramp(1024), 90, 100, 555, 7, 8.5f);
        QCOMPARE(spectrum.channels(), 1024);
        QCOMPARE(spectrum.type(), 0u);
        QCOMPARE(spectrum.sequenceNumber(), 7u);
        // ramp(1024) sums to 0 + 1 + ... + 1023 = 1023 * 1024 / 2 = 523776, and the sum property
        // must report the same value.
        QCOMPARE(spectrum.sum(), 1023 * 1024 / 2);
        QCOMPARE(spectrum.actSample(), 0);
        QCOMPARE(spectrum.property("sum").toInt(), 1023 * 1024 / 2);
        QCOMPARE(spectrum.property("live_time").toUInt(), 90u);
        QCOMPARE(spectrum.property("fwhm_cs137").toFloat(), 8.5f);
        QCOMPARE(spectrum.property("data").value<Spectrum::DataType>(), ramp(1024));
    }

    // The writable properties go through the setters; the derived ones are read-only.
    void propertiesWriteThroughSetters()
    {
        Spectrum spectrum(ramp(4), 0, 0, 0, 0, 0);
        QVERIFY(spectrum.setProperty("clock_time", 200u));
        QVERIFY(spectrum.setProperty("live_time", 150u));
        QVERIFY(spectrum.setProperty("sequence_num", 12u));
        QVERIFY(spectrum.setProperty("total_count", 99u));
        QVERIFY(spectrum.setProperty("fwhm_cs137", 6.5f));
        QVERIFY(spectrum.setProperty("data", QVariant::fromValue(Spectrum::DataType{1, 2, 3})));
        QCOMPARE(spectrum.clockTime(), 200u);
        QCOMPARE(spectrum.liveTime(), 150u);
        QCOMPARE(spectrum.sequenceNumber(), 12u);
        QCOMPARE(spectrum.totalCount(), 99u);
        QCOMPARE(spectrum.fwhmCs137(), 6.5f);
        QCOMPARE(spectrum.sum(), 6);
        // Dead time is (clock - live) / clock as a percent: (200 - 150) / 200 * 100 = 25.
        QCOMPARE(spectrum.property("dead_time").toFloat(), 25.0f);
        // setProperty must return false for each derived property; the property name doubles as
        // the failure message.
        for (const char* readOnly : {"dead_time", "sum", "size"})
            QVERIFY2(!spectrum.setProperty(readOnly, 1), readOnly);
    }

    void sizeConstructor()
    {
        // Unlike the value constructor, the size constructor reports 1024 channels whatever the
        // size, here 256 zeroed counts; with both times zero the dead time is 100 percent.
        Spectrum spectrum(256);
        QCOMPARE(spectrum.channels(), 1024);
        QCOMPARE(spectrum.size(), size_t(256));
        QCOMPARE(spectrum.property("size").toULongLong(), 256ull);
        QCOMPARE(spectrum.sum(), 0);
        QCOMPARE(spectrum.property("dead_time").toFloat(), 100.0f);
    }

    void setDataRecomputesSum()
    {
        Spectrum spectrum(ramp(4), 0, 0, 0, 0, 0);
        QCOMPARE(spectrum.sum(), 6);
        // setData replaces the counts and the sum becomes 10 + 20 = 30, but channels() stays at
        // the 4 set from the first data.
        spectrum.setData({10, 20});
        QCOMPARE(spectrum.sum(), 30);
        QCOMPARE(spectrum.channels(), 4);
    }

    void copyKeepsFields()
    {
        Spectrum original(ramp(8), 1, 2, 3, 4, 5.0f);
        original.setType(9);
        original.setChannels(2048);
        original.setActSample(3);
        // Copy and assignment must carry type, channels, actSample, the times and the sum of
        // ramp(8), 0 + ... + 7 = 28; assigning into a one-channel spectrum checks that its old sum
        // is not kept.
        const Spectrum copy(original);
        QCOMPARE(copy.data(), original.data());
        QCOMPARE(copy.type(), 9u);
        QCOMPARE(copy.channels(), 2048);
        QCOMPARE(copy.actSample(), 3);
        QCOMPARE(copy.sum(), 28);
        Spectrum assigned(1);
        assigned = original;
        QCOMPARE(assigned.sum(), 28);
        QCOMPARE(assigned.clockTime(), 2u);
    }

    void sumSaturates_data()
    {
        QTest::addColumn<Spectrum::DataType>("counts");
        QTest::addColumn<int>("sum");
        // The sum is clamped to the int range only at the end: INT_MAX + 1 - 2 must give INT_MAX -
        // 1, where clamping after each step would give INT_MAX - 2.
        QTest::newRow("above int") << Spectrum::DataType{INT_MAX, INT_MAX, 5} << INT_MAX;
        QTest::newRow("below int") << Spectrum::DataType{INT_MIN, -1} << INT_MIN;
        QTest::newRow("back into range") << Spectrum::DataType{INT_MAX, 1, -2} << INT_MAX - 1;
        QTest::newRow("just int max") << Spectrum::DataType{INT_MAX - 1, 1} << INT_MAX;
    }
    void sumSaturates()
    {
        QFETCH(Spectrum::DataType, counts);
        QFETCH(int, sum);
        Spectrum spectrum(counts, 0, 0, 0, 0, 0);
        QCOMPARE(spectrum.sum(), sum);
        // The second read must give the same value as the first.
        QCOMPARE(spectrum.sum(), sum);
    }

    void deadTime_data()
    {
        QTest::addColumn<uint>("live");
        QTest::addColumn<uint>("clock");
        QTest::addColumn<float>("percent");
        // 90 of 100 is 10 percent dead; zero clock time must give 100 percent rather than a
        // division by zero.
        QTest::newRow("90 of 100") << 90u << 100u << 10.0f;
        QTest::newRow("no times") << 0u << 0u << 100.0f;
        QTest::newRow("no dead time") << 50u << 50u << 0.0f;
    }
    void deadTime()
    {
        QFETCH(uint, live);
        QFETCH(uint, clock);
        QFETCH(float, percent);
        Spectrum spectrum(1);
        spectrum.setLiveTime(live);
        spectrum.setClockTime(clock);
        QVERIFY(qAbs(spectrum.deadTime() - percent) < 1e-4f);
        // The free ::deadTime must agree with the member for the same live and clock times.
        QVERIFY(qAbs(::deadTime(live, clock) - percent) < 1e-4f);
    }

    void clearResetsMeasurementKeepsLayout()
    {
        Spectrum spectrum(ramp(16, 1), 10, 20, 30, 40, 7.0f);
        spectrum.setType(2);
        spectrum.setAccTotalCnt(99);
        spectrum.setChannels(2048);
        spectrum.setActSample(3);
        spectrum.setTotalSample(5);
        spectrum.setDose(1.5f);
        spectrum.setNeutronsTotal(4);
        spectrum.setFinished(1);
        // clear() zeroes counts, times, total count, dose, neutrons and finished, keeps the
        // 16-entry length, and sets sequence number and type to 0xFFFFFFFF. It keeps accTotalCnt,
        // channels, actSample and totalSample as they were.
        spectrum.clear();
        QCOMPARE(spectrum.sum(), 0);
        QCOMPARE(spectrum.size(), size_t(16));
        QCOMPARE(spectrum.data(), Spectrum::DataType(16, 0));
        QCOMPARE(spectrum.sequenceNumber(), 0xFFFFFFFFu);
        QCOMPARE(spectrum.type(), 0xFFFFFFFFu);
        QCOMPARE(spectrum.liveTime(), 0u);
        QCOMPARE(spectrum.clockTime(), 0u);
        QCOMPARE(spectrum.totalCount(), 0u);
        QCOMPARE(spectrum.dose(), 0.0f);
        QCOMPARE(spectrum.neutronsTotal(), 0);
        QCOMPARE(spectrum.finished(), 0);
        QCOMPARE(spectrum.accTotalCnt(), 99u);
        QCOMPARE(spectrum.channels(), 2048);
        QCOMPARE(spectrum.actSample(), 3);
        QCOMPARE(spectrum.totalSample(), 5);
    }

    // Expected counts follow the resampling rule: channel i takes other's channel trunc(i * size(other) / size).
    void addResamples_data()
    {
        QTest::addColumn<Spectrum::DataType>("target");
        QTest::addColumn<Spectrum::DataType>("added");
        QTest::addColumn<Spectrum::DataType>("expected");

        Spectrum::DataType everyFourth(256);
        for (int i = 0; i < 256; ++i)
            everyFourth[i] = 4 * i;
        // Channel i reads added[i * 1024 / 256] = added[4i], so it holds 4i.
        QTest::newRow("1024 into 256") << Spectrum::DataType(256, 0) << ramp(1024) << everyFourth;

        Spectrum::DataType fourEach(1024);
        for (int i = 0; i < 1024; ++i)
            fourEach[i] = 1 + i / 4;
        // Channel i reads added[i / 4], on top of the 1 already in each target channel: channel 5
        // gets 1 + 1 = 2.
        QTest::newRow("256 into 1024") << Spectrum::DataType(1024, 1) << ramp(256) << fourEach;

        QTest::newRow("same size") << ramp(4, 10) << ramp(4) << Spectrum::DataType{10, 12, 14, 16};
        // Channel 1 reads added[trunc(1 * 3 / 2)] = added[1] = 6.
        QTest::newRow("3 into 2") << Spectrum::DataType{0, 0} << Spectrum::DataType{5, 6, 7}
                                  << Spectrum::DataType{5, 6};
        // INT_MAX - 1 + 5 clamps to INT_MAX and INT_MIN + 1 - 5 clamps to INT_MIN.
        QTest::newRow("counts saturate") << Spectrum::DataType{INT_MAX - 1, INT_MIN + 1}
                                         << Spectrum::DataType{5, -5} << Spectrum::DataType{INT_MAX, INT_MIN};
        // An empty target stays empty, and an empty added spectrum leaves the target unchanged.
        QTest::newRow("into empty") << Spectrum::DataType{} << ramp(4) << Spectrum::DataType{};
        QTest::newRow("empty added") << ramp(3) << Spectrum::DataType{} << ramp(3);
    }
    void addResamples()
    {
        QFETCH(Spectrum::DataType, target);
        QFETCH(Spectrum::DataType, added);
        QFETCH(Spectrum::DataType, expected);
        Spectrum sum(target, 10, 20, 30, 5, 1.0f);
        sum.setType(3);
        sum.setChannels(77);
        Spectrum other(added, 1, 2, 3, 6, 2.0f);
        (void)sum.sum(); // cached now: the add must drop it
        sum += other;
        QCOMPARE(sum.data(), expected);
        // Times and total count add field by field (10 + 1, 20 + 2, 30 + 3); the sequence number
        // becomes 0xFFFFFFFF while type and channels keep the left operand's values.
        QCOMPARE(sum.liveTime(), 11u);
        QCOMPARE(sum.clockTime(), 22u);
        QCOMPARE(sum.totalCount(), 33u);
        QCOMPARE(sum.sequenceNumber(), 0xFFFFFFFFu);
        QCOMPARE(sum.type(), 3u);
        QCOMPARE(sum.channels(), 77);
        qint64 total = 0;
        for (int count : expected)
            total += count;
        // The expected sum is the 64-bit total of the expected counts clamped to int, the same
        // rule sumSaturates checks.
        QCOMPARE(sum.sum(), int(qBound(qint64(INT_MIN), total, qint64(INT_MAX))));
    }

    void addWrapsTimes()
    {
        // Live time is unsigned 32-bit: 0xFFFFFFFF + 2 must wrap to 1 rather than saturate.
        Spectrum sum(Spectrum::DataType{1}, 0xFFFFFFFFu, 0, 0, 0, 0);
        sum += Spectrum(Spectrum::DataType{1}, 2, 0, 0, 0, 0);
        QCOMPARE(sum.liveTime(), 1u);
    }

    void sharedPointerTravelsInVariant()
    {
        auto spectrum = std::make_shared<Spectrum>(ramp(3), 1, 2, 3, 4, 5.0f);
        const QVariant variant = QVariant::fromValue(spectrum);
        QVERIFY(variant.canConvert<std::shared_ptr<Spectrum>>());
        // The pointer taken back out must be the same object, so the variant holds the shared
        // pointer and not a Spectrum of its own.
        QCOMPARE(variant.value<std::shared_ptr<Spectrum>>().get(), spectrum.get());
        // The metatype must also be found under the spelled name std::shared_ptr<Spectrum>.
        QVERIFY(QMetaType::fromName("std::shared_ptr<Spectrum>").isValid());
    }
};

// Runs the slots without a GUI application; the tst_spectrum.moc include supplies the meta-object
// code for this Q_OBJECT class declared in a .cpp.
QTEST_GUILESS_MAIN(TestSpectrum)
#include "tst_spectrum.moc"
