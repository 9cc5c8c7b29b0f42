// The protocol objects of the file-transfer family and the families built on it (M26, the M48 bus converter),
// M24, M32 and the text channel, on a device object connected to the simulated probe's engine: unsolicited
// frames turned into signals, malformed frames of every hooked id, the M26 worker reacting to the device's
// status notices, and the requests that run through the family lock.

#include "m23devicefiles.h"

#include "comm.h"
#include "devicelink.h"
#include "devicesignalrelay.h"
#include "m24protocol.h"
#include "m26asynchandler.h"
#include "m26protocol.h"
#include "m26spectrum.h"
#include "m32protocol.h"
#include "m48protocol.h"
#include "mchprotocol.h"
#include "mxxdevice.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

using tq70sim::CommandRule;
using tq70sim::SimEngine;
using tq70sim::SimFrame;

namespace {

constexpr int WaitMs = 10000;

// Takes every payload the device delivers.
class Recorder : public Protocol
{
    Q_OBJECT
public:
    int type() const override { return 0; }
    bool receiveData(QVariant& data) override
    {
        payloads.append(data);
        return false;
    }
    QList<QVariant> payloads;
};

Bytes u16s(std::initializer_list<uint16_t> values)
{
    Bytes b;
    for (uint16_t v : values) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    return b;
}

// A spectrum file: total, pile-up, live, clock, sequence, 4 unread, u16 channels, u16 bytes per channel,
// u16 FWHM, 2 unread, then the counts (count i = i + seed, in the given width).
Bytes spectrumFile(uint16_t channels, uint16_t bytesPerChannel, uint32_t seed)
{
    Bytes file = le32(70000 + seed) + le32(17 + seed) + le32(950) + le32(1000) + le32(8 + seed) + zeros(4) +
                 u16s({channels, bytesPerChannel, 45}) + zeros(2);
    for (uint32_t i = 0; i < channels; ++i)
        file = file + (bytesPerChannel == 2 ? u16s({uint16_t(i + seed)}) : le32(i + seed));
    return file;
}

// A status file with the three counters at bytes 0, 20 and 24.
Bytes statusFile(uint32_t changes, uint32_t spectra, uint32_t logRecords)
{
    return le32(changes) + pattern(16, 3) + le32(spectra) + le32(logRecords) + pattern(60, 4);
}

SimFrame notice(uint32_t word1)
{
    return SimFrame{9405, 0, 0, le32(0x55) + le32(word1)};
}

std::vector<std::string> openedFiles(const SimEngine& sim)
{
    std::vector<std::string> names;
    for (const auto& e : sim.log().entriesFor(8402)) {
        if (e.payload.size() < 25 || e.payload[0] != 3)
            continue;
        std::string name;
        for (std::size_t i = 4; i < 25 && e.payload[i]; ++i)
            name.push_back(char(e.payload[i]));
        if (name == "log/stab/rec")
            name += "#" + std::to_string(e.payload[32] | e.payload[33] << 8);
        names.push_back(name);
    }
    return names;
}

} // namespace

namespace QTest {
template <> char* toString(const std::vector<std::string>& names)
{
    QByteArray text;
    for (const std::string& name : names)
        text += QByteArray::fromStdString(name) + ' ';
    return qstrdup(text.constData());
}
} // namespace QTest

class TestM23FamilyProtocols : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SimEngine> m_sim;
    std::unique_ptr<DeviceFiles> m_files;
    std::unique_ptr<MXXDevice> m_device;

    // A device of family 9 (its serial begins with '8').
    void connectDevice()
    {
        tq70sim::EngineConfig config;
        config.serial = "80000001";
        m_sim = std::make_unique<SimEngine>(config);
        std::string error;
        QVERIFY2(m_sim->start(&error), error.c_str());
        m_files = std::make_unique<DeviceFiles>(*m_sim);
        m_device = std::make_unique<MXXDevice>();
        QVERIFY(connectIdentified(*m_device, QStringLiteral("NETW/127.0.0.1/%1/2000").arg(m_sim->port()),
                                  WaitMs));
        QCOMPARE(m_device->type(), 9);
    }

    template <class P> std::shared_ptr<P> attach()
    {
        auto protocol = std::make_shared<P>();
        if (!m_device->registerProtocol(protocol))
            return nullptr;
        return protocol;
    }

    void send(uint16_t id, const Bytes& payload) { m_sim->sendFrame(SimFrame{id, 0, 0, payload}); }

private slots:
    void initTestCase() { QCOMPARE(comm_init(), 0); }
    void cleanupTestCase() { comm_shut(); }

    void init() { connectDevice(); }

    void cleanup()
    {
        m_device.reset();
        m_files.reset();
        m_sim.reset();
    }

    // One frame of each handler kind: a record by value, a record by shared pointer, a text message.
    void framesBecomeSignals()
    {
        auto converter = attach<M48Protocol>();
        auto mca = attach<M24Protocol>();
        auto channel = attach<MCHProtocol>();
        QVERIFY(converter && mca && channel);
        QSignalSpy probe(converter.get(), &M48Protocol::probeConnectionChanged);
        QSignalSpy spectrum(mca.get(), &M24Protocol::spectrumData);
        QSignalSpy message(channel.get(), &MCHProtocol::message);

        m_sim->sendFrame(notice(1));
        m_sim->sendFrame(notice(7));
        m_sim->sendFrame(notice(0));
        QTRY_COMPARE_WITH_TIMEOUT(probe.count(), 2, WaitMs);
        QCOMPARE(probe.at(0).at(0).toBool(), true);
        QCOMPARE(probe.at(1).at(0).toBool(), false);
        QCOMPARE(converter->probeConnected(), false);

        Bytes mcaPayload = le32(123456) + le32(950) + le32(1000);
        for (uint16_t i = 0; i < 512; ++i)
            mcaPayload = mcaPayload + u16s({uint16_t(3 * i)});
        send(8601, mcaPayload);
        QVERIFY(spectrum.wait(WaitMs));
        const auto record = spectrum.at(0).at(0).value<std::shared_ptr<M24_mca_spect>>();
        QVERIFY(record);
        QCOMPARE(record->totalCount(), 123456u);
        QCOMPARE(record->liveTime(), 950u);
        QCOMPARE(record->clockTime(), 1000u);
        QCOMPARE(record->count(0), quint16(0));
        QCOMPARE(record->count(511), quint16(1533));

        send(48878, le32(6) + textField("h\xC3\xA9llo", 6));
        QVERIFY(message.wait(WaitMs));
        QCOMPARE(message.at(0).at(0).toString(), QString::fromUtf8("h\xC3\xA9llo"));
        QCOMPARE(probe.count(), 2);
        QCOMPARE(spectrum.count(), 1); // the other families' payloads are not taken for spectra
        QCOMPARE(message.count(), 1);
    }

    // Every hooked frame id with payloads shorter than, equal to and longer than its record, and empty: each
    // yields one bounded record, zero-filled where the frame is short.
    void malformedFramesOfEveryHookedId()
    {
        QVERIFY(attach<M48Protocol>() && attach<M24Protocol>() && attach<MCHProtocol>());
        auto recorder = attach<Recorder>();
        QVERIFY(recorder);
        // 65523: the largest payload the link's receive buffer takes.
        const std::size_t sizes[] = {0, 1, 3, 4, 5, 7, 8, 9, 1035, 1036, 1037, 4095, 4096, 4097, 5000, 65523};
        int expected = 0;
        for (std::size_t size : sizes) {
            const Bytes body = pattern(size, int(size));
            Bytes text = body;
            if (size >= 4)
                text = le32(5000) + slice(body, 4, size - 4);
            send(9405, body);
            send(8601, body);
            send(48878, text);
            expected += 3;
            QTRY_COMPARE_WITH_TIMEOUT(recorder->payloads.size(), expected, WaitMs);
            const QVariant info = recorder->payloads.at(expected - 3);
            const QVariant mca = recorder->payloads.at(expected - 2);
            const QVariant message = recorder->payloads.at(expected - 1);

            Bytes infoBytes = body;
            infoBytes.resize(8, 0);
            QVERIFY(info.canConvert<M23_status_info>());
            QCOMPARE(info.value<M23_status_info>().word0,
                     uint32_t(infoBytes[0] | infoBytes[1] << 8 | infoBytes[2] << 16 |
                              uint32_t(infoBytes[3]) << 24));
            QCOMPARE(info.value<M23_status_info>().word1,
                     uint32_t(infoBytes[4] | infoBytes[5] << 8 | infoBytes[6] << 16 |
                              uint32_t(infoBytes[7]) << 24));

            const auto spect = mca.value<std::shared_ptr<M24_mca_spect>>();
            QVERIFY(spect);
            Bytes spectBytes = body;
            spectBytes.resize(1036, 0);
            QCOMPARE(Bytes(spect->data(), spect->data() + 1036), spectBytes);

            QVERIFY(message.canConvert<MCH_message>());
            const MCH_message m = message.value<MCH_message>();
            const std::size_t length = size >= 4 ? std::min<std::size_t>(size - 4, 4092) : 0;
            QCOMPARE(std::size_t(m.length), length);
            QCOMPARE(Bytes(m.text, m.text + length),
                     slice(text, std::min<std::size_t>(4, text.size()), length));
        }
    }

    // The worker reads at the device's notices: status, then by the counters that grew the spectra and the
    // new log record; receivers get the results on the protocol's thread.
    void m26WorkerFollowsTheDevice()
    {
        m_files->setFile("run/status", statusFile(1, 1, 1));
        m_files->setFile("run/spec/sec512", spectrumFile(512, 2, 1));
        m_files->setFile("run/spec/sec1024", spectrumFile(1024, 2, 2));
        m_files->setFile("run/spec/stab512", spectrumFile(512, 4, 3));
        m_files->setFile("log/stab/info", le32(9) + le32(100) + le32(0) + le32(1));
        const Bytes record = pattern(2136, 21);
        m_files->setLogRecord(2, record);

        auto m26 = attach<M26Protocol>();
        QVERIFY(m26);
        QCOMPARE(openedFiles(*m_sim), std::vector<std::string>({"run/status"})); // the baseline
        QSignalSpy lin(m26.get(), &M26Protocol::spectrumSecLin);
        QSignalSpy raw(m26.get(), &M26Protocol::spectrumSecRaw);
        QSignalSpy stab(m26.get(), &M26Protocol::spectrumStab);
        QSignalSpy status(m26.get(), &M26Protocol::statusChanged);
        QSignalSpy added(m26.get(), &M26Protocol::stabEntryAdded);
        QList<QThread*> threads;
        connect(m26.get(), &M26Protocol::statusChanged, this,
                [&threads] { threads << QThread::currentThread(); });

        // A notice other than 88 changes nothing.
        m_sim->sendFrame(notice(5));
        // Every counter grew: spectra, log record (22 modulo 10 = 2), then the status change.
        m_files->setFile("run/status", statusFile(2, 2, 23));
        m_sim->log().clear();
        m_sim->sendFrame(notice(88));
        QVERIFY(status.wait(WaitMs));
        QCOMPARE(openedFiles(*m_sim),
                 std::vector<std::string>({"run/status", "run/spec/sec512", "run/spec/sec1024",
                                           "run/spec/stab512", "log/stab/info", "log/stab/rec#2"}));
        QCOMPARE(lin.count(), 1);
        QCOMPARE(raw.count(), 1);
        QCOMPARE(stab.count(), 1);
        QCOMPARE(added.count(), 1);
        QCOMPARE(threads, QList<QThread*>({QThread::currentThread()}));
        const M26_status changed = status.at(0).at(0).value<M26_status>();
        QCOMPARE(Bytes(changed.data(), changed.data() + 88), statusFile(2, 2, 23));
        const M26_stab_log_entry entry = added.at(0).at(0).value<M26_stab_log_entry>();
        QCOMPARE(Bytes(entry.data(), entry.data() + 2136), record);
        QCOMPARE(entry.u32(2136), 0u);

        const auto sec512 = lin.at(0).at(0).value<std::shared_ptr<Spectrum>>();
        const auto sec1024 = raw.at(0).at(0).value<std::shared_ptr<Spectrum>>();
        const auto stab512 = stab.at(0).at(0).value<std::shared_ptr<Spectrum>>();
        QVERIFY(sec512 && sec1024 && stab512);
        QCOMPARE(sec512->size(), size_t(512));
        QCOMPARE(sec512->data().at(511), 512);
        QCOMPARE(sec512->totalCount(), 70001u);
        QCOMPARE(sec512->liveTime(), 950u);
        QCOMPARE(sec512->clockTime(), 1000u);
        QCOMPARE(sec512->sequenceNumber(), 9u);
        QCOMPARE(sec512->fwhmCs137(), 45.0f);
        QCOMPARE(sec512->property("pileup").toUInt(), 18u);
        QCOMPARE(sec512->property("type").toString(), QStringLiteral("Second"));
        QCOMPARE(sec512->thread(), QThread::currentThread());
        QCOMPARE(sec1024->size(), size_t(1024));
        QCOMPARE(sec1024->data().at(1023), 1025);
        QCOMPARE(stab512->data().at(100), 103);
        QCOMPARE(stab512->property("type").toString(), QStringLiteral("Stabilization"));

        // Same status again: all counters equal the new baseline, nothing is read beyond the status.
        m_sim->log().clear();
        m_sim->sendFrame(notice(88));
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->log().count(8404) >= 1, WaitMs);
        // The spectrum counter grows alone: spectra again, and again at the next notice (the baseline stays).
        m_files->setFile("run/status", statusFile(2, 3, 23));
        m_sim->sendFrame(notice(88));
        QTRY_COMPARE_WITH_TIMEOUT(stab.count(), 2, WaitMs);
        m_sim->sendFrame(notice(88));
        QTRY_COMPARE_WITH_TIMEOUT(stab.count(), 3, WaitMs);
        QCOMPARE(lin.count(), 3);
        QCOMPARE(raw.count(), 3);
        QCOMPARE(status.count(), 1);
        QCOMPARE(added.count(), 1);
        QCOMPARE(openedFiles(*m_sim),
                 std::vector<std::string>({"run/status", "run/status", "run/spec/sec512", "run/spec/sec1024",
                                           "run/spec/stab512", "run/status", "run/spec/sec512",
                                           "run/spec/sec1024", "run/spec/stab512"}));
    }

    // Reads that fail in the reaction to a status notice emit nothing: no spectrum of an unreadable file, no
    // record 0 when the log information cannot be read, nothing at all when the status cannot be read.
    void m26WorkerEmitsNothingForFailedNoticeReads()
    {
        m_files->setFile("run/status", statusFile(1, 1, 1));
        m_files->setFile("run/spec/sec512", spectrumFile(512, 2, 1));
        m_files->setFile("run/spec/sec1024", spectrumFile(1024, 2, 2));
        m_files->setFile("run/spec/stab512", spectrumFile(512, 4, 3));
        m_files->setFile("log/stab/info", le32(9) + le32(100) + le32(0) + le32(1));
        m_files->setLogRecord(0, pattern(2136, 30));
        auto m26 = attach<M26Protocol>();
        QVERIFY(m26);
        QSignalSpy lin(m26.get(), &M26Protocol::spectrumSecLin);
        QSignalSpy raw(m26.get(), &M26Protocol::spectrumSecRaw);
        QSignalSpy status(m26.get(), &M26Protocol::statusChanged);
        QSignalSpy added(m26.get(), &M26Protocol::stabEntryAdded);

        m_files->setUnreadable("run/spec/sec1024", true);
        m_files->setUnreadable("log/stab/info", true);
        m_files->setFile("run/status", statusFile(2, 2, 2));
        m_sim->log().clear();
        m_sim->sendFrame(notice(88));
        QVERIFY(status.wait(WaitMs));
        QCOMPARE(lin.count(), 1);
        QCOMPARE(raw.count(), 0);
        QCOMPARE(added.count(), 0);
        const auto opened = openedFiles(*m_sim);
        QVERIFY(std::find(opened.begin(), opened.end(), "log/stab/rec#0") == opened.end());

        // An unreadable status ends the reaction before anything else: the explicit read queued behind it is
        // the next thing the worker opens.
        QSignalSpy entry(m26.get(), &M26Protocol::stabLogEntry);
        m_files->setUnreadable("log/stab/info", false);
        m_files->setUnreadable("run/status", true);
        m_sim->log().clear();
        m_sim->sendFrame(notice(88));
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->log().count(8404) >= 1, WaitMs);
        QVERIFY(m26->stabLogRead(1, 0));
        QVERIFY(entry.wait(WaitMs));
        QCOMPARE(openedFiles(*m_sim),
                 std::vector<std::string>({"run/status", "log/stab/info", "log/stab/rec#0"}));
        QCOMPARE(status.count(), 1);
    }

    // An explicit log read is answered unless the log reports a non-zero status: with the record, or, when the
    // log information or the record cannot be read, with a record zeroed after its first word, which keeps what
    // the failed read left there.
    void m26ExplicitLogReadIsAlwaysAnswered()
    {
        m_files->setFile("run/status", statusFile(1, 1, 1));
        m_files->setFile("log/stab/info", le32(9) + le32(100) + le32(0) + le32(1));
        const Bytes record = pattern(2136, 31);
        m_files->setLogRecord(5, record);
        auto m26 = attach<M26Protocol>();
        QVERIFY(m26);
        QSignalSpy entry(m26.get(), &M26Protocol::stabLogEntry);
        QSignalSpy status(m26.get(), &M26Protocol::statusChanged);
        // The record of the next answer; empty when none comes.
        const auto nextEntry = [&] {
            const int before = entry.count();
            if (!QTest::qWaitFor([&] { return entry.count() > before; }, WaitMs))
                return Bytes();
            const auto read = entry.last().at(0).value<M26_stab_log_entry>();
            return Bytes(read.data(), read.data() + read.size());
        };
        const Bytes zeros(M26_STAB_LOG_ENTRY_SIZE, 0);

        QVERIFY(m26->stabLogRead(1, 5));
        QCOMPARE(nextEntry(), record + Bytes(zeros.size() - record.size(), 0));

        m_files->setUnreadable("log/stab/info", true);
        m_sim->log().clear();
        QVERIFY(m26->stabLogRead(1, 5));
        QCOMPARE(nextEntry(), zeros);
        QCOMPARE(openedFiles(*m_sim), std::vector<std::string>({"log/stab/info"}));
        m_files->setUnreadable("log/stab/info", false);

        m_files->breakReadsAt("log/stab/rec#5", 4);
        QVERIFY(m26->stabLogRead(1, 5));
        QCOMPARE(nextEntry(), slice(record, 0, 4) + Bytes(zeros.size() - 4, 0));

        // A non-zero status: nothing, not even the zeroed record. The worker's next answer, a status change,
        // comes after anything this read would have emitted.
        m_files->setFile("log/stab/info", le32(9) + le32(100) + le32(3) + le32(1));
        const int entries = entry.count();
        QVERIFY(m26->stabLogRead(1, 5));
        m_files->setFile("run/status", statusFile(2, 1, 1));
        m_sim->sendFrame(notice(88));
        QVERIFY(status.wait(WaitMs));
        QCOMPARE(entry.count(), entries);
    }

    // A notice of 0 closes the link; the device's reset unbinds the protocol on its own thread.
    void m26NoticeZeroClosesTheLink()
    {
        m_files->setFile("run/status", statusFile(1, 1, 1));
        auto m26 = attach<M26Protocol>();
        QVERIFY(m26);
        QVERIFY(m26->stabLogRead(0, 0));
        DeviceSignalRelay relay(m_device.get());
        QSignalSpy disconnected(&relay, &DeviceSignalRelay::disconnected);
        m_sim->sendFrame(notice(0));
        QVERIFY(disconnected.wait(WaitMs));
        QVERIFY(!m26->isBound());
        QVERIFY(!m26->stabLogRead(1, 1));
        M26_status status;
        QVERIFY(!m26->getStatus(status));
    }

    // The link goes while the worker waits for the device: the reset runs on the device's thread, the worker
    // ends with its thread, and the protocol forgets it.
    void m26LinkLossWhileTheWorkerReads()
    {
        m_files->setFile("run/status", statusFile(1, 1, 1));
        auto m26 = attach<M26Protocol>();
        QVERIFY(m26);
        m_sim->setRule(8404, CommandRule::silence());
        m_sim->log().clear();
        m_sim->sendFrame(notice(88));
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->log().count(8404) >= 1, WaitMs);
        DeviceSignalRelay relay(m_device.get());
        QSignalSpy disconnected(&relay, &DeviceSignalRelay::disconnected);
        m_sim->closeLinks();
        QVERIFY(disconnected.wait(WaitMs));
        QVERIFY(!m26->isBound());
        QVERIFY(!m26->stabLogRead(1, 1));
    }

    // Destroying the device ends the worker; the protocol no longer reports one.
    void m26WorkerEndsWithTheDevice()
    {
        m_files->setFile("run/status", statusFile(1, 1, 1));
        auto m26 = attach<M26Protocol>();
        QVERIFY(m26);
        QVERIFY(m26->stabLogRead(0, 0));
        m_device.reset();
        QVERIFY(!m26->stabLogRead(0, 0));
    }

    // Requests through the family lock and the records they fill.
    void m26Requests()
    {
        m_files->setFile("run/status", statusFile(1, 1, 1));
        auto m26 = attach<M26Protocol>();
        QVERIFY(m26);
        m_files->setFile("log/stab/info", le32(9) + le32(100) + le32(3) + le32(1));
        uint st = 0, records = 0, base = 0, first = 0;
        QVERIFY(m26->stabLogInfo(st, records, base, first));
        QCOMPARE(QList<uint>({st, records, base, first}), QList<uint>({3, 9, 100, 1}));

        M26_params params;
        params.assign(pattern(192, 40).data(), 192);
        QVERIFY(m26->setParams(params));
        QCOMPARE(m_files->file("etc/params"), pattern(192, 40));
        M26_params back;
        QVERIFY(m26->getParams(back));
        QCOMPARE(Bytes(back.data(), back.data() + 192), pattern(192, 40));

        QVERIFY(m26->setStab(M26Protocol::StabOn));
        M26Protocol::StabState state = M26Protocol::StabOff;
        QVERIFY(m26->getStab(state));
        QCOMPARE(state, M26Protocol::StabOn);

        // A parameter block the device's buffer cannot hold is refused and nothing is committed.
        m_files->setLimits({4096, 4096, 100, 0, 0});
        QVERIFY(!m26->setParams(params));
        QCOMPARE(m_files->file("etc/params"), pattern(192, 40));

        unsigned short hv = 1000;
        short offset = 0, gain = 8192;
        int changed = 0;
        QVERIFY(m26->energyCalib(660, 60, 550, 50, 8, hv, offset, gain, changed));
        QCOMPARE(hv, (unsigned short)1023);
        QVERIFY(!m26->energyCalib(1, 2, 3, 3, 8, hv, offset, gain, changed));

        QCOMPARE(M26Protocol::getFilePath(M26Protocol::DeviceFilePaths(6)),
                 QStringLiteral("run/spec/sec1024"));
        QCOMPARE(M26Protocol::getFilePath(M26Protocol::Status), QStringLiteral("run/status"));
        QCOMPARE(M26Protocol::getFilePath(M26Protocol::DeviceFilePaths(0)), QString());

        // The signed byte sum of the whole entry, its first u32 included, against that u32: true when they differ.
        M26_stab_log_entry entry;
        QVERIFY(!M26Protocol::isLogEntryValid(entry));
        entry.data()[0] = 5;
        QVERIFY(!M26Protocol::isLogEntryValid(entry));
        entry.data()[4183] = 0xFF;
        QVERIFY(M26Protocol::isLogEntryValid(entry));
        entry.data()[100] = 1;
        QVERIFY(!M26Protocol::isLogEntryValid(entry));
    }

    void m26SpectrumSums()
    {
        const QVector<int> counts(4, 1);
        M26Spectrum second(counts, 1, 2, 3, 4, 5, 10, QStringLiteral("Second"));
        M26Spectrum stabilization(counts, 1, 2, 3, 4, 5, 7, QStringLiteral("Stabilization"));
        Spectrum plain(counts, 1, 2, 3, 4, 5);

        second += plain;
        QCOMPARE(second.pileup(), 10u);
        QCOMPARE(second.type(), QStringLiteral("Second"));
        second += stabilization;
        QCOMPARE(second.pileup(), 17u);
        QCOMPARE(second.type(), QStringLiteral("Stabilization"));
        QCOMPARE(second.data(), QVector<int>(4, 3));
        M26Spectrum stabilizationSum(counts, 1, 2, 3, 4, 5, 1, QStringLiteral("Stabilization"));
        stabilizationSum += M26Spectrum(counts, 1, 2, 3, 4, 5, 1, QStringLiteral("Second"));
        QCOMPARE(stabilizationSum.type(), QStringLiteral("Stabilization"));
    }

    void m24AndM32AndTextChannelRequests()
    {
        auto mca = attach<M24Protocol>();
        auto m32 = attach<M32Protocol>();
        auto channel = attach<MCHProtocol>();
        QVERIFY(mca && m32 && channel);

        CommandRule size = CommandRule::custom({});
        size.word = 1030;
        m_sim->setRule(8402, size);
        m_files->setFile("", pattern(1030, 50));
        M24_mca_params mcaParams;
        QVERIFY(mca->getMCAParams(mcaParams));
        QCOMPARE(Bytes(mcaParams.data(), mcaParams.data() + 1030), pattern(1030, 50));
        size.word = 2000;
        m_sim->setRule(8402, size);
        M24_status status;
        status.assign(pattern(1032, 51).data(), 1032);
        QVERIFY(!mca->readStatus(status));
        QCOMPARE(Bytes(status.data(), status.data() + 1032), pattern(1032, 51));

        m_sim->setRule(8201, CommandRule::custom(pattern(232, 52)));
        M32_params params;
        QVERIFY(m32->getParams(params));
        QCOMPARE(Bytes(params.data(), params.data() + 232), pattern(232, 52));
        m_sim->setRule(8201, CommandRule::reject());
        QVERIFY(!m32->getParams(params));
        QCOMPARE(Bytes(params.data(), params.data() + 232), pattern(232, 52));

        QVERIFY(!channel->sendMessage(QString()));
        QVERIFY(channel->sendMessage(QString(5000, QLatin1Char('a'))));
        QVERIFY(m_sim->log().waitFor(48878, 1, std::chrono::milliseconds(WaitMs)));
        QCOMPARE(m_sim->log().entriesFor(48878).at(0).payload, le32(4092) + Bytes(4092, 'a'));
    }
};

QTEST_GUILESS_MAIN(TestM23FamilyProtocols)
#include "tst_m23_family_protocols.moc"
