// The system and TQ70 protocols driving the simulated probe: the chunked transfer, and a whole session from
// identification through an assay to storing it and reading the stored records back.

#include "simprobelink.h"

#include "comm.h"

#include <QTest>
#include <QThread>

#include <ctime>
#include <memory>

using tq70sim::CommandRule;

namespace {

constexpr char kGuard = char(0xEE);

int32_t i32At(const std::vector<char>& b, std::size_t at)
{
    return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                   uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24);
}

} // namespace

class TestTq70Session : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SimProbeLink> m_link;

    std::vector<int32_t> chunkOffsets() const
    {
        std::vector<int32_t> offsets;
        for (const auto& entry : m_link->sim().log().entriesFor(8412)) {
            const auto& p = entry.payload;
            offsets.push_back(p.size() >= 4 ? int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                                            : -1);
        }
        return offsets;
    }

private slots:
    void initTestCase() { QCOMPARE(comm_init(), 0); }
    void cleanupTestCase() { comm_shut(); }

    // A device linked to the simulated probe with both protocols registered, system first.
    void init()
    {
        m_link = std::make_unique<SimProbeLink>();
        QVERIFY(m_link->open());
    }

    void cleanup()
    {
        // Receivers that a test connected refer to its locals.
        if (m_link->tq70())
            m_link->tq70()->disconnect(this);
        m_link.reset();
    }

    void transferInSeveralChunks()
    {
        std::vector<int32_t> numbers;
        for (int32_t n = 1; n <= 2500; ++n)
            numbers.push_back(n * 3);
        m_link->sim().setStoredRecords(numbers);
        m_link->sim().setTransferChunkSize(3000);
        std::vector<char> buffer(M30Protocol::RecordListCapacity, kGuard);
        int count = -1, total = -1;
        QVERIFY(m_link->tq70()->txBuffDownload(1, 0, 8, 10000, 0, 0, &count, nullptr, nullptr, buffer.data(),
                                               &total, int(buffer.size())));
        QCOMPARE(count, 2500);
        QCOMPARE(total, 10000);
        for (int i = 0; i < 2500; ++i)
            QCOMPARE(i32At(buffer, 4 * std::size_t(i)), 3 * (i + 1));
        QCOMPARE(buffer[10000], kGuard);
        QCOMPARE(chunkOffsets(), std::vector<int32_t>({0, 3000, 6000, 9000, 10000}));

        const auto prepare = m_link->sim().log().entriesFor(8411);
        QCOMPARE(prepare.size(), std::size_t(1));
        QCOMPARE(prepare[0].word, 20000);
        tq70sim::Bytes expected(68, 0);
        expected[0] = 1;
        expected[8] = 8;
        expected[12] = 0x10; // 10,000
        expected[13] = 0x27;
        QCOMPARE(prepare[0].payload, expected);
    }

    void transferWhoseFirstChunkIsEmpty()
    {
        m_link->sim().setStoredRecords({});
        std::vector<char> buffer(64, kGuard);
        int count = -1, second = -1, third = -1, total = -1;
        QVERIFY(m_link->tq70()->txBuffDownload(1, 0, 8, 10000, 0, 0, &count, &second, &third, buffer.data(),
                                               &total, int(buffer.size())));
        QCOMPARE(count, 0);
        QCOMPARE(total, 0);
        QCOMPARE(buffer, std::vector<char>(64, kGuard));
        QCOMPARE(chunkOffsets(), std::vector<int32_t>({0}));
    }

    void transferRefusals()
    {
        m_link->sim().setStoredRecords({41});
        m_link->sim().setTransferChunkSize(3000);
        // A 4904-byte record does not fit 4000 bytes: the second chunk is refused, nothing passes the end.
        std::vector<char> buffer(4000 + 64, kGuard);
        int total = -1;
        QVERIFY(!m_link->tq70()->txBuffDownload(11, 0, 41, 1, 0, 0, nullptr, nullptr, nullptr, buffer.data(),
                                                &total, 4000));
        QCOMPARE(total, 3000);
        QCOMPARE(i32At(buffer, 0), 41);
        for (std::size_t i = 3000; i < buffer.size(); ++i)
            QCOMPARE(buffer[i], kGuard);

        // A chunk that reports more than 8170 bytes.
        tq70sim::Bytes tooLong(8 + 100, 0);
        tooLong[0] = 0xEB; // 8171
        tooLong[1] = 0x1F;
        m_link->sim().setRule(8412, CommandRule::custom(tooLong));
        QVERIFY(!m_link->tq70()->txBuffDownload(11, 0, 41, 1, 0, 0, nullptr, nullptr, nullptr, buffer.data(),
                                                &total, 4000));
        QCOMPARE(total, 0);

        // A chunk that states more bytes than its reply carries: nothing of it is taken.
        std::fill(buffer.begin(), buffer.end(), kGuard);
        tq70sim::Bytes shortChunk(8 + 100, 0x11);
        shortChunk[0] = 101;
        shortChunk[1] = shortChunk[2] = shortChunk[3] = 0;
        m_link->sim().setRule(8412, CommandRule::custom(shortChunk));
        QVERIFY(!m_link->tq70()->txBuffDownload(11, 0, 41, 1, 0, 0, nullptr, nullptr, nullptr, buffer.data(),
                                                &total, 4000));
        QCOMPARE(total, 0);
        QCOMPARE(buffer, std::vector<char>(buffer.size(), kGuard));

        // A chunk reply longer than the chunk room is not taken for the end of the transfer.
        m_link->sim().setRule(8412, CommandRule::oversize());
        QVERIFY(!m_link->tq70()->txBuffDownload(11, 0, 41, 1, 0, 0, nullptr, nullptr, nullptr, buffer.data(),
                                                &total, 4000));

        m_link->sim().setRule(8412, CommandRule::reject());
        QVERIFY(!m_link->tq70()->txBuffDownload(11, 0, 41, 1, 0, 0, nullptr, nullptr, nullptr, buffer.data(),
                                                &total, 4000));
        QCOMPARE(total, 0);

        // A failed info step zeroes the result outs.
        m_link->sim().clearRule(8412);
        m_link->sim().setRule(8410, CommandRule::reject());
        int r1 = 7, r2 = 7, r3 = 7;
        QVERIFY(!m_link->tq70()->txBuffDownload(1, 0, 8, 10000, 0, 0, &r1, &r2, &r3, buffer.data(), &total,
                                                4000));
        QCOMPARE(r1 + r2 + r3, 0);
    }

    void wholeSession()
    {
        tq70sim::AssayScript script;
        script.totalSamples = 3;
        script.intervalMs = 20;
        m_link->sim().setAssayScript(script);
        m_link->sim().setStoredRecords({1, 2, 3});
        m_link->sim().editProbe([](tq70sim::ProbeModel& probe) { probe.setFirmwareVersion("3.0.12"); });

        QCOMPARE(m_link->system()->getSerial(), QStringLiteral("C7001234"));
        QCOMPARE(m_link->system()->getFWVersion(), QStringLiteral("3.0.12"));
        QDateTime clock;
        QVERIFY(m_link->system()->getTime(clock));
        QVERIFY(clock.isValid());
        QVERIFY(m_link->tq70()->setEventFilter(0xffff));
        M30_status status;
        QVERIFY(m_link->tq70()->getStatus(status));
        QVERIFY(status.stabilised());
        M30_versions versions;
        QVERIFY(m_link->tq70()->getVersions(versions));
        QCOMPARE(versions.firmwareVersion(), QStringLiteral("3.0.12"));

        QStringList log;
        bool onGuiThread = true;
        int lastAct = 0, lastTotal = -1;
        auto note = [&](const QString& what) {
            onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
            log << what;
        };
        connect(m_link->tq70().get(), &M30Protocol::spectrumData, this,
                [&](std::shared_ptr<Spectrum> s) { note(QStringLiteral("dose %1").arg(s->actSample())); });
        connect(m_link->tq70().get(), &M30Protocol::assaySpectrumData, this,
                [&](std::shared_ptr<Spectrum> s) {
                    lastAct = s->actSample();
                    lastTotal = s->totalSample();
                    QCOMPARE(int(s->size()), 1024);
                    QCOMPARE(s->data().last(), 0);
                    note(QStringLiteral("assay %1/%2").arg(s->actSample()).arg(s->totalSample()));
                });
        connect(m_link->tq70().get(), &M30Protocol::assayResultsData, this,
                [&](std::shared_ptr<M30_assay_results> r) {
                    QVERIFY(r);
                    note(QStringLiteral("results"));
                });

        QVERIFY(m_link->tq70()->startAssay());
        QTRY_VERIFY_WITH_TIMEOUT(lastAct == lastTotal, 10000);
        QCOMPARE(log, QStringList({"dose 1", "results", "assay 1/3", "dose 2", "results", "assay 2/3",
                                   "dose 3", "results", "assay 3/3"}));
        QVERIFY(onGuiThread);

        QVERIFY(m_link->tq70()->stopAssay());
        QVERIFY(m_link->tq70()->assayCalculation());
        QVERIFY(m_link->tq70()->storeAssay());

        std::vector<char> list(M30Protocol::RecordListCapacity, kGuard);
        int count = 0, total = 0;
        QVERIFY(m_link->tq70()->txBuffDownload(1, 0, 8, 10000, 0, 0, &count, nullptr, nullptr, list.data(),
                                               &total, int(list.size())));
        QCOMPARE(count, 4);
        QCOMPARE(total, 16);
        QCOMPARE(i32At(list, 12), 4);

        std::vector<char> record(M30Protocol::RecordCapacity, kGuard);
        QVERIFY(m_link->tq70()->txBuffDownload(11, 0, 4, 1, 0, 0, nullptr, nullptr, nullptr, record.data(),
                                               &total, int(record.size())));
        QCOMPARE(total, 4904);
        const qint64 stored = quint32(i32At(record, 4));
        QVERIFY(qAbs(stored - qint64(std::time(nullptr))) < 120);
    }
};

QTEST_MAIN(TestTq70Session)
#include "tst_tq70_session.moc"
