// Requests of the system and TQ70 protocols that lay out their own bytes, captured by a loopback peer and
// compared with bytes written out by hand; and how replies reach the caller.

#include "peerlink.h"

#include "comm.h"
#include "m17protocol.h"
#include "m30protocol.h"
#include "mxx_comm.h"

#include <QTest>

namespace {

Bytes bytesOf(const QByteArray& a)
{
    return Bytes(a.begin(), a.end());
}

void place(Bytes& into, std::size_t at, const Bytes& part)
{
    std::copy(part.begin(), part.end(), into.begin() + long(at));
}

} // namespace

class TestProtocolRequests : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<CapturePeer> m_peer;
    int m_conn = -1;
    M17Protocol m_m17;
    M30Protocol m_m30;

    Bytes sent(int command) const { return m_peer->onlyPayload(command); }

private slots:
    void initTestCase()
    {
        QCOMPARE(comm_init(), 0);
        m_peer = std::make_unique<CapturePeer>();
        m_conn = openPeerLink(*m_peer);
        QVERIFY(m_conn != -1);
        m_m17.bind(m_conn, nullptr);
        m_m30.bind(m_conn, nullptr);
    }

    void cleanupTestCase()
    {
        MXX_disconnect(m_conn);
        m_peer.reset();
        comm_shut();
    }

    void init() { m_peer->clearRequests(); }

    void textFields()
    {
        M30_calibration_methods methods;
        int status = -1;
        QVERIFY(m_m30.getCalibMethods("abc", methods, status));
        QCOMPARE(status, 0);
        QCOMPARE(sent(8346), textField("abc", 16));

        m_peer->clearRequests();
        QVERIFY(m_m30.getCalibMethods("ABCDEFGHIJKLMNOPQRST", methods, status));
        QCOMPARE(sent(8346), textField("ABCDEFGHIJKLMNOP", 16));

        // The name's bytes as the probe listed them, cut at the width even inside a character.
        m_peer->clearRequests();
        QVERIFY(m_m30.getCalibMethods("Cs-137 \xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", methods, status));
        QCOMPARE(sent(8346), Bytes({'C', 's', '-', '1', '3', '7', ' ', 0xC3, 0xA4, 0xC3, 0xA4, 0xC3, 0xA4,
                                    0xC3, 0xA4, 0xC3}));
        m_peer->clearRequests();
        QVERIFY(m_m30.getCalibMethods("B\xE9ton", methods, status));
        QCOMPARE(sent(8346), Bytes({0x42, 0xE9, 0x74, 0x6F, 0x6E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

        m_peer->clearRequests();
        QVERIFY(m_m30.setGuiSerial("C70"));
        QCOMPARE(sent(8011), textField("C70", 8));

        m_peer->clearRequests();
        QVERIFY(m_m30.writeLog("log line"));
        QCOMPARE(sent(8510), textField("log line", 255));

        m_peer->clearRequests();
        QVERIFY(m_m30.setPassphrase(QString(300, QLatin1Char('p'))));
        QCOMPARE(sent(8429), Bytes(255, 'p'));

        m_peer->clearRequests();
        M30_wifi_ipv4_list list4;
        QVERIFY(m_m30.getWifiIpv4List("wlan0", &list4));
        QCOMPARE(sent(8425), textField("wlan0", 255));

        m_peer->clearRequests();
        QVERIFY(m_m30.connectWifi("home", 0x0102));
        Bytes wifi(257, 0);
        wifi[0] = 0x02;
        wifi[1] = 0x01;
        place(wifi, 2, textField("home", 255));
        QCOMPARE(sent(8427), wifi);

        m_peer->clearRequests();
        QVERIFY(m_m30.saveCalibLog(7, "calibrated"));
        Bytes log(280, 0);
        place(log, 4, {0xFF, 0xFF, 0xFF, 0xFF});
        place(log, 8, {7, 0, 0, 0});
        place(log, 24, textField("calibrated", 256));
        QCOMPARE(sent(8320), log);
        m_peer->reject(8320);
        QVERIFY(!m_m30.saveCalibLog(7, "calibrated"));
        m_peer->reply(8320, {});
    }

    void setLeds_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QByteArray>("word");
        QTest::newRow("none") << 0 << QByteArray("\x01\x00\x00\x00", 4);
        QTest::newRow("bit 0") << 1 << QByteArray("\x01\x02\x00\x00", 4);
        QTest::newRow("bit 1") << 2 << QByteArray("\x41\x00\x00\x00", 4);
        QTest::newRow("both") << 3 << QByteArray("\x41\x02\x00\x00", 4);
        QTest::newRow("higher bits ignored") << 0xFC << QByteArray("\x01\x00\x00\x00", 4);
    }

    void setLeds()
    {
        QFETCH(int, mask);
        QFETCH(QByteArray, word);
        QVERIFY(m_m30.setLeds(mask));
        QCOMPARE(sent(8301), bytesOf(word));
    }

    void ipRecords()
    {
        QVERIFY(m_m30.setIpv4("", "", "", "", ""));
        QCOMPARE(sent(8435), Bytes(140, 0));

        m_peer->clearRequests();
        QVERIFY(m_m30.setIpv4("eth0", "10.0.0.2", "255.255.255.0", "10.0.0.1", "8.8.8.8"));
        Bytes v4(140, 0);
        place(v4, 0, textField("eth0", 64));
        place(v4, 64, textField("10.0.0.2", 16));
        place(v4, 80, textField("255.255.255.0", 20));
        place(v4, 100, textField("10.0.0.1", 20));
        place(v4, 120, textField("8.8.8.8", 20));
        QCOMPARE(sent(8435), v4);

        m_peer->clearRequests();
        QVERIFY(m_m30.setIpv6("wlan0", "static", "fe80::1", "64", "fe80::ff"));
        Bytes v6(232, 0);
        place(v6, 0, textField("wlan0", 64));
        place(v6, 64, textField("static", 16));
        place(v6, 80, textField("fe80::1", 30));
        place(v6, 144, textField("64", 8));
        place(v6, 152, textField("fe80::ff", 32));
        QCOMPARE(sent(8436), v6);

        m_peer->clearRequests();
        QVERIFY(m_m30.setNameServers("1.1.1.1", "9.9.9.9"));
        Bytes ns(52, 0);
        place(ns, 0, textField("9.9.9.9", 20));
        place(ns, 20, textField("1.1.1.1", 32));
        QCOMPARE(sent(8437), ns);
    }

    void smallLayouts()
    {
        QVERIFY(m_m30.deleteRecord(0, 0, 1, 1));
        QCOMPARE(sent(8312), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}));

        m_peer->clearRequests();
        QVERIFY(m_m30.setInhibition(0x1234, 0xABCD));
        QCOMPARE(sent(8018), Bytes({0x34, 0x12, 0xCD, 0xAB}));

        m_peer->clearRequests();
        QVERIFY(m_m30.assignNote(-2, 3));
        QCOMPARE(sent(8315), Bytes({0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}));

        m_peer->clearRequests();
        QVERIFY(m_m30.setEventFilter(0xffff));
        QCOMPARE(sent(8016), Bytes({0xFF, 0xFF, 0, 0}));

        m_peer->reply(8017, {0x34, 0x12, 0xCD, 0xAB});
        int first = 0, second = 0;
        QVERIFY(m_m30.getInhitibion(first, second));
        QCOMPARE(first, 0x1234);
        QCOMPARE(second, 0xABCD);
        m_peer->reply(8017, {});
    }

    void methodRecords()
    {
        M30_calibration_methods methods;
        for (std::size_t i = 0; i < methods.size(); ++i)
            methods.data()[i] = uint8_t(i * 13);
        int status = -1;
        QVERIFY(m_m30.saveCalibMethods(methods, status));
        QCOMPARE(sent(8349), Bytes(methods.data(), methods.data() + 1012));

        m_peer->clearRequests();
        QVERIFY(m_m30.saveCalibSpect("Soil", 3, status));
        Bytes save(22, 0);
        save[0] = 3;
        place(save, 2, textField("Soil", 16));
        QCOMPARE(sent(8350), save);

        m_peer->clearRequests();
        M30_calib_spectrum spectrum;
        QVERIFY(m_m30.downloadCalibSpect(0, 65000, 1, spectrum, status));
        Bytes download(22, 0);
        place(download, 0, {0xE8, 0xFD});
        place(download, 20, {1, 0});
        QCOMPARE(sent(8353), download);

        m_peer->clearRequests();
        QVERIFY(m_m30.downloadCalibSpect(0x0203, 4, 0, spectrum, status));
        Bytes download2(22, 0);
        place(download2, 0, {4, 0});
        place(download2, 18, {0x03, 0x02});
        QCOMPARE(sent(8353), download2);
    }

    void uploadCalibSpectrum()
    {
        M30_spectrum_data body;
        body.setChannelCount(256);
        body.setClockTime(0x1122334455667788ull);
        body.setLiveTime(600);
        for (int i = 0; i < 1024; ++i)
            body.setCount(i, quint32(1000 + i));
        body.setU32(12, 0xFFFFFFFF); // not an upload field
        int status = -1;
        QVERIFY(m_m30.uploadCalibSpect(body, "Water", 2, 1, status));

        Bytes expected(4270, 0);
        place(expected, 0, {2, 0});
        place(expected, 2, textField("Water", 16));
        place(expected, 18, {1, 0, 0, 0});
        place(expected, 50, {0, 1, 0, 0});
        place(expected, 156, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11});
        place(expected, 164, {0x58, 0x02, 0, 0, 0, 0, 0, 0});
        for (int i = 0; i < 256; ++i)
            putU32(expected, 174 + 4 * std::size_t(i), uint32_t(1000 + i));
        QCOMPARE(sent(8352), expected);

        // A channel count above 1024 sends 1024 counts and never writes past the record.
        m_peer->clearRequests();
        body.setChannelCount(5000);
        QVERIFY(m_m30.uploadCalibSpect(body, "", 65000, 0, status));
        const Bytes big = sent(8352);
        QCOMPARE(big.size(), std::size_t(4270));
        QCOMPARE(big[0], uint8_t(0xE8));
        QCOMPARE(big[1], uint8_t(0xFD));
        for (int i = 0; i < 1024; ++i)
            QCOMPARE(uint32_t(big[174 + 4 * i] | big[175 + 4 * i] << 8), uint32_t(1000 + i));
    }

    void systemRequests()
    {
        QVERIFY(m_m17.setSerial("ABCDE"));
        QCOMPARE(sent(8104), Bytes({'A', 'B', 'C', 'D', 'E', 0, 0, 0}));
        m_peer->clearRequests();
        QVERIFY(m_m17.setSerial("0123456789"));
        QCOMPARE(sent(8104), Bytes({'0', '1', '2', '3', '4', '5', '6', '7'}));

        m_peer->clearRequests();
        const unsigned char data[] = {9, 8, 7};
        QVERIFY(m_m17.writeExtFlash(0x0102, data, 3));
        QCOMPARE(sent(8102), Bytes({0x02, 0x01, 9, 8, 7}));

        m_peer->clearRequests();
        QVERIFY(m_m17.flashFW(true, 0xDEADBEEF));
        QCOMPARE(sent(8103), Bytes({1, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE}));
        m_peer->clearRequests();
        QVERIFY(m_m17.flashFW(false, 1));
        QCOMPARE(sent(8103), Bytes({0, 0, 0, 0, 1, 0, 0, 0}));

        m_peer->clearRequests();
        QVERIFY(m_m17.setTime(QDateTime(QDate(2026, 12, 17), QTime(3, 4, 5))));
        QCOMPARE(sent(8003),
                 Bytes({0xEA, 0x07, 0, 0, 12, 0, 0, 0, 17, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}));

        m_peer->clearRequests();
        QVERIFY(!m_m17.setTime(QDateTime()));
        QVERIFY(m_peer->requests().empty());

        M17Protocol::Revision revision;
        revision.bytes[0] = 1;
        revision.bytes[1] = 2;
        revision.bytes[2] = 3;
        revision.bytes[3] = 4;
        QVERIFY(m_m17.setModelRev(revision));
        QCOMPARE(sent(8105), Bytes({1, 2, 3, 4}));
        m_peer->reply(8008, {5, 6, 7, 8});
        QVERIFY(m_m17.getModelRev(revision));
        QCOMPARE(Bytes(revision.bytes, revision.bytes + 4), Bytes({5, 6, 7, 8}));
    }

    void systemReplies()
    {
        m_peer->reply(8002,
                      {0xEA, 0x07, 0, 0, 2, 0, 0, 0, 28, 0, 0, 0, 23, 0, 0, 0, 59, 0, 0, 0, 58, 0, 0, 0});
        QDateTime when;
        QVERIFY(m_m17.getTime(when));
        QCOMPARE(when.date(), QDate(2026, 2, 28));
        QCOMPARE(when.time(), QTime(23, 59, 58));

        // A reply that holds no valid date leaves the argument as it was.
        m_peer->reply(8002, Bytes(24, 0));
        QVERIFY(!m_m17.getTime(when));
        QCOMPARE(when.date(), QDate(2026, 2, 28));

        m_peer->reply(8007, {'C', '7', '0', '0', '1', '2', '3', '4'});
        QCOMPARE(m_m17.getSerial(), QStringLiteral("C7001234"));
        m_peer->reply(8007, {'C', '7', 0});
        QCOMPARE(m_m17.getSerial(), QStringLiteral("C7"));
        m_peer->reply(8007, Bytes(9, 'C'));
        QCOMPARE(m_m17.getSerial(), QString());
        m_peer->reply(8007, {'C', '7', '0', '0', '1', '2', '3', '4'});

        // A TQ70 answers 8001 with its 415-byte versions record.
        Bytes versions(415, 0xAA);
        place(versions, 0, {'2', '.', '1', '.', '7', 0});
        m_peer->reply(8001, versions);
        QCOMPARE(m_m17.getFWVersion(), QStringLiteral("2.1.7"));
        m_peer->reply(8001, {'1', '2', '3', '4', '5', '6', '7', '8', '9', 'A'});
        QCOMPARE(m_m17.getFWVersion(), QStringLiteral("12345678"));
        m_peer->reply(8001, Bytes(513, '1'));
        QCOMPARE(m_m17.getFWVersion(), QString());
        m_peer->reply(8001, {});

        int word = -1;
        m_peer->reply(8100, {}, 0, 2048);
        QVERIFY(m_m17.eraseExtFlash(word));
        QCOMPARE(word, 2048);
        m_peer->reply(8100, {});
    }

    void replyRecords()
    {
        Bytes status(372, 0);
        status[56] = 0x01;
        status[371] = 0x77;
        m_peer->reply(8203, status);
        M30_status record;
        QVERIFY(m_m30.getStatus(record));
        QVERIFY(record.stabilised());
        QCOMPARE(record.u8(371), quint8(0x77));

        // A reject keeps the record as it was.
        m_peer->reject(8203);
        record.setU32(56, 0);
        QVERIFY(!m_m30.getStatus(record));
        QVERIFY(!record.stabilised());
        m_peer->reply(8203, {});

        m_peer->reply(8015, {0x78, 0x56, 0x34, 0x12});
        int mask = 0;
        QVERIFY(m_m30.getEventFilter(mask));
        QCOMPARE(mask, 0x12345678);
        m_peer->reject(8015);
        QVERIFY(!m_m30.getEventFilter(mask));
        QCOMPARE(mask, 0x12345678);
        m_peer->reply(8015, {});

        Bytes params(1398, 0);
        place(params, 1394, {3, 0, 0, 0});
        m_peer->reply(8201, params);
        M30_params block;
        QVERIFY(m_m30.getParams(block));
        QCOMPARE(block.activeMethod(), quint32(3));
        m_peer->reply(8201, {});
    }

    void methodStatusSurvivesTimeOut()
    {
        m_peer->silence(8346);
        M30_calibration_methods methods;
        int status = 42;
        QVERIFY(!m_m30.getCalibMethods("abc", methods, status));
        QCOMPARE(status, 42);
        m_peer->reply(8346, {});
    }

    void unboundRequestsSendNothing()
    {
        M30Protocol loose;
        M17Protocol looseSystem;
        M30_status status;
        QVERIFY(!loose.getStatus(status));
        QVERIFY(!loose.startAssay());
        QVERIFY(!looseSystem.restart());
        QCOMPARE(looseSystem.getSerial(), QString());
        QVERIFY(m_peer->requests().empty());
    }
};

QTEST_GUILESS_MAIN(TestProtocolRequests)
#include "tst_protocol_requests.moc"
