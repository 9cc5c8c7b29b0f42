// Requests of the M15, M16, M18, M20, M21, M22 and M28 protocol classes that lay out their own bytes or run
// more than one command, captured on a loopback link and compared with bytes written out by hand.

#include "peerlink.h"

#include "SimEngine.h"
#include "comm.h"
#include "m15protocol.h"
#include "m16protocol.h"
#include "m18protocol.h"
#include "m20protocol.h"
#include "m21protocol.h"
#include "m22protocol.h"
#include "m28protocol.h"
#include "mxx_comm.h"

#include <QTest>

namespace {

// A device file served by the simulated probe: 8211 answers (count, bytes) for the asked range.
tq70sim::CommandRule fileReader(Bytes content)
{
    // Serves the reply the simulated probe gives to a file-read request. Offset and length come
    // from the two u32 at bytes 32 and 36, after the 32-byte name field. Both are clamped to the
    // file's size, so a read past the end answers a count of 0. Example: 4063 bytes at offset 4050
    // with length 450 give from = 4050, n = 13 and a 17-byte reply.
    return tq70sim::CommandRule::responder([content](const tq70sim::Bytes& request) {
        const uint32_t offset = tq70sim::getU32(request, 32);
        const uint32_t length = tq70sim::getU32(request, 36);
        const std::size_t from = std::min<std::size_t>(offset, content.size());
        const std::size_t n = std::min<std::size_t>(length, content.size() - from);
        tq70sim::Bytes reply(4 + n);
        tq70sim::putU32(reply, 0, uint32_t(n));
        std::copy(content.begin() + long(from), content.begin() + long(from + n), reply.begin() + 4);
        return reply;
    });
}

} // namespace

// Checks the exact bytes that family requests put on the wire. Every slot except one uses a single
// capture peer that records each request by command number and answers with replies set in
// advance. Those replies stay in place between slots, because init clears only the captured
// requests. So any slot that rejects a command or changes a reply restores an empty reply before
// it ends.
class TestFamilyRequests : public QObject
{
    Q_OBJECT
private:
    // Owns the loopback peer for the whole test case; it is created only after comm_init succeeds
    // and released before comm_shut.
    std::unique_ptr<CapturePeer> m_peer;
    // Stays -1 until openPeerLink succeeds; initTestCase fails the run rather than testing on an
    // unopened link.
    int m_conn = -1;

    // Gives the payload captured for the command on the shared peer, so each check compares whole
    // request bodies.
    Bytes sent(int command) const { return m_peer->onlyPayload(command); }

private slots:
    void initTestCase()
    {
        // The comm layer must be initialised before any link is opened on it.
        QCOMPARE(comm_init(), 0);
        m_peer = std::make_unique<CapturePeer>();
        m_conn = openPeerLink(*m_peer);
        QVERIFY(m_conn != -1);
    }

    // Teardown runs in reverse of setup: the link is closed before its peer is destroyed, and the
    // comm layer is shut last.
    void cleanupTestCase()
    {
        MXX_disconnect(m_conn);
        m_peer.reset();
        comm_shut();
    }

    // Runs before each slot so that requests from earlier slots never match `sent` or `requests`.
    void init() { m_peer->clearRequests(); }

    // Family 11 shares the flagship's layouts: they go out on its link under the shared command numbers.
    void m28SharedLayouts()
    {
        M28Protocol m28;
        // An unbound protocol object refuses the request and sends nothing.
        QVERIFY(!m28.setIpv4({}, {}, {}, {}, {}));
        QVERIFY(m_peer->requests().empty());
        m28.bind(m_conn, nullptr);

        QVERIFY(m28.setIpv4({}, {}, {}, {}, {}));
        QCOMPARE(sent(8435), Bytes(140, 0));
        QVERIFY(m28.connectWifi(QStringLiteral("net"), 0x0102));
        // The u16 0x0102 goes out little-endian as 02 01, followed by the name in a 255-byte text
        // field.
        QCOMPARE(sent(8427), Bytes({0x02, 0x01}) + textField("net", 255));
        QVERIFY(m28.deleteRecord(0, 0, 1, 1));
        // Two u32 zeros followed by two u16 ones.
        QCOMPARE(sent(8312), le32({0, 0}) + Bytes({1, 0, 1, 0}));
        QVERIFY(m28.setLeds(3));
        QCOMPARE(sent(8301), le32({512 + 64 + 1}));
        QVERIFY(m28.saveCalibLog(7, QStringLiteral("x")));
        Bytes log(280, 0);
        // The 280-byte log carries 0xFFFFFFFF and then 7 as little-endian u32 at bytes 4 to 11,
        // and the text starts at byte 24.
        std::copy_n(le32({0xFFFFFFFF, 7}).begin(), 8, log.begin() + 4);
        log[24] = 'x';
        QCOMPARE(sent(8320), log);

        // The two u16 are read little-endian: 34 12 gives 0x1234, and FF FF gives 0xFFFF rather
        // than -1.
        m_peer->reply(8017, {0x34, 0x12, 0xFF, 0xFF});
        int first = 0, second = 0;
        QVERIFY(m28.getInhitibion(first, second));
        QCOMPARE(first, 0x1234);
        QCOMPARE(second, 0xFFFF);

        // After unbind, calls fail without sending, as they did before bind.
        m28.unbind();
        m_peer->clearRequests();
        QVERIFY(!m28.restart());
        QVERIFY(!m28.getVersions(*std::make_unique<M28_versions>()));
        QVERIFY(m_peer->requests().empty());
    }

    void m28OwnLayouts()
    {
        M28Protocol m28;
        m28.bind(m_conn, nullptr);

        // The second argument as int32, then the first as u16, without reading the parameter block.
        QVERIFY(m28.startAccumulatedSpectrum(5, 20));
        // 20 as a little-endian int32 (14 00 00 00), then 5 as a u16 (05 00).
        QCOMPARE(sent(8307), Bytes({20, 0, 0, 0, 5, 0}));
        // An explicit second argument must not trigger the 8201 read.
        QVERIFY(m_peer->requests(8201).empty());

        // -1: the parameter block's first u16 in its place.
        m_peer->clearRequests();
        Bytes params(1408, 0);
        params[0] = 0x02;
        params[1] = 0x01;
        m_peer->reply(8201, params);
        QVERIFY(m28.startAccumulatedSpectrum(5, -1));
        // The bytes 02 01 from the parameter block replace the -1, followed by two zero bytes to
        // fill the int32 slot.
        QCOMPARE(sent(8307), Bytes({0x02, 0x01, 0, 0, 5, 0}));

        // A parameter block that cannot be read sends nothing.
        m_peer->clearRequests();
        m_peer->reject(8201);
        QVERIFY(!m28.startAccumulatedSpectrum(5, -1));
        QVERIFY(m_peer->requests(8307).empty());
        // Restores an empty 8201 reply so the rejection does not carry into later slots.
        m_peer->reply(8201, {});

        QVERIFY(m28.setAutoconnect(QStringLiteral("ssid"), 0x0304));
        // Here the text field comes first, in 64 bytes, and the u16 follows little-endian.
        QCOMPARE(sent(8438), textField("ssid", 64) + Bytes({0x04, 0x03}));
        QVERIFY(m28.storeMeasurement(-2));
        // -2 goes out as its two's-complement u32, 0xFFFFFFFE.
        QCOMPARE(sent(8310), le32({0xFFFFFFFE}));
        QVERIFY(m28.setStabilization(1));
        QCOMPARE(sent(8350), le32({1}));
        QVERIFY(m28.exportData(3));
        QCOMPARE(sent(8450), le32({3}));
        QVERIFY(m28.setLoggedUser(4));
        QCOMPARE(sent(8465), le32({4}));

        m_peer->reply(8466, le32({42}));
        int user = 0;
        QVERIFY(m28.getLoggedUser(&user));
        QCOMPARE(user, 42);

        auto list = std::make_unique<M28_wifi_list>();
        QVERIFY(m28.getWifiList(9, list.get()));
        QCOMPARE(sent(8430), le32({9}));

        M28_ident_metadata_entry metadata;
        metadata.setUserId(5);
        metadata.setDistance(QStringLiteral("2 m"));
        QVERIFY(m28.storeMetadata(&metadata));
        // 8 zero bytes, user id 5 at byte 8, the distance in a 32-byte field at byte 12, then 38
        // zero bytes: 82 bytes in all.
        Bytes expected = Bytes(8, 0) + le32({5}) + textField("2 m", 32) + Bytes(38, 0);
        QCOMPARE(sent(8309), expected);
    }

    // The prepare step fails when its reply's word is not 0, before any chunk is asked for.
    void m28TransferBufferChecksThePrepareWord()
    {
        M28Protocol m28;
        m28.bind(m_conn, nullptr);
        // The first word of this reply is 1, so the transfer stops at the prepare step.
        m_peer->reply(8410, le32({1, 77}));
        m_peer->reply(8411, le32({0, 3, 4, 5}), 0, 9);
        m_peer->reply(8412, le32({0, 0}));
        char buffer[64] = {};
        int r1 = -1, r2 = -1, r3 = -1, total = -1;
        // Failure still writes 0 into r1, r2 and r3 instead of leaving the caller's -1.
        QVERIFY(!m28.txBuffDownload(1, 0, 8, 10000, 0, 0, &r1, &r2, &r3, buffer, &total, sizeof buffer));
        QCOMPARE(r1, 0);
        QCOMPARE(r2, 0);
        QCOMPARE(r3, 0);
        QVERIFY(m_peer->requests(8412).empty());

        // Word 0: the flagship's steps; a first chunk of length 0 ends with nothing received.
        m_peer->clearRequests();
        m_peer->reply(8411, le32({0, 3, 4, 5}), 0, 0);
        QVERIFY(m28.txBuffDownload(1, 0, 8, 10000, 0, 0, &r1, &r2, &r3, buffer, &total, sizeof buffer));
        // r1 and r3 match the second and fourth words of the 8411 reply.
        QCOMPARE(r1, 3);
        QCOMPARE(r3, 5);
        QCOMPARE(total, 0);
        QCOMPARE(sent(8411), le32({1, 0, 8, 10000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        // 77 echoes the second word of the 8410 reply.
        QCOMPARE(sent(8412), le32({0, 77, 0}));
        // Clears the three transfer replies so later slots start from empty answers.
        for (int c : {8410, 8411, 8412})
            m_peer->reply(c, {});
    }

    void m20Requests()
    {
        M20Protocol m20;
        m20.bind(m_conn, nullptr);
        auto entry = std::make_unique<M20_meas_log_entry>();
        QVERIFY(m20.getMeasLogEntry(4, entry.get()));
        QCOMPARE(sent(8205), le32({4, 0}));
        QVERIFY(m20.deleteEntry(4));
        QCOMPARE(sent(8209), le32({4, 1}));
        QVERIFY(m20.clearLogs());
        // Clearing the logs sends the single word 255.
        QCOMPARE(sent(8206), le32({255}));
        QVERIFY(m20.writeFile(QStringLiteral("aux/ü.dat"), 1, "ab", 2));
        // The name is sent as UTF-8, so ü becomes C3 BC inside the 32-byte field, followed by 1,
        // the data length 2, and the data itself.
        QCOMPARE(sent(8210), textField("aux/\xC3\xBC.dat", 32) + le32({1, 2}) + Bytes({'a', 'b'}));

        m_peer->reply(8016, le32({7}) + Bytes({'o', 'k'}));
        unsigned value = 0;
        // The buffer is prefilled with 0xEE so the checks show that every byte after the reply's
        // text, up to index 2043, is set to 0.
        std::vector<unsigned char> text(2044, 0xEE);
        QVERIFY(m20.getMemoryUsage(value, text.data()));
        QCOMPARE(value, 7u);
        QCOMPARE(text[0], uchar('o'));
        QCOMPARE(text[2], uchar(0));
        QCOMPARE(text[2043], uchar(0));
    }

    void m21FileNamesAndScreen()
    {
        QCOMPARE(M21Protocol::filename(M21Protocol::MeasurementFile, 7), QStringLiteral("meas/meas0007.dat"));
        // Index -1 selects the fixed name last.dat instead of a numbered one.
        QCOMPARE(M21Protocol::filename(M21Protocol::MeasurementFile, -1), QStringLiteral("meas/last.dat"));
        // Numbers are zero-padded to four digits: 12 becomes rec0012.
        QCOMPARE(M21Protocol::filename(M21Protocol::NoteFile, 12), QStringLiteral("notes/rec0012.wav"));
        QCOMPARE(M21Protocol::filename(M21Protocol::AuxFile, 3), QStringLiteral("aux/aux0003.dat"));
        // A type outside the three known ones yields an empty name.
        QCOMPARE(M21Protocol::filename(M21Protocol::FileType(3), 1), QString());

        M21Protocol m21;
        m21.bind(m_conn, nullptr);
        std::vector<unsigned char> screen(1060, 0);
        m_peer->reply(8213, Bytes(1060, 0x5A));
        QVERIFY(m21.getScreen(screen.data()));
        // The last of the 1060 bytes arrives, so the whole reply is copied.
        QCOMPARE(screen[1059], uchar(0x5A));
        m_peer->reject(8213);
        QVERIFY(!m21.getScreen(screen.data()));
        // Restores an empty 8213 reply after the rejection.
        m_peer->reply(8213, {});
    }

    // A measurement file read in 450-byte requests against the simulated probe's file server.
    void m21MeasurementEntryReadInChunks()
    {
        // This slot runs against a full simulated probe on a network link instead of the capture
        // peer, so multi-request reads can be served from a rule.
        tq70sim::EngineConfig config;
        config.serial = "A1234567";
        tq70sim::SimEngine sim(config);
        QVERIFY(sim.start());
        const int conn = openLink("NETW/127.0.0.1/" + std::to_string(sim.port()) + "/2000");
        QVERIFY(conn != -1);
        M21Protocol m21;
        m21.bind(conn, nullptr);

        Bytes file(4063);
        for (std::size_t i = 0; i < file.size(); ++i)
            file[i] = uint8_t(i * 13 + 1);
        sim.setRule(8211, fileReader(file));
        auto entry = std::make_unique<M21_meas_log_entry>();
        QVERIFY(m21.getMeasLogEntry(7, *entry));
        QVERIFY(std::equal(file.begin(), file.end(), entry->data()));
        const auto reads = sim.log().entriesFor(8211);
        // 4063 bytes in 450-byte requests need 10 reads: nine full ones cover 4050 bytes and the
        // tenth returns the last 13.
        QCOMPARE(int(reads.size()), 10);
        for (std::size_t i = 0; i < reads.size(); ++i) {
            QCOMPARE(reads[i].word, uint16_t(800));
            // Each request names the file in a 32-byte field, then the offset 450 × i and the
            // length 450.
            QCOMPARE(Bytes(reads[i].payload.begin(), reads[i].payload.end()),
                     textField("meas/meas0007.dat", 32) + le32({uint32_t(450 * i), 450}));
        }

        // A file that ends early: 4000 bytes, then a count of 0.
        sim.log().clear();
        sim.setRule(8211, fileReader(Bytes(file.begin(), file.begin() + 4000)));
        // At offset 4050 the shortened file answers a count of 0, so the entry read fails.
        QVERIFY(!m21.getMeasLogEntry(7, *entry));
        int total = -1;
        std::vector<unsigned char> part(5000, 0);
        QVERIFY(m21.readFile(QStringLiteral("x"), part.data(), 0, 5000, &total));
        // readFile accepts the short file and reports the 4000 bytes that were actually present.
        QCOMPARE(total, 4000);

        // Deleting tries all three files; one that went is enough.
        sim.log().clear();
        auto once = tq70sim::CommandRule::reject(1);
        // The rejection applies to the first write only; later writes fall through to the default
        // rule, which answers with an empty reply.
        once.uses = 1;
        sim.setRule(8210, once);
        sim.setDefaultRule(tq70sim::CommandRule::custom({}));
        QVERIFY(m21.deleteEntry(12));
        const auto writes = sim.log().entriesFor(8210);
        // All three writes are sent even though the first one was rejected.
        QCOMPARE(int(writes.size()), 3);
        QCOMPARE(Bytes(writes[1].payload.begin(), writes[1].payload.end()),
                 textField("notes/rec0012.wav", 32) + le32({4, 0}));
        sim.setRule(8210, tq70sim::CommandRule::reject(1));
        // When every write is rejected, the delete reports failure.
        QVERIFY(!m21.deleteEntry(12));

        // A failed chunk ends the read with false.
        sim.setRule(8211, tq70sim::CommandRule::reject(1));
        QVERIFY(!m21.readFile(QStringLiteral("x"), part.data(), 0, 100, &total));
        // Closes this slot's own link; the shared link stays open for the remaining slots.
        MXX_disconnect(conn);
    }

    void m22MeasurementFlags()
    {
        M22Protocol m22;
        m22.bind(m_conn, nullptr);
        QVERIFY(m22.startMeas());
        // The measurement flag is a single byte: 1 to start and 0 to stop.
        QCOMPARE(sent(8306), Bytes({1}));
        m_peer->clearRequests();
        QVERIFY(m22.stopMeas());
        QCOMPARE(sent(8306), Bytes({0}));
        QCOMPARE(M22Protocol::getModelName(0), QStringLiteral("TQ-55"));
        // Any index, including 99, returns the same name.
        QCOMPARE(M22Protocol::getModelName(99), QStringLiteral("TQ-55"));
    }

    void m16StartStopsFirst()
    {
        M16Protocol m16;
        m16.bind(m_conn, nullptr);
        QVERIFY(m16.startMeas(3));
        const auto frames = m_peer->requests();
        // Starting sends two requests in order: 1026 first, then 1019 with the u16 argument.
        QCOMPARE(int(frames.size()), 2);
        QCOMPARE(frames[0].id, 1026);
        QCOMPARE(frames[1].id, 1019);
        QCOMPARE(frames[1].payload, Bytes({3, 0}));

        m_peer->clearRequests();
        m_peer->reject(1026);
        QVERIFY(!m16.startMeas(3));
        // If the first request is rejected, the start request is never sent.
        QVERIFY(m_peer->requests(1019).empty());
        m_peer->reply(1026, {});
    }

    void m15VersionText()
    {
        M15Protocol m15;
        m15.bind(m_conn, nullptr);
        m_peer->reply(1001, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
        // Eight bytes with no NUL are all kept.
        QCOMPARE(m15.getFwVersion(), QStringLiteral("ABCDEFGH"));
        m_peer->reply(1001, {'V', '1', 0, 'x'});
        // Text stops at the first NUL, so the trailing 'x' is dropped.
        QCOMPARE(m15.getFwVersion(), QStringLiteral("V1"));
        m_peer->reject(1001);
        // A rejected request gives an empty string.
        QCOMPARE(m15.getFwVersion(), QString());
        m_peer->reply(1001, {});
    }

    void m18RefusesBeforeSending()
    {
        M18Protocol m18;
        m18.bind(m_conn, nullptr);
        int value = 0;
        QVERIFY(!m18.memoryUsage(value, nullptr, 10));
        unsigned char data[65] = {};
        // 65 bytes is over the limit and is refused before anything is sent, as is the null buffer
        // above.
        QVERIFY(!m18.writeNucLib(0, 65, data));
        QVERIFY(m_peer->requests().empty());
        QVERIFY(m18.writeNucLib(0, 64, data));
        // 64 data bytes are accepted; the payload is 68 bytes, 4 more than the data.
        QCOMPARE(sent(8029).size(), std::size_t(68));
    }
};

QTEST_GUILESS_MAIN(TestFamilyRequests)
#include "tst_family_requests.moc"
