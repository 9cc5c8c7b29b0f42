// Positions from a probe's GPS receiver: the packed coordinate words and their degrees-minutes-seconds text.
#include "GpsCoords.h"

#include "m18records.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// A coordinate word: degrees x 100 + whole minutes in bits 0-16, ten-thousandths of a minute in bits 17-30.
quint32 packed(quint32 degreesAndMinutes, quint32 fraction)
{
    // The fraction is shifted 17 bits up, so 5000 lands in bits 17-30 above the
    // degrees-and-minutes part. The two parts stay apart only while degreesAndMinutes is below
    // 2^17 = 131072 and the fraction below 2^14 = 16384.
    return degreesAndMinutes | fraction << 17;
}

} // namespace

// Checks the two free functions on their own: the text formatter and the decoder of a GPS record
// into two signed degree values.
class TestGpsCoords : public QObject
{
    Q_OBJECT
private slots:
    // The axis picks the letter: 1 gives N or S, 0 gives E or W, and any other value gives no
    // letter but keeps the trailing space. The sign never shows as a minus; it only chooses
    // between the two letters of the axis.
    void format_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("axis");
        QTest::addColumn<QString>("text");
        QTest::newRow("north") << 49.5 << 1 << QString::fromUtf8("49°30'0.00\" N");
        QTest::newRow("south") << -16.25 << 1 << QString::fromUtf8("16°15'0.00\" S");
        QTest::newRow("west") << -16.25 << 0 << QString::fromUtf8("16°15'0.00\" W");
        QTest::newRow("east") << 16.25 << 0 << QString::fromUtf8("16°15'0.00\" E");
        QTest::newRow("no axis") << 49.5 << 2 << QString::fromUtf8("49°30'0.00\" ");
        // 30.5 minutes past 49 degrees split into 30 whole minutes and 30 seconds.
        QTest::newRow("seconds") << 49.0 + 30.5 / 60 << 1 << QString::fromUtf8("49°30'30.00\" N");
        QTest::newRow("hundredths") << 8.0 + 1.0 / 60 + 2.57 / 3600 << 0 << QString::fromUtf8("8°1'2.57\" E");
        // 10 deg 59 min 59.9964 s shows as the next whole degree, not as 60 seconds.
        QTest::newRow("carry") << 10.999999 << 1 << QString::fromUtf8("11°0'0.00\" N");
        // Values that are not finite give an empty string rather than a text.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1 << QString();
        QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << 0 << QString();
    }

    void format()
    {
        QFETCH(double, value);
        QFETCH(int, axis);
        QFETCH(QString, text);
        QCOMPARE(formatGpsCoords(value, axis), text);
    }

    // Bit 0x80 of the flags word makes the first value positive and bit 0x100 the second; with a
    // bit clear, that value is negative. 0xFFFFFE7F has exactly those two bits clear, so the last
    // row sets only 0x100 among the sign bits and all the unrelated bits.
    void coordinates_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        // 4930 splits into 49 degrees and 30 minutes, and a fraction of 5000 ten-thousandths adds
        // 0.5 minute, giving 49 + 30.5 / 60.
        const double north = 49 + 30.5 / 60; // 4930 with minute fraction 5000
        const double east = 16 + 15.25 / 60; // 1615 with minute fraction 2500
        QTest::newRow("both positive") << quint32(0x180) << north << east;
        QTest::newRow("both negative") << quint32(0) << -north << -east;
        QTest::newRow("first positive") << quint32(0x80) << north << -east;
        QTest::newRow("second positive, other bits ignored") << quint32(0xFFFFFE7F | 0x100) << -north << east;
    }

    void coordinates()
    {
        QFETCH(quint32, flags);
        QFETCH(double, first);
        QFETCH(double, second);
        MXX_gps_coords record;
        // The record holds the flags at byte 0 and the two coordinate words at bytes 4 and 8. The
        // all-ones word at 12 must not affect either result.
        record.setU32(0, flags);
        record.setU32(4, packed(4930, 5000));
        record.setU32(8, packed(1615, 2500));
        record.setU32(12, 0xFFFFFFFF);
        double a = 0, b = 0;
        getGpxCoords(&record, &a, &b);
        QVERIFY2(std::fabs(a - first) < 1e-9, qPrintable(QString::number(a, 'f', 12)));
        QVERIFY2(std::fabs(b - second) < 1e-9, qPrintable(QString::number(b, 'f', 12)));

        // A null record, or null outputs, must be tolerated and must leave the caller's values as
        // they were.
        double untouched = 7;
        getGpxCoords(nullptr, &untouched, &untouched);
        getGpxCoords(&record, nullptr, nullptr);
        QCOMPARE(untouched, 7.0);
    }
};

// Only plain functions are tested here, so no application object is created.
QTEST_APPLESS_MAIN(TestGpsCoords)
#include "tst_gpscoords.moc"
