// TQ70 records as little-endian byte images: fields at their offsets, text fields, and accesses outside a
// record (indices a device may send) that read 0 and write nothing.

#include "m30records.h"

#include <QTest>

class TestM30Records : public QObject
{
    Q_OBJECT
private slots:
    void fieldsAtTheirOffsets()
    {
        M30_spectrum_data body;
        // 00 04 00 00 is a channel count of 1024, 8C 02 is 0x028C = 652 and 05 00 is sequence
        // number 5, all little-endian.
        const unsigned char header[] = {0x00, 0x04, 0x00, 0x00, 0x8C, 0x02, 0x05, 0x00};
        std::memcpy(body.data(), header, sizeof header);
        // Counts start at byte 124, so these four bytes form count 0, 0x12345678, and byte 4216 =
        // 124 + 4 * 1023 is the low byte of count 1023.
        body.data()[124] = 0x78;
        body.data()[125] = 0x56;
        body.data()[126] = 0x34;
        body.data()[127] = 0x12;
        body.data()[4216] = 0x01;
        QCOMPARE(body.channelCount(), 1024u);
        QCOMPARE(body.fwhmCs137x100(), quint16(652));
        QCOMPARE(body.sequenceNumber(), quint16(5));
        QCOMPARE(body.count(0), 0x12345678u);
        QCOMPARE(body.count(1023), 1u);

        M30_status status;
        QVERIFY(!status.stabilised());
        // A value of 3 in byte 56 marks the status as stabilised.
        status.data()[56] = 0x03;
        QVERIFY(status.stabilised());

        M30_keyboard_data key;
        key.data()[4] = 28;
        QCOMPARE(key.keyCode(), 28);

        M30_pulse_data pulse;
        // Byte 2 holds the sample count, 16, and samples start at byte 28 as signed 32-bit values,
        // so four 0xFF bytes read as -1.
        pulse.data()[2] = 0x10;
        pulse.data()[28] = 0xFF;
        pulse.data()[29] = 0xFF;
        pulse.data()[30] = 0xFF;
        pulse.data()[31] = 0xFF;
        QCOMPARE(pulse.sampleCount(), quint16(16));
        QCOMPARE(pulse.sample(0), -1);
    }

    void outsideTheRecord()
    {
        M30_spectrum_data body;
        // Writes at index 1024, -1 and 100000 are dropped, so the whole record is still zero
        // afterwards.
        body.setCount(1024, 7);
        body.setCount(-1, 7);
        body.setCount(100000, 7);
        QCOMPARE(body.count(-1), 0u);
        QCOMPARE(body.count(1024), 0u);
        QVERIFY(std::all_of(body.data(), body.data() + body.size(), [](unsigned char b) { return b == 0; }));

        M30_status status;
        // These accesses reach past the end of the status record, so the read gives 0, the text is
        // empty and the write changes nothing.
        status.setU32(370, 0xFFFFFFFF);
        QCOMPARE(status.u32(370), 0u);
        QCOMPARE(status.u64(368), 0ull);
        QCOMPARE(status.text(360, 20), QString());

        M30_pulse_data pulse;
        QCOMPARE(pulse.sample(M30_pulse_data::MaxSamples), 0);
        QCOMPARE(pulse.sample(-3), 0);
    }

    void textFields()
    {
        M30_calib_spectrum spectrum;
        // The method name sits at byte 2 in a 16-byte field and is padded with zeros.
        spectrum.setMethodName("Milk");
        QCOMPARE(spectrum.methodName(), QStringLiteral("Milk"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(spectrum.data()) + 2, 16),
                 QByteArray("Milk\0\0\0\0\0\0\0\0\0\0\0\0", 16));

        // A full field has no terminating zero and reads back whole.
        spectrum.setMethodName("0123456789ABCDEFGHIJ");
        // Only 16 of the 20 characters are kept, and byte 18, just after the field, stays 0.
        QCOMPARE(spectrum.methodName(), QStringLiteral("0123456789ABCDEF"));
        QCOMPARE(spectrum.u8(18), quint8(0));

        M30_versions versions;
        // With no zero anywhere in the record, the version text runs over all 415 bytes.
        std::memset(versions.data(), 'v', versions.size());
        QCOMPARE(versions.firmwareVersion().size(), 415);
    }

    // setBody places the spectrum body at byte 50 of the calibration record: the channel count at
    // 50, the clock time at 156, the live time at 164 and the counts from 174. Count 1023
    // therefore holds 1023 * 3 = 3069, and the record stores a channel count of 2000 without
    // clamping it.
    void calibrationBody()
    {
        M30_spectrum_data body;
        body.setChannelCount(2000);
        body.setClockTime(0x0102030405060708ull);
        body.setLiveTime(42);
        for (int i = 0; i < 1024; ++i)
            body.setCount(i, quint32(i * 3));
        M30_calib_spectrum spectrum;
        spectrum.setBody(body);
        QCOMPARE(spectrum.u32(50), 2000u);
        QCOMPARE(spectrum.u64(156), 0x0102030405060708ull);
        QCOMPARE(spectrum.u64(164), 42ull);
        QCOMPARE(spectrum.u32(174 + 4 * 1023), 3069u);
        QCOMPARE(spectrum.count(10), 30u);
        const M30_spectrum_data back = spectrum.body();
        QCOMPARE(back.channelCount(), 2000u);
        QCOMPARE(back.clockTime(), 0x0102030405060708ull);
        QCOMPARE(back.liveTime(), 42ull);
        QCOMPARE(back.count(1023), 3069u);
    }
};

QTEST_GUILESS_MAIN(TestM30Records)
#include "tst_m30_records.moc"
