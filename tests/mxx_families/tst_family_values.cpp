// The figures the families compute without a device: the M15 high-voltage correction, the M16 unit
// conversions and energy calibration, the M18 model tables and GPS coordinates, the M22 spectrum sum and the
// fields of the family-11 records that the N42 identification writers read. Expected values are the worked
// examples of the device descriptions.

#include "m15_comm.h"
#include "m15protocol.h"
#include "m16_comm.h"
#include "m16protocol.h"
#include "m18protocol.h"
#include "m22spectrum.h"
#include "m28records.h"

#include <QTest>

#include <cstring>

// Checks values that the family code computes without a device. Each result is compared with a
// fixed number, using tolerances where float results are only close to the expected value.
class TestFamilyValues : public QObject
{
    Q_OBJECT
private slots:
    void m15EnergyCorrection_data()
    {
        QTest::addColumn<float>("A");
        QTest::addColumn<float>("C");
        QTest::addColumn<int>("potHv");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("changed");
        // Columns A, C and potHv are the inputs; expected is the potHv value afterwards, and
        // changed is the flag that is written.
        QTest::newRow("line above") << 662.0f << 600.0f << 500 << 506 << 1;
        // When the line is already in place, potHv stays at 500 and changed is 0.
        QTest::newRow("line in place") << 600.0f << 600.0f << 500 << 500 << 0;
        QTest::newRow("line far below") << 300.0f << 600.0f << 500 << 459 << 1;
    }

    void m15EnergyCorrection()
    {
        QFETCH(float, A);
        QFETCH(float, C);
        QFETCH(int, potHv);
        int changed = -1;
        M15Protocol m15;
        // The other arguments stay the same across rows, so each row varies only A, C and the
        // starting potHv.
        QVERIFY(m15.energyCalib(A, 1.0f, C, 2.0f, 256, potHv, changed));
        QTEST(potHv, "expected");
        QTEST(changed, "changed");
    }

    // A found position of 0 (or a negative ratio) gives no correction instead of an infinite voltage.
    void m15EnergyCorrectionGuarded()
    {
        int potHv = 500, changed = 7;
        QCOMPARE(M15_Energy_Calib(-1, 662.0f, 0, 0.0f, 0, 256, &potHv, &changed), -1);
        QCOMPARE(M15_Energy_Calib(-1, -662.0f, 0, 600.0f, 0, 256, &potHv, &changed), -1);
        // The quotient of 1e30 and 1e-30, 1e60, lies beyond float's range of about 3.4e38.
        QCOMPARE(M15_Energy_Calib(-1, 1e30f, 0, 1e-30f, 0, 256, &potHv, &changed), -1);
        // On all three rejections the outputs keep the values they had before the call.
        QCOMPARE(potHv, 500);
        QCOMPARE(changed, 7);
        M15Protocol m15;
        QVERIFY(!m15.energyCalib(662.0f, 0, 0.0f, 0, 256, potHv, changed));
    }

    void m16Conversions()
    {
        // 253 gives 25.3.
        QCOMPARE(M16_temperature(253), 25.3f);
        // The tolerances allow for float rounding against the decimal figures written here.
        QVERIFY(qAbs(M16_supply_voltage1(1024) - 2008.26f) < 0.01f);
        QVERIFY(qAbs(M16_supply_voltage23(512) - 2.43f) < 0.0001f);
        QVERIFY(qAbs(M16_high_voltage(800) - 778.3f) < 0.001f);
        QVERIFY(qAbs(M16_adc0_offset(2000, 1900) - 0.927f) < 0.0005f);
        // QCOMPARE on floats compares fuzzily; 1.03125 is exactly representable.
        QCOMPARE(M16_adc0_gain(4096, 8192), 1.03125f);
        QCOMPARE(M16_lldiscr_level(4096), 2430.0f);
        QCOMPARE(M16_adc0_level(65536), 2430.0f);
    }

    void m16EnergyCalibration_data()
    {
        QTest::addColumn<float>("C");
        QTest::addColumn<int>("potHv");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("changed");
        // Within the gain range: offset and gain corrected.
        QTest::newRow("gain within range") << 650.0f << 800 << 1618 << 6210 << 0;
        // Out of range and outside the 0.02 band: the high voltage moves, offset and gain stay.
        QTest::newRow("high voltage moves") << 600.0f << 810 << 2000 << 4096 << 1;
    }

    void m16EnergyCalibration()
    {
        QFETCH(float, C);
        int potHv = 800, offset = 2000, gain = 4096, changed = -1;
        M16Protocol m16;
        // Only C varies between rows; the other inputs are the same fixed values for both.
        QVERIFY(m16.energyCalib(662.0f, 32.0f, C, 30.0f, 1024, 2000, 4096, potHv, offset, gain, changed));
        QTEST(potHv, "potHv");
        QTEST(offset, "offset");
        QTEST(gain, "gain");
        QTEST(changed, "changed");
    }

    // Inputs that give no usable result change nothing and report the degenerate case.
    void m16EnergyCalibrationGuarded()
    {
        int potHv = 800, offset = 2000, gain = 4096, changed = -1;
        // Both energies are 662, so the two points coincide.
        QCOMPARE(M16_energy_calib(-1, 662.0f, 662.0f, 650.0f, 30.0f, 1024, 2000, 4096, M16_HV_POWER, &potHv,
                                  &offset, &gain, &changed),
                 M16_CALIB_DEGENERATE);
        // The 1024 from the valid case is replaced by 0 here.
        QCOMPARE(M16_energy_calib(-1, 662.0f, 32.0f, 650.0f, 30.0f, 0, 2000, 4096, M16_HV_POWER, &potHv,
                                  &offset, &gain, &changed),
                 M16_CALIB_DEGENERATE);
        // A gain register that makes the gain factor 0.
        int zeroGain = 4096 - 131072;
        QCOMPARE(M16_energy_calib(-1, 662.0f, 32.0f, 650.0f, 30.0f, 1024, 2000, 4096, M16_HV_POWER, &potHv,
                                  &offset, &zeroGain, &changed),
                 M16_CALIB_DEGENERATE);
        // None of the three rejections writes any output, and changed keeps its -1.
        QCOMPARE(potHv, 800);
        QCOMPARE(offset, 2000);
        QCOMPARE(gain, 4096);
        QCOMPARE(changed, -1);
        M16Protocol m16;
        QVERIFY(
            !m16.energyCalib(662.0f, 662.0f, 650.0f, 30.0f, 1024, 2000, 4096, potHv, offset, gain, changed));
    }

    void m18Models()
    {
        QCOMPARE(M18Protocol::getModelName(10), QStringLiteral("TQ-60"));
        QCOMPARE(M18Protocol::getModelName(0), QStringLiteral("KV-410"));
        QCOMPARE(M18Protocol::getModelName(11), QStringLiteral("TQ-62"));
        // The valid indices are not contiguous: 5 lies in a gap, and 12 and -1 fall outside the
        // table.
        QCOMPARE(M18Protocol::getModelName(5), QString());
        QCOMPARE(M18Protocol::getModelName(12), QString());
        QCOMPARE(M18Protocol::getModelName(-1), QString());
        QVERIFY(M18Protocol::modelHasFeature(3, 0x01 | 0x20));
        QVERIFY(!M18Protocol::modelHasFeature(2, 0x01));
        QVERIFY(M18Protocol::modelHasFeature(7, 0x40 | 0x80));
        // An empty feature mask is reported as present.
        QVERIFY(M18Protocol::modelHasFeature(0, 0));
        QVERIFY(!M18Protocol::modelHasFeature(8, 0x02));
        // An index outside the table has no features.
        QVERIFY(!M18Protocol::modelHasFeature(99, 0x02));
    }

    // 4912 in the low 17 bits and 5000 in bits 17-30: 49 degrees 12.5 minutes, signed by the flags.
    void m18GpsCoordinates()
    {
        MXX_gps_coords coords;
        const quint32 packed = 4912u | (5000u << 17);
        coords.setU32(4, packed);
        coords.setU32(8, packed);
        // 49 + 12.5 / 60 = 49.208333. With the flags word at 0, the first coordinate comes out
        // negative.
        QVERIFY(qAbs(coords.firstDegrees() + 49.208333) < 1e-6);
        coords.setU32(0, 0x80);
        // Flag 0x80 makes the first coordinate positive and leaves the second negative.
        QVERIFY(qAbs(coords.firstDegrees() - 49.208333) < 1e-6);
        QVERIFY(coords.secondDegrees() < 0);
        // This call overwrites the flags word, so only 0x100 is set now, and it makes the second
        // coordinate positive.
        coords.setU32(0, 0x100);
        QVERIFY(qAbs(coords.secondDegrees() - 49.208333) < 1e-6);
    }

    // The counters are taken over from an added spectrum that has them, not summed.
    void m22SpectrumSum()
    {
        // Every bin holds 1; the last three arguments are the counters checked below: 100, 200 and
        // 1.
        M22Spectrum sum(QVector<int>(512, 1), 0, 0, 0, 0, 100, 200, 1);
        sum += M22Spectrum(QVector<int>(512, 2), 0, 0, 0, 0, 5, 6, 2);
        // The counters 5, 6 and 2 replace the earlier 100, 200 and 1 instead of being added to
        // them.
        QCOMPARE(sum.total1(), 5u);
        QCOMPARE(sum.total2(), 6u);
        QCOMPARE(sum.adcNum(), 2u);
        // Bins are added: 1 + 2 = 3.
        QCOMPARE(sum.data().at(0), 3);
        // A plain Spectrum has no counters, so only its bins are added (3 + 1 = 4) and the
        // counters stay as they were.
        sum += Spectrum(QVector<int>(512, 1), 0, 0, 0, 0, 0.0f);
        QCOMPARE(sum.total1(), 5u);
        QCOMPARE(sum.adcNum(), 2u);
        QCOMPARE(sum.data().at(0), 4);
    }

    // The identification record at the offsets the writers read; counts cut to the record's room.
    void m28IdentifyEntry()
    {
        auto entry = std::make_unique<M28_identify_entry>();
        // The record is 15600 bytes; it is allocated on the heap rather than on the stack.
        QCOMPARE(int(M28_identify_entry::Size), 15600);
        entry->setU32(4, 1700000000u);
        entry->setU32(24, 12);
        entry->setF32(108, 49.5f);
        entry->setU32(238, 1000000);
        entry->setU32(242, 990000);
        // Spectrum bins are 4-byte int32 starting at byte 356, so bin 1023 is the last one stored.
        entry->setI32(356 + 4 * 1023, -5);
        entry->setI32(5704 + 4 * 255, 77);
        entry->setU32(10840, 2);
        // Nuclide records are 96 bytes apart: the name starts at 10848, the category at 10880 and
        // the confidence at 10936, each plus 96 × i.
        entry->setText(10848 + 96, 32, QStringLiteral("Cs-137"));
        entry->setU32(10880 + 96, 2);
        entry->setF32(10936 + 96, 0.75f);
        entry->setF32(13920, 650.0f);
        entry->setU32(13932, 1000);
        // Template records are 52 bytes apart, starting at 13944.
        entry->setText(13944 + 52 * 31, 36, QStringLiteral("last"));
        const double threshold = 0.125;
        quint64 bits;
        // The double's bit pattern is copied into a u64 because the record stores the threshold as
        // raw 8 bytes at 13980 + 52 × i.
        std::memcpy(&bits, &threshold, sizeof bits);
        entry->setU64(13980 + 52 * 31, bits);

        QCOMPARE(entry->startTime(), 1700000000u);
        QCOMPARE(entry->neutronCounts(), 12u);
        QCOMPARE(entry->latitude(), 49.5f);
        QCOMPARE(entry->realTimeUs(), 1000000u);
        QCOMPARE(entry->liveTimeUs(), 990000u);
        QCOMPARE(entry->spectrum(1023), -5);
        // Index 1024 is past the last bin and reads as 0.
        QCOMPARE(entry->spectrum(1024), 0);
        QCOMPARE(entry->compressedSpectrum(255), 77);
        QCOMPARE(entry->nuclideCount(), 2);
        QCOMPARE(entry->nuclideName(1), QStringLiteral("Cs-137"));
        QCOMPARE(entry->nuclideCategory(1), 2u);
        QCOMPARE(entry->nuclideConfidence(1), 0.75f);
        // Index 32 is past the stored nuclides and reads as an empty name.
        QCOMPARE(entry->nuclideName(32), QString());
        QCOMPARE(entry->highVoltage(), 650.0f);
        // The 1000 written at 13932 is expected to come back limited to MaxTemplates.
        QCOMPARE(entry->templateCount(), M28_identify_entry::MaxTemplates);
        QCOMPARE(entry->templateName(31), QStringLiteral("last"));
        QCOMPARE(entry->templateThreshold(31), 0.125);
        QCOMPARE(entry->templateThreshold(32), 0.0);
        entry->setU32(10840, 0xFFFFFFFF);
        // 0xFFFFFFFF is treated as a large unsigned count and limited to MaxNuclides, not read as
        // -1.
        QCOMPARE(entry->nuclideCount(), M28_identify_entry::MaxNuclides);
    }

    void m28UserAndMetadataRecords()
    {
        M28_users_entry user;
        // The user name sits at byte 8 in a 32-byte field, and the phone number at byte 40 in a
        // 64-byte field.
        user.setText(8, 32, QStringLiteral("Ann"));
        user.setText(40, 64, QStringLiteral("+49 30 1234"));
        QCOMPARE(user.userName(), QStringLiteral("Ann"));
        QCOMPARE(user.phoneNumber(), QStringLiteral("+49 30 1234"));

        M28_ident_metadata_entry metadata;
        metadata.setShielding(QString(50, QLatin1Char('s')));
        // 50 characters are cut to the 38 that the field holds.
        QCOMPARE(metadata.shielding(), QString(38, QLatin1Char('s')));
        // A new metadata record reads its user id as 0.
        QCOMPARE(metadata.userId(), 0u);
    }
};

QTEST_GUILESS_MAIN(TestFamilyValues)
#include "tst_family_values.moc"
