#include "mxx_comm.h"
#include "mxxseeker.h"
#include "seekersignalrelay.h"

#include "SimEngine.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

QByteArray textField(const QByteArray& text, int width)
{
    // Fixed-width text, cut to width or padded with zero bytes: "C7001234" in 10 gives 8 letters
    // and two zeros.
    return text.left(width).leftJustified(width, '\0');
}

QByteArray xorOf(const QByteArray& bytes)
{
    char x = 0;
    for (char c : bytes)
        x ^= c;
    // Single check byte, the XOR of every byte.
    return QByteArray(1, x);
}

// A discovery answer (8600): key, address and name texts.
QByteArray answerFrame(const QByteArray& key, const QByteArray& address, const QByteArray& name)
{
    // 10 + 16 + 40 = 66 payload bytes, so the length field is 67 with the check byte.
    const QByteArray payload = textField(key, 10) + textField(address, 16) + textField(name, 40);
    const int length = payload.size() + 1;
    // Id and length little-endian, then three zero bytes for the rest of the header fields. The
    // check byte follows.
    QByteArray header = QByteArray("QIRT") + char(8600 & 0xFF) + char(8600 >> 8) + char(length & 0xFF)
                        + char(length >> 8) + QByteArray(3, '\0');
    return header + xorOf(header) + payload + xorOf(payload);
}

// Answers the message layer has collected so far.
int collectedAnswers()
{
    MXX_message_list answers;
    // Reads the answers the message layer holds; only their count is used.
    MXX_broadcast_list(&answers);
    return answers.count;
}

struct Probe
{
    QByteArray key, address, name;
};

// Stands for the probes on the network: answers each discovery request from its socket on 127.0.0.2.
class DiscoveryResponder : public QObject
{
public:
    DiscoveryResponder()
    {
        // Port 0 takes any free port, and target() reports it as host:port.
        if (!m_socket.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0))
            throw std::runtime_error("responder cannot bind");
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram request = m_socket.receiveDatagram();
                // Each request is kept for the tests to count and compare, and every probe in
                // answering replies to its sender.
                requests << request.data();
                for (const Probe& probe : answering)
                    m_socket.writeDatagram(answerFrame(probe.key, probe.address, probe.name),
                                           request.senderAddress(), quint16(request.senderPort()));
            }
        });
    }
    QByteArray target() const { return "127.0.0.2:" + QByteArray::number(m_socket.localPort()); }

    QList<Probe> answering;
    QList<QByteArray> requests;

private:
    QUdpSocket m_socket;
};

} // namespace

class TestMXXSeeker : public QObject
{
    Q_OBJECT
private slots:
    void initFailureThrows()
    {
        // The variable makes initialisation fail. It is cleared afterwards so later seekers start
        // normally.
        qputenv("TQ70_COMM_INIT_FAIL", "1");
        QString message;
        try {
            MXXSeeker seeker;
        } catch (const std::runtime_error& error) {
            message = QString::fromLatin1(error.what());
        }
        qunsetenv("TQ70_COMM_INIT_FAIL");
        QCOMPARE(message, QStringLiteral("MXX initialization failed!"));
    }

    // The library's threads report Bluetooth results and USB changes; queued receivers get them whole.
    void libraryThreadReportsReachQueuedReceivers()
    {
        MXXSeeker seeker;
        QVERIFY(QMetaType::fromName("BTDeviceList").isValid());
        SeekerSignalRelay relay(&seeker);
        QSignalSpy found(&relay, &SeekerSignalRelay::discoveredBTDevices);
        QSignalSpy usbChanged(&relay, &SeekerSignalRelay::deviceUSBListChanged);
        comm_bt_inquiry_result_t results[2] = {};
        std::strcpy(results[0].address, "00:11:22:33:44:55");
        std::strcpy(results[0].name, "TQ70 C7001234");
        std::strcpy(results[1].address, "66:77:88:99:AA:BB");
        // A plain thread calls the seeker's callbacks as the library's threads would: two results,
        // with the finished flag set.
        std::thread library([&] {
            detail::MXXSeekerDiscoverProc(results, 2, 1, &seeker);
            detail::MXXSeekerDeviceListChanged(&seeker);
        });
        library.join();
        // Both signals are queued from the same thread in this order, so once the USB change has
        // arrived, the Bluetooth list has arrived too.
        QTRY_COMPARE_WITH_TIMEOUT(usbChanged.count(), 1, 10000);
        QCOMPARE(found.count(), 1);
        // The second result has no name, so its entry keeps an empty name.
        const BTDeviceList expected{{"TQ70 C7001234", "00:11:22:33:44:55"}, {"", "66:77:88:99:AA:BB"}};
        QCOMPARE(found.at(0).at(0).value<BTDeviceList>(), expected);
        QCOMPARE(found.at(0).at(1).toBool(), true);
    }

    // Answers show at the first poll after they are collected; a probe that stops answering is gone once the
    // next round has answers.
    void netListFollowsAnswers()
    {
        DiscoveryResponder responder;
        qputenv("TQ70_DISCOVERY_TARGET", responder.target());
        // Three probes: one with an address, one with a name only, and one with neither.
        responder.answering = {{"C7001234", "127.0.0.2", "TQ70 A"},
                               {"C7005678", "", "TQ70 B"},
                               {"C7009999", "", ""}};
        MXXSeeker seeker;
        seeker.discoverNet();
        auto* timer = seeker.findChild<QTimer*>();
        QVERIFY(timer);
        int ticks = 0;
        connect(timer, &QTimer::timeout, this, [&] { ++ticks; });
        QList<QPair<int, QStringList>> lists; // (tick, list); the seeker's poll runs before the tick is counted
        connect(&seeker, &MXXSeeker::discoveredNetDevices, this,
                [&](const QStringList& devices) { lists << qMakePair(ticks + 1, devices); });
        const auto listed = [&](const QStringList& devices, int fromIndex) {
            for (int i = fromIndex; i < lists.size(); ++i)
                if (lists.at(i).second == devices)
                    return i;
            return -1;
        };
        seeker.setEnabledNetTimer(true);
        QCOMPARE(MXX_send_broadcast_net_message("255.255.255.255", 4455), 0);

        // Waits until the layer holds all three answers and notes the tick, so the list can be
        // required by the next poll.
        QTRY_COMPARE_WITH_TIMEOUT(collectedAnswers(), 3, 10000);
        const int collectedBy = ticks;
        // The expected list shows the first probe by its address and the second by its name, and
        // leaves out the one with neither.
        QTRY_VERIFY_WITH_TIMEOUT(listed({"127.0.0.2", "TQ70 B"}, 0) >= 0, 10000);
        QVERIFY2(lists.at(listed({"127.0.0.2", "TQ70 B"}, 0)).first <= collectedBy + 1,
                 "listed at the first poll after the answers came");
        // The first request exactly as the responder received it, byte for byte.
        QCOMPARE(responder.requests.value(0), QByteArray::fromHex("5149525499210100b80b001400"));

        responder.answering = {{"C7005678", "", "TQ70 B"}};
        // Only the second probe answers now. The next request comes with the next round, up to 12
        // s later.
        QTRY_COMPARE_WITH_TIMEOUT(responder.requests.size(), 2, 12000);
        const int afterRebroadcast = lists.size();
        QTRY_VERIFY_WITH_TIMEOUT(listed({"TQ70 B"}, afterRebroadcast) >= 0, 10000);
        // The first list after that request must already leave out the two silent probes.
        QCOMPARE(lists.at(afterRebroadcast).second, QStringList({"TQ70 B"}));
        seeker.cancelDiscoverNet();
        qunsetenv("TQ70_DISCOVERY_TARGET");
    }

    // The simulated probe answers with its own listen host, which the list shows.
    void simulatedProbeIsListed()
    {
        tq70sim::EngineConfig config;
        config.listenHost = "127.0.0.2";
        config.discoveryPort = 0;
        config.discoveryBindHost = "127.0.0.2";
        tq70sim::SimEngine probe(config);
        std::string error;
        QVERIFY2(probe.start(&error), error.c_str());
        qputenv("TQ70_DISCOVERY_TARGET", "127.0.0.2:" + QByteArray::number(probe.discoveryPort()));
        MXXSeeker seeker;
        QSignalSpy lists(&seeker, &MXXSeeker::discoveredNetDevices);
        seeker.discoverNet();
        seeker.setEnabledNetTimer(true);
        QCOMPARE(MXX_send_broadcast_net_message("255.255.255.255", 4455), 0);
        QVERIFY(lists.wait(10000));
        QCOMPARE(lists.at(0).at(0).toStringList(), QStringList({"127.0.0.2"}));
        seeker.cancelDiscoverNet();
        qunsetenv("TQ70_DISCOVERY_TARGET");
    }

    // With nothing answering the list is reported empty once per round of 16 ticks, and a second
    // discoverNet adds no second poll.
    void silentNetworkReportsOncePerRound()
    {
        DiscoveryResponder responder;
        qputenv("TQ70_DISCOVERY_TARGET", responder.target());
        MXXSeeker seeker;
        seeker.discoverNet();
        // Called twice on purpose: a second poll would double the reports.
        seeker.discoverNet();
        auto* timer = seeker.findChild<QTimer*>();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 500);
        // The 500 ms interval is checked, then cut to 5 ms so that two rounds pass quickly.
        timer->setInterval(5);
        int ticks = 0;
        connect(timer, &QTimer::timeout, this, [&] { ++ticks; });
        QList<int> reportedAt;
        connect(&seeker, &MXXSeeker::discoveredNetDevices, this, [&](const QStringList& devices) {
            QVERIFY(devices.isEmpty());
            reportedAt << ticks + 1;
        });
        seeker.setEnabledNetTimer(true);
        QTRY_VERIFY_WITH_TIMEOUT(reportedAt.size() >= 2, 10000);
        // Stopped before comparing, so no later report changes the list.
        seeker.setEnabledNetTimer(false);
        // 16 ticks per round give reports at the 16th and 32nd poll.
        QCOMPARE(reportedAt.mid(0, 2), QList<int>({16, 32}));
        // Each round broadcasts again, so at least two requests arrive.
        QTRY_VERIFY_WITH_TIMEOUT(responder.requests.size() >= 2, 10000);
        seeker.cancelDiscoverNet();
        qunsetenv("TQ70_DISCOVERY_TARGET");
    }
};

QTEST_GUILESS_MAIN(TestMXXSeeker)
#include "tst_mxxseeker.moc"
