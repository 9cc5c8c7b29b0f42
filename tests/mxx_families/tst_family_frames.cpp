// Unsolicited frames of the M15, M16, M20, M21, M22 and M28 families: from the link through the device
// object to each protocol's signals (one case per handler kind), and every hooked frame handler fed frames
// that are empty, shorter or longer than what they read (run under the address sanitizer: each frame is
// allocated to its exact size, so any read past it is caught).

#include "capturepeer.h"
#include "eventcatcher.h"

#include "comm.h"
#include "devicelink.h"
#include "m15protocol.h"
#include "m16protocol.h"
#include "m20protocol.h"
#include "m21protocol.h"
#include "m22protocol.h"
#include "m22spectrum.h"
#include "m28protocol.h"
#include "mxx_comm.h"
#include "mxxdevice.h"

#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <functional>

namespace {

using Handler = EventCatcher::Handler;

// An M28 spectrum payload: the fields at their offsets, counts i + 1 from byte 228.
Bytes m28Spectrum(uint32_t channels)
{
    // The payload is always 228 header bytes plus room for 1024 counts, whatever `channels`
    // states. m28Frames reads these offsets back: 652 at byte 4 as FWHM 6.52, 9 at 6 as the
    // sequence number, 1.5 at 12 as dose, 1234/56 at 18/22 as Geiger/neutron totals, 300/290 at
    // 110/114 as clock/live time, and 4321 at 118 as total count.
    Bytes p(228 + 4 * 1024, 0);
    putU32(p, 0, channels);
    putU16(p, 4, 652);
    putU16(p, 6, 9);
    putU32(p, 8, 123456);
    putF32(p, 12, 1.5f);
    putU32(p, 18, 1234);
    putU32(p, 22, 56);
    putF32(p, 26, 2.25f);
    putU32(p, 42, 1);
    putU32(p, 46, 2);
    putU32(p, 110, 300);
    putU32(p, 114, 290);
    putU16(p, 118, 4321);
    // Channel i holds i + 1, so channel 1022 holds 1023.
    for (std::size_t i = 0; i < 1024; ++i)
        putU32(p, 228 + 4 * i, uint32_t(i + 1));
    return p;
}

// A connected device of the family that the peer's answers identify, with the protocol registered.
class FamilyLink
{
public:
    // The callback scripts the peer's answers at construction, before any connection, so they are
    // ready when identification queries arrive.
    explicit FamilyLink(const std::function<void(CapturePeer&)>& identifyAs) { identifyAs(peer); }

    // Succeeds only if the connection identifies, the detected type equals `family` and the
    // protocol registers. Because && short-circuits, a device of the wrong family never registers
    // the protocol.
    bool open(int family, const std::shared_ptr<Protocol>& protocol)
    {
        return connectIdentified(device, QString::fromStdString(peer.connString())) &&
               device.type() == family && device.registerProtocol(protocol);
    }

    // QVERIFY here only returns from send itself. A failed send marks the test failed, but the
    // caller goes on running.
    void send(int id, const Bytes& payload) { QVERIFY(peer.send(CapturePeer::frame(id, payload))); }

    CapturePeer peer;
    MXXDevice device;
};

void serialAnswer(CapturePeer& peer, const char* serial)
{
    // Answers serial request 8007 with the serial's characters and no terminator. The tests pair
    // serials that start with 5, 6, A and B with families 5, 6, 10 and 11.
    peer.reply(8007, Bytes(serial, serial + std::strlen(serial)));
}

} // namespace

class TestFamilyFrames : public QObject
{
    Q_OBJECT
private slots:
    // comm_init must return 0 before any test opens a link.
    void initTestCase() { QCOMPARE(comm_init(), 0); }
    void cleanupTestCase() { comm_shut(); }

    // Identified by its answer 2109 to 1109; the spectrum frame becomes a 256-channel spectrum, totals and
    // button frames become nothing.
    void m15SpectrumFrame()
    {
        FamilyLink link([](CapturePeer& p) { p.silence(8007); });
        auto m15 = std::make_shared<M15Protocol>();
        QVERIFY(link.open(1, m15));
        QSignalSpy spectra(m15.get(), &M15Protocol::spectrumData);
        // The 552 bytes are a 40-byte header plus 256 16-bit counts. The words at 4, 16, 20 and 24
        // come back as sequence number, live time, clock time and total count.
        Bytes p(552, 0);
        putU32(p, 4, 31);
        putU32(p, 16, 900);
        putU32(p, 20, 1000);
        putU32(p, 24, 5555);
        for (std::size_t i = 0; i < 256; ++i)
            putU16(p, 40 + 2 * i, uint16_t(i + 1));
        // The totals (2030) and button (2105) frames go first, so the single spectrum signal the
        // spy counts shows that they emit nothing.
        link.send(2030, Bytes(8, 1));
        link.send(2105, Bytes(8, 1));
        link.send(2020, p);
        QVERIFY(spectra.wait(10000));
        QCOMPARE(spectra.count(), 1);
        const auto s = spectra.at(0).at(0).value<std::shared_ptr<Spectrum>>();
        QCOMPARE(int(s->size()), 256);
        QCOMPARE(s->data().last(), 256);
        QCOMPARE(s->sequenceNumber(), 31u);
        QCOMPARE(s->liveTime(), 900u);
        QCOMPARE(s->clockTime(), 1000u);
        QCOMPARE(s->totalCount(), 5555u);
        QCOMPARE(s->fwhmCs137(), 0.0f);
        QCOMPARE(s->thread(), m15->thread());
    }

    // Identified by its answer 2001 to 1001; spectrum and Geiger/neutron totals.
    void m16SpectrumAndTotals()
    {
        FamilyLink link([](CapturePeer& p) {
            p.silence(8007);
            p.silence(1109);
        });
        auto m16 = std::make_shared<M16Protocol>();
        QVERIFY(link.open(2, m16));
        QSignalSpy spectra(m16.get(), &M16Protocol::spectrumData);
        QSignalSpy totals(m16.get(), &M16Protocol::gmNeutData);
        // A 22-byte header plus 1024 counts of 9. The count field at byte 12 states 1024, and 652
        // at byte 14 comes back as FWHM 6.52.
        Bytes p(22 + 2 * 1024, 0);
        putU16(p, 12, 1024);
        putU16(p, 14, 652);
        for (std::size_t i = 0; i < 1024; ++i)
            putU16(p, 22 + 2 * i, 9);
        link.send(2020, p);
        link.send(2031, {1, 2, 3, 4});
        // The totals frame is sent last. Checking the spectrum count after it arrives relies on
        // frames being handled in the order they were sent.
        QTRY_COMPARE_WITH_TIMEOUT(totals.count(), 1, 10000);
        QCOMPARE(spectra.count(), 1);
        const auto s = spectra.at(0).at(0).value<std::shared_ptr<Spectrum>>();
        QCOMPARE(int(s->size()), 1024);
        // The payload holds 9 for the last channel as well, yet it is expected as 0. The M22 and
        // M28 spectra below show the same pattern.
        QCOMPARE(s->data().at(1022), 9);
        QCOMPARE(s->data().last(), 0);
        QCOMPARE(s->fwhmCs137(), 6.52f);
        const auto t = totals.at(0).at(0).value<std::shared_ptr<M16_gm_neut_total>>();
        QCOMPARE(Bytes(t->data(), t->data() + 4), Bytes({1, 2, 3, 4}));
    }

    // Live measurements of families 5 and 10: 12 and 16 bytes, a short frame zero-filled.
    void liveMeasurementFrames()
    {
        FamilyLink link5([](CapturePeer& p) { serialAnswer(p, "51234567"); });
        auto m20 = std::make_shared<M20Protocol>();
        QVERIFY(link5.open(5, m20));
        QSignalSpy live5(m20.get(), &M20Protocol::spectrumData);
        // A 3-byte payload for a 12-byte record: its three bytes are kept and the other nine are
        // zero-filled.
        link5.send(9302, {1, 2, 3});
        QVERIFY(live5.wait(10000));
        const auto r5 = live5.at(0).at(0).value<std::shared_ptr<M20_live_meas_data>>();
        QCOMPARE(Bytes(r5->data(), r5->data() + 12), Bytes({1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

        FamilyLink link10([](CapturePeer& p) { serialAnswer(p, "A1234567"); });
        auto m21 = std::make_shared<M21Protocol>();
        QVERIFY(link10.open(10, m21));
        QSignalSpy live10(m21.get(), &M21Protocol::spectrumData);
        // 20 bytes are sent for a 16-byte record, so only the first 16 are kept.
        link10.send(9302, pattern(20, 4));
        QVERIFY(live10.wait(10000));
        const auto r10 = live10.at(0).at(0).value<std::shared_ptr<M21_live_meas_data>>();
        const Bytes expected = pattern(20, 4);
        QCOMPARE(Bytes(r10->data(), r10->data() + 16), Bytes(expected.begin(), expected.begin() + 16));
    }

    // An MCA frame of 512 counts of 7: channels 0-510 are 7, 511 is 0; the counters travel with it.
    void m22McaFrame()
    {
        FamilyLink link([](CapturePeer& p) { serialAnswer(p, "61234567"); });
        auto m22 = std::make_shared<M22Protocol>();
        QVERIFY(link.open(6, m22));
        QSignalSpy spectra(m22.get(), &M22Protocol::spectrumData);
        // 1036 bytes are 12 header bytes plus 512 counts. The words at 0, 4 and 8 come back as
        // properties total1, total2 and adc_num, while live and clock times stay 0.
        Bytes p(1036, 0);
        putU32(p, 0, 100);
        putU32(p, 4, 200);
        putU32(p, 8, 1);
        for (std::size_t i = 0; i < 512; ++i)
            putU16(p, 12 + 2 * i, 7);
        link.send(8350, p);
        QVERIFY(spectra.wait(10000));
        const auto s = spectra.at(0).at(0).value<std::shared_ptr<Spectrum>>();
        QCOMPARE(int(s->size()), 512);
        QCOMPARE(s->data().at(510), 7);
        QCOMPARE(s->data().at(511), 0);
        QCOMPARE(s->liveTime(), 0u);
        QCOMPARE(s->clockTime(), 0u);
        QCOMPARE(s->property("total1").toUInt(), 100u);
        QCOMPARE(s->property("total2").toUInt(), 200u);
        QCOMPARE(s->property("adc_num").toUInt(), 1u);
    }

    // Family 11: both spectrum kinds, a record, a value and a message frame.
    void m28Frames()
    {
        FamilyLink link([](CapturePeer& p) { serialAnswer(p, "B1234567"); });
        auto m28 = std::make_shared<M28Protocol>();
        QVERIFY(link.open(11, m28));
        QSignalSpy spectra(m28.get(), &M28Protocol::spectrumData);
        QSignalSpy accumulated(m28.get(), &M28Protocol::accSpectrumData);
        QSignalSpy status(m28.get(), &M28Protocol::statusData);
        QSignalSpy alarms(m28.get(), &M28Protocol::alarmData);
        QSignalSpy messages(m28.get(), &M28Protocol::messageData);
        QSignalSpy calib(m28.get(), &M28Protocol::csCalibData);

        // The 512-channel frame on 10008 arrives as a type-2 accumulated spectrum carrying
        // accTotalCnt from byte 8. The type-1 spectrum reports that field as 0.
        link.send(10002, m28Spectrum(1024));
        link.send(10008, m28Spectrum(512));
        link.send(10007, pattern(356, 2));
        link.send(10011, {3, 0, 0, 0});
        link.send(10014, {7, 0, 0, 0});
        link.send(10015, pattern(12, 5));
        // The calibration frame is sent last, so once its signal arrives, the earlier signals are
        // checked by their counts.
        QTRY_COMPARE_WITH_TIMEOUT(calib.count(), 1, 10000);
        QCOMPARE(spectra.count(), 1);
        QCOMPARE(accumulated.count(), 1);
        QCOMPARE(status.count(), 1);
        // Alarm and message frames emit the value of their first word (3 and 7) as a plain
        // integer.
        QCOMPARE(alarms.at(0).at(0).toInt(), 3);
        QCOMPARE(messages.at(0).at(0).toInt(), 7);

        const auto s = spectra.at(0).at(0).value<std::shared_ptr<Spectrum>>();
        QCOMPARE(s->type(), 1u);
        QCOMPARE(int(s->size()), 1024);
        QCOMPARE(s->data().at(1022), 1023);
        QCOMPARE(s->data().last(), 0);
        QCOMPARE(s->fwhmCs137(), 6.52f);
        QCOMPARE(s->sequenceNumber(), 9u);
        QCOMPARE(s->clockTime(), 300u);
        QCOMPARE(s->liveTime(), 290u);
        QCOMPARE(s->totalCount(), 4321u);
        QCOMPARE(s->dose(), 1.5f);
        QCOMPARE(s->geigerTotal(), 1234);
        QCOMPARE(s->neutronsTotal(), 56);
        QCOMPARE(s->dr_summ(), 2.25f);
        QCOMPARE(s->csCalibStatus(), 1);
        QCOMPARE(s->csCalibResult(), 2);
        QCOMPARE(s->accTotalCnt(), 0u);
        QCOMPARE(s->actSample(), 0);

        const auto a = accumulated.at(0).at(0).value<std::shared_ptr<Spectrum>>();
        QCOMPARE(a->type(), 2u);
        QCOMPARE(int(a->size()), 512);
        QCOMPARE(a->accTotalCnt(), 123456u);

        const Bytes statusBytes = pattern(356, 2);
        const auto st = status.at(0).at(0).value<std::shared_ptr<M28_status>>();
        QVERIFY(std::equal(statusBytes.begin(), statusBytes.end(), st->data()));
    }

    // Every hooked frame id, fed payloads of many sizes straight to its handler.
    void malformedFrames_data()
    {
        // The data table stores handlers as quintptr, and malformedFrames casts them back to
        // Handler.
        QTest::addColumn<quintptr>("handler");
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("recordSize"); // -1 a spectrum, -2 a value list, 0 nothing posted
        QTest::addColumn<int>("room");       // spectra: the most channels the family has

        // `room` defaults to 0 because only spectrum rows use it.
        auto row = [](const char* name, Handler h, int family, int size, int room = 0) {
            QTest::newRow(name) << quintptr(h) << family << size << room;
        };
        row("M15 2020", detail::M15EventSpect, 1, -1, 256);
        row("M15 2030", detail::M15EventTotal, 1, 0);
        row("M15 2105", detail::M15EventButton, 1, 0);
        row("M16 2020", detail::M16EventSpect, 2, -1, 32767);
        row("M16 2031", detail::M16EventGmNeut, 2, 4);
        row("M20 9302", detail::M20EventSpect, 5, 12);
        row("M21 9302", detail::M21EventSpect, 10, 16);
        row("M22 8350", detail::M22EventSpect, 6, -1, 512);
        row("M28 10002", detail::M28SpectrumEvent, 11, -1, 1024);
        row("M28 10008", detail::M28AccSpectrumEvent, 11, -1, 1024);
        row("M28 10003", detail::M28KeyboardEvent, 11, 8);
        row("M28 10004", detail::M28Gamma20HzEvent, 11, -2);
        row("M28 10005", detail::M28TotalEvent, 11, 42);
        row("M28 10006", detail::M28PulseDataEvent, 11, 8220);
        row("M28 10007", detail::M28StatusEvent, 11, 356);
        row("M28 10010", detail::M28LightSensorEvent, 11, -2);
        row("M28 10011", detail::M28AlarmEvent, 11, -2);
        row("M28 10012", detail::M28ProgressIndicationEvent, 11, 20);
        row("M28 10013", detail::M28ConnmanEvent, 11, 638);
        row("M28 10014", detail::M28MessageEvent, 11, -2);
        row("M28 10015", detail::M28CsCalibEvent, 11, 12);
    }

    void malformedFrames()
    {
        QFETCH(quintptr, handler);
        QFETCH(int, family);
        QFETCH(int, recordSize);
        QFETCH(int, room);
        const auto run = reinterpret_cast<Handler>(handler);

        // The sizes sit on either side of the lengths the rows read: 21, 22 and 23 around the M16
        // header, 39 and 41 around the M15 header, 227 and 229 around the M28 header, 551 and 1035
        // one short of the M15 and M22 frames, 4323 one short of a full M28 spectrum, and 8219 and
        // 8221 around the pulse record.
        const std::size_t sizes[] = {0,  1,   3,   4,   13,   21,   22,   23,   39,
                                     41, 227, 229, 551, 1035, 4323, 8219, 8221, 65533};
        for (std::size_t size : sizes) {
            // A spectrum payload that claims the most channels its count field can state.
            Bytes payload = pattern(size, int(size));
            // Four 0x7F bytes read as 0x7F7F7F7F when taken as a 32-bit word. Payloads under 4
            // bytes keep their pattern bytes.
            if (size >= 4)
                std::memset(payload.data(), 0x7F, 4);
            EventCatcher catcher;
            // Each handler gets the fixed id 9999 instead of its own frame id, and must return 0
            // for every size.
            QCOMPARE(catcher.run(run, 9999, payload), 0);

            // Rows with record size 0 must post nothing for any payload size.
            if (recordSize == 0) {
                QCOMPARE(catcher.payloads.size(), 0);
                continue;
            }
            QCOMPARE(catcher.payloads.size(), 1);
            QCOMPARE(catcher.types.at(0), family);
            const QVariant& v = catcher.payloads.at(0);
            if (recordSize == -1) {
                const auto s = v.value<std::shared_ptr<Spectrum>>();
                QVERIFY(s);
                QVERIFY(int(s->size()) <= room);
                // Counts beyond the payload are never read: a stated count is cut to what arrived.
                if (room > 512)
                    QVERIFY(s->size() * 2 <= size);
            } else if (recordSize == -2) {
                // Value-list handlers post two strings, and the second must parse as an unsigned
                // number even for an empty frame.
                const QStringList list = v.toStringList();
                QCOMPARE(list.size(), 2);
                bool ok = false;
                list.at(1).toUInt(&ok);
                QVERIFY(ok);
            } else {
                // Each record copies at most its size of the payload and zero-fills the rest.
                const std::size_t kept = std::min<std::size_t>(size, std::size_t(recordSize));
                // For example, a 3-byte frame on the 12-byte M20 row compares 3 bytes and then
                // checks 9 zeros.
                checkRecord(v, payload, kept, std::size_t(recordSize));
            }
        }
    }

    // A spectrum handler never runs over the room its family has, whatever the frame states.
    void spectrumCountsBounded()
    {
        EventCatcher catcher;
        Bytes p = m28Spectrum(1024);
        // A count of 0x7FFFFFFF plus 4000 trailing 0xFF bytes gives the handler far more data than
        // 1024 channels, yet the spectrum must stop at 1024.
        putU32(p, 0, 0x7FFFFFFF);
        p.resize(p.size() + 4000, 0xFF);
        catcher.run(detail::M28SpectrumEvent, 10002, p);
        QCOMPARE(catcher.payloads.size(), 1);
        QCOMPARE(int(catcher.payloads.at(0).value<std::shared_ptr<Spectrum>>()->size()), 1024);
    }

private:
    static void checkRecord(const QVariant& v, const Bytes& payload, std::size_t kept, std::size_t size)
    {
        // recordBytes returns null for a variant holding none of the listed record types, which
        // fails this check.
        const unsigned char* data = recordBytes(v);
        QVERIFY(data);
        // With kept 0, nothing is compared here, and only the zero-fill loop below does any
        // checking.
        QVERIFY(std::equal(payload.begin(), payload.begin() + long(kept), data));
        for (std::size_t i = kept; i < size; ++i)
            QCOMPARE(data[i], uchar(0));
    }

    static const unsigned char* recordBytes(const QVariant& v)
    {
// Each expansion tries one record type and returns that record's bytes if the variant converts to
// it, so the first matching type in the list wins.
#define TRY_RECORD(Type)                                                                                     \
    if (v.canConvert<std::shared_ptr<Type>>())                                                               \
        return v.value<std::shared_ptr<Type>>()->data();
        TRY_RECORD(M16_gm_neut_total)
        TRY_RECORD(M20_live_meas_data)
        TRY_RECORD(M21_live_meas_data)
        TRY_RECORD(M28_keyboard_data)
        TRY_RECORD(M28_total_data)
        TRY_RECORD(M28_pulse_data)
        TRY_RECORD(M28_status)
        TRY_RECORD(M28_progress_indication)
        TRY_RECORD(M28_connman_data)
        TRY_RECORD(M28_cs_calib_data)
#undef TRY_RECORD
        return nullptr;
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestFamilyFrames)
#include "tst_family_frames.moc"
