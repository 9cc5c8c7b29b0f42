// Unsolicited TQ70 frames: from the link through the device object to the protocol's signals, and every frame
// handler fed frames that are shorter or longer than their records (run under the address sanitizer: the
// frames are allocated to their exact size, so any read past them is caught).

#include "capturepeer.h"
#include "devicelink.h"
#include "eventcatcher.h"

#include "comm.h"
#include "m17protocol.h"
#include "m30protocol.h"
#include "mxx_comm.h"
#include "mxxdevice.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

using Handler = EventCatcher::Handler;

// A kind-3 style spectrum frame payload: kind, then the body with the fields at their offsets.
Bytes spectrumPayload(uint16_t kind, uint32_t channels, std::size_t countsSent = 1024)
{
    // Two bytes of kind, a 124-byte body header, then four bytes per count; with the default 1024
    // counts the payload is 4222 bytes, the full size used in spectrumSizes.
    Bytes p(2 + 124 + 4 * countsSent, 0);
    putU16(p, 0, kind);
    const std::size_t b = 2;
    putU32(p, b + 0, channels);
    // The Cs-137 FWHM is stored times 100, so 652 reads back as 6.52.
    putU16(p, b + 4, 652);
    putU16(p, b + 6, 77);
    putF32(p, b + 12, 1.5f);
    putU32(p, b + 18, 1234);  // Geiger
    putU32(p, b + 22, 56);    // neutrons
    putF32(p, b + 26, 2.25f); // dose-rate sum
    putU32(p, b + 42, 1);     // Cs calibration status
    putU32(p, b + 46, 2);     // Cs calibration result
    putU32(p, b + 50, 5);     // actual sample
    putU32(p, b + 54, 10);    // total sample
    putU32(p, b + 102, 1);    // finished
    putU32(p, b + 106, 300);  // clock time, low half
    putU32(p, b + 110, 9);    // clock time, high half (ignored)
    putU32(p, b + 114, 290);  // live time
    putU16(p, b + 122, 4321); // total count
    // Channel i holds i + 1, so a count read back shows which channel it came from.
    for (std::size_t i = 0; i < countsSent; ++i)
        putU32(p, b + 124 + 4 * i, uint32_t(i + 1));
    return p;
}

// Returns the handler's payload only when it produced exactly one payload of type 12; otherwise it
// returns an empty QVariant, and the callers' checks then fail.
QVariant runHandler(Handler handler, int id, const Bytes& payload)
{
    EventCatcher catcher;
    catcher.run(handler, id, payload);
    if (catcher.payloads.size() != 1 || catcher.types.value(0) != 12)
        return QVariant();
    return catcher.payloads.at(0);
}

// Sizes 0, 1, Size - 1, Size and Size + 100 cover empty, short, exact and long frames; the record
// keeps the first min(size, Size) bytes and zero-fills the rest, so for Size + 100 the extra 100
// bytes are dropped.
template <class Record> void checkRecordHandler(Handler handler, int id)
{
    for (std::size_t size :
         {std::size_t(0), std::size_t(1), Record::Size - 1, Record::Size, Record::Size + 100}) {
        // The pattern's second argument follows the size, so each case has different bytes.
        const Bytes payload = pattern(size, int(size));
        const QVariant v = runHandler(handler, id, payload);
        QVERIFY2(v.canConvert<std::shared_ptr<Record>>(), qPrintable(QString::number(id)));
        const auto record = v.value<std::shared_ptr<Record>>();
        QVERIFY(record);
        const std::size_t kept = std::min(size, Record::Size);
        QVERIFY(std::equal(payload.begin(), payload.begin() + long(kept), record->data()));
        for (std::size_t i = kept; i < Record::Size; ++i)
            QCOMPARE(record->data()[i], uint8_t(0));
    }
}

} // namespace

class TestM30Frames : public QObject
{
    Q_OBJECT
private slots:
    // The comm layer must be started before any test opens a link, and it is shut down once after
    // all of them.
    void initTestCase() { QCOMPARE(comm_init(), 0); }
    void cleanupTestCase() { comm_shut(); }

    // Through the link, the device object and its delivery, in order on the GUI thread.
    void framesBecomeSignals()
    {
        CapturePeer peer;
        MXXDevice device;
        QVERIFY(connectIdentified(device, QString::fromStdString(peer.connString())));
        // 12 is the device type that runHandler also requires of the handlers' output.
        QCOMPARE(device.type(), 12);
        auto system = std::make_shared<M17Protocol>();
        auto tq70 = std::make_shared<M30Protocol>();
        QVERIFY(device.registerProtocol(system));
        QVERIFY(device.registerProtocol(tq70));
        // A second bind adds no second hook.
        tq70->bind(device.connId(), nullptr);

        QStringList log;
        std::shared_ptr<Spectrum> assay;
        std::shared_ptr<M30_assay_results> results;
        // Stays false once any slot has run off the GUI thread, so a single stray delivery fails
        // the check below.
        bool onGuiThread = true;
        auto note = [&](const QString& what) {
            onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
            log << what;
        };
        // The four other spectrum signals all log the same entry, so a kind sent to the wrong
        // signal shows up as an extra log line.
        for (auto signal : {&M30Protocol::spectrumData, &M30Protocol::csStabSpectrumData,
                            &M30Protocol::accumulatedSpectrumData, &M30Protocol::bgCalibSpectrumData})
            connect(tq70.get(), signal, this, [&](std::shared_ptr<Spectrum>) { note("other spectrum"); });
        connect(tq70.get(), &M30Protocol::assaySpectrumData, this, [&](std::shared_ptr<Spectrum> s) {
            assay = s;
            note("assay spectrum");
        });
        connect(tq70.get(), &M30Protocol::alarmData, this,
                [&](int v) { note("alarm " + QString::number(v)); });
        connect(tq70.get(), &M30Protocol::assayResultsData, this, [&](std::shared_ptr<M30_assay_results> r) {
            results = r;
            note("results");
        });

        // The last count is set to 999999, yet channel 1023 is expected to read 0, the same
        // last-channel rule that spectrumSizes checks.
        Bytes spectrum = spectrumPayload(3, 1024);
        putU32(spectrum, 2 + 124 + 4 * 1023, 999999);
        const Bytes resultBytes = pattern(676, 3);
        QVERIFY(peer.send(CapturePeer::frame(10002, spectrum)));
        // A kind-7 frame maps to no spectrum type and emits no signal, so it adds nothing to the
        // log.
        QVERIFY(peer.send(CapturePeer::frame(10002, spectrumPayload(7, 1024))));
        // 0xFFFFFFFF on the alarm frame arrives as alarm -1.
        QVERIFY(peer.send(CapturePeer::frame(10011, {0xFF, 0xFF, 0xFF, 0xFF})));
        QVERIFY(peer.send(CapturePeer::frame(10014, resultBytes)));
        QVERIFY(peer.send(CapturePeer::frame(10011, {3, 0, 0, 0})));

        // Waits up to 10000 ms for the four log entries, because the frames cross from the link's
        // thread to this one.
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), 4, 10000);
        QCOMPARE(log, QStringList({"assay spectrum", "alarm -1", "results", "alarm 3"}));
        QVERIFY(onGuiThread);

        QVERIFY(assay);
        QCOMPARE(assay->type(), 3u);
        QCOMPARE(int(assay->size()), 1024);
        QCOMPARE(assay->channels(), 1024);
        QCOMPARE(assay->data().at(0), 1);
        QCOMPARE(assay->data().at(1022), 1023);
        QCOMPARE(assay->data().at(1023), 0);
        QCOMPARE(assay->fwhmCs137(), 6.52f);
        QCOMPARE(assay->actSample(), 5);
        QCOMPARE(assay->totalSample(), 10);
        QCOMPARE(assay->sequenceNumber(), 77u);
        QCOMPARE(assay->dose(), 1.5f);
        QCOMPARE(assay->geigerTotal(), 1234);
        QCOMPARE(assay->neutronsTotal(), 56);
        QCOMPARE(assay->dr_summ(), 2.25f);
        QCOMPARE(assay->csCalibStatus(), 1);
        QCOMPARE(assay->csCalibResult(), 2);
        QCOMPARE(assay->finished(), 1);
        QCOMPARE(assay->clockTime(), 300u);
        QCOMPARE(assay->liveTime(), 290u);
        QCOMPARE(assay->totalCount(), 4321u);
        // The spectrum object is expected to belong to the GUI thread, where it was delivered.
        QCOMPARE(assay->thread(), qApp->thread());

        QVERIFY(results);
        // All 676 result bytes arrive unchanged.
        QCOMPARE(Bytes(results->data(), results->data() + 676), resultBytes);
    }

    // Frame kinds map to spectrum types 1→1, 2→4, 3→3, 4→2, 5→5, and any other kind to 0.
    void spectrumKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<uint>("type");
        QTest::newRow("1 spectrum") << 1 << 1u;
        QTest::newRow("2 Cs stabilisation") << 2 << 4u;
        QTest::newRow("3 assay") << 3 << 3u;
        QTest::newRow("4 accumulated") << 4 << 2u;
        QTest::newRow("5 background calibration") << 5 << 5u;
        QTest::newRow("7 unknown") << 7 << 0u;
        QTest::newRow("0 unknown") << 0 << 0u;
    }

    // The list of spy counts is ordered so that index type - 1 picks the one signal expected to
    // fire: kind 2 gives type 4, which selects index 3, the Cs stabilisation signal. Type 0
    // expects no signal, yet receiveData still accepts the payload.
    void spectrumKinds()
    {
        QFETCH(int, kind);
        QFETCH(uint, type);
        const QVariant v = runHandler(detail::M30SpectrumEvent, 10002, spectrumPayload(uint16_t(kind), 1024));
        auto spectrum = v.value<std::shared_ptr<Spectrum>>();
        QVERIFY(spectrum);
        QCOMPARE(spectrum->type(), type);

        M30Protocol protocol;
        QSignalSpy plain(&protocol, &M30Protocol::spectrumData);
        QSignalSpy assay(&protocol, &M30Protocol::assaySpectrumData);
        QSignalSpy stab(&protocol, &M30Protocol::csStabSpectrumData);
        QSignalSpy accumulated(&protocol, &M30Protocol::accumulatedSpectrumData);
        QSignalSpy background(&protocol, &M30Protocol::bgCalibSpectrumData);
        QVariant payload = v;
        QVERIFY(protocol.receiveData(payload));
        const QList<int> counts = {int(plain.count()), int(accumulated.count()), int(assay.count()),
                                   int(stab.count()), int(background.count())};
        QList<int> expected = {0, 0, 0, 0, 0};
        if (type >= 1 && type <= 5)
            expected[int(type) - 1] = 1;
        QCOMPARE(counts, expected);
    }

    // The channel count is clamped to 1024 and to what the frame carries.
    void spectrumSizes_data()
    {
        QTest::addColumn<int>("payloadSize");
        QTest::addColumn<uint>("stated");
        QTest::addColumn<int>("channels");
        // Worked sizes: 166 = 126 + 40 carries ten counts; 129 carries three bytes of a count and
        // gives none; with 5000 bytes the frame holds (5000 - 126) / 4 = 1218 counts, so a stated
        // 0xFFFFFFFF is cut to 1024.
        QTest::newRow("empty frame") << 0 << 1024u << 0;
        QTest::newRow("kind only") << 2 << 1024u << 0;
        QTest::newRow("half a kind") << 1 << 1024u << 0;
        QTest::newRow("header cut") << 60 << 1024u << 0;
        QTest::newRow("no counts") << 126 << 1024u << 0;
        QTest::newRow("part of a count") << 129 << 1024u << 0;
        QTest::newRow("ten counts") << 166 << 1024u << 10;
        QTest::newRow("N zero") << 4222 << 0u << 0;
        QTest::newRow("N 256") << 4222 << 256u << 256;
        QTest::newRow("N above 1024") << 4222 << 5000u << 1024;
        QTest::newRow("N huge, frame longer") << 5000 << 0xFFFFFFFFu << 1024;
    }

    void spectrumSizes()
    {
        QFETCH(int, payloadSize);
        QFETCH(uint, stated);
        QFETCH(int, channels);
        Bytes payload = spectrumPayload(3, stated);
        // The resize shortens the frame, or for the 5000-byte case pads it with 0x5A bytes.
        payload.resize(std::size_t(payloadSize), 0x5A);
        const QVariant v = runHandler(detail::M30SpectrumEvent, 10002, payload);
        auto spectrum = v.value<std::shared_ptr<Spectrum>>();
        QVERIFY(spectrum);
        QCOMPARE(int(spectrum->size()), channels);
        // Channel i reads i + 1 except the last, which reads 0; for ten counts, channel 8 reads 9
        // and channel 9 reads 0.
        if (channels > 1) {
            QCOMPARE(spectrum->data().at(0), 1);
            QCOMPARE(spectrum->data().at(channels - 2), channels - 1);
            QCOMPARE(spectrum->data().at(channels - 1), 0);
        }
    }

    // Each handler is fed under its own frame number.
    void recordHandlers()
    {
        checkRecordHandler<M30_keyboard_data>(detail::M30KeyboardEvent, 10003);
        checkRecordHandler<M30_total_data>(detail::M30TotalEvent, 10005);
        checkRecordHandler<M30_pulse_data>(detail::M30PulseDataEvent, 10006);
        checkRecordHandler<M30_status>(detail::M30StatusEvent, 10007);
        checkRecordHandler<M30_progress_indication>(detail::M30ProgressIndicationEvent, 10012);
        checkRecordHandler<M30_connman_data>(detail::M30ConnmanEvent, 10013);
        checkRecordHandler<M30_assay_results>(detail::M30AssayResultsEvent, 10014);
        checkRecordHandler<M30_message_event>(detail::M30MessageEvent, 10016);
    }

    void valueHandlers_data()
    {
        QTest::addColumn<void*>("handler");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("value");
        // The handlers are stored as void* in the data rows and cast back to Handler in
        // valueHandlers.
        const auto h = [](Handler f) { return reinterpret_cast<void*>(f); };
        // Values are read little-endian and unsigned, so four 0xFF bytes give 4294967295.
        QTest::newRow("alarm") << h(detail::M30AlarmEvent) << "alarms" << QByteArray("\x03\0\0\0", 4) << "3";
        QTest::newRow("alarm all ones")
            << h(detail::M30AlarmEvent) << "alarms" << QByteArray(4, '\xFF') << "4294967295";
        // 10 27 reads as 0x2710 = 10000, and the two bytes after the value are ignored.
        QTest::newRow("20 Hz, longer") << h(detail::M30Gamma20HzEvent) << "gamma_20hz"
                                       << QByteArray("\x10\x27\0\0\x99\x99", 6) << "10000";
        // Two bytes 01 02 read as 0x0201 = 513, and an empty frame reads 0.
        QTest::newRow("light, two bytes")
            << h(detail::M30LightSensorEvent) << "light_sensor" << QByteArray("\x01\x02", 2) << "513";
        QTest::newRow("Cs stab, empty")
            << h(detail::M30CsStabResultsEvent) << "cs_stab_results" << QByteArray() << "0";
    }

    void valueHandlers()
    {
        QFETCH(void*, handler);
        QFETCH(QString, name);
        QFETCH(QByteArray, payload);
        QFETCH(QString, value);
        // Every handler gets frame number 10011, so the name in the list comes from the handler
        // and not from the number.
        const QVariant v = runHandler(reinterpret_cast<Handler>(handler), 10011, bytesOf(payload));
        QCOMPARE(v.userType(), int(QMetaType::QStringList));
        QCOMPARE(v.toStringList(), QStringList({name, value}));
    }

    // Names match without regard to case; "4294967295" wraps to -1 and a value that is not a
    // number gives 0, while a list with no value or an unknown name emits nothing.
    void valueLists_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<int>("value");
        QTest::newRow("alarm -1") << QStringList({"alarms", "4294967295"}) << "alarm" << -1;
        QTest::newRow("upper case") << QStringList({"ALARMS", "3"}) << "alarm" << 3;
        QTest::newRow("20 Hz") << QStringList({"gamma_20hz", "17"}) << "20hz" << 17;
        QTest::newRow("light") << QStringList({"Light_Sensor", "5"}) << "light" << 5;
        QTest::newRow("Cs stab") << QStringList({"cs_stab_results", "x"}) << "cs" << 0;
        QTest::newRow("no value") << QStringList({"alarms"}) << "" << 0;
        QTest::newRow("unknown") << QStringList({"other", "1"}) << "" << 0;
    }

    void valueLists()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, signal);
        QFETCH(int, value);
        M30Protocol protocol;
        QStringList seen;
        QList<int> values;
        connect(&protocol, &M30Protocol::alarmData, this, [&](int v) {
            seen << "alarm";
            values << v;
        });
        connect(&protocol, &M30Protocol::total20HzData, this, [&](int v) {
            seen << "20hz";
            values << v;
        });
        connect(&protocol, &M30Protocol::lightSensorMonoData, this, [&](int v) {
            seen << "light";
            values << v;
        });
        connect(&protocol, &M30Protocol::csStabResultsData, this, [&](int v) {
            seen << "cs";
            values << v;
        });
        QVariant payload = QVariant::fromValue(list);
        // A string list is accepted even when it emits no signal.
        QVERIFY(protocol.receiveData(payload));
        QCOMPARE(seen, signal.isEmpty() ? QStringList() : QStringList({signal}));
        if (!signal.isEmpty())
            QCOMPARE(values.at(0), value);
    }

    // The lookups run after an M30Protocol has been constructed, and the name
    // "shared_ptr<M30_status>" must resolve to the same meta type as the C++ type.
    void recordTypesAreRegistered()
    {
        M30Protocol protocol;
        for (const char* name :
             {"shared_ptr<M30_spectrum_data>", "shared_ptr<M30_keyboard_data>", "shared_ptr<M30_pulse_data>",
              "shared_ptr<M30_status>", "shared_ptr<M30_progress_indication>", "shared_ptr<M30_connman_data>",
              "shared_ptr<M30_assay_results>", "shared_ptr<M30_message_event>"})
            QVERIFY2(QMetaType::fromName(name).isValid(), name);
        QCOMPARE(QMetaType::fromName("shared_ptr<M30_status>"),
                 QMetaType::fromType<std::shared_ptr<M30_status>>());
    }

    // A plain number and a byte array are refused, while a shared_ptr to an M30_total_data record
    // is accepted and emits totalData once.
    void foreignPayloadsAreNotTaken()
    {
        M30Protocol protocol;
        QVariant number(5);
        QVERIFY(!protocol.receiveData(number));
        QVariant bytes(QByteArray("x"));
        QVERIFY(!protocol.receiveData(bytes));
        QVariant total = QVariant::fromValue(std::make_shared<M30_total_data>());
        QSignalSpy totals(&protocol, &M30Protocol::totalData);
        QVERIFY(protocol.receiveData(total));
        QCOMPARE(totals.count(), 1);
    }

private:
    // Copies the bytes of a QByteArray into the Bytes type the handlers take.
    static Bytes bytesOf(const QByteArray& a) { return Bytes(a.begin(), a.end()); }
};

// QTEST_MAIN creates the application object whose thread qApp->thread() reports in
// framesBecomeSignals.
QTEST_MAIN(TestM30Frames)
#include "tst_m30_frames.moc"
