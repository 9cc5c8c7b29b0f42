/*
 * Tests the network list seeker against a loopback TCP server that plays the list service.
 * ListServer waits for the seeker's five-byte request, then writes the prepared chunks 30 ms
 * apart, so the seeker must join a length or text that is split over several reads. Each row of
 * readsDeviceList gives the chunks and the device list that devicesFound must carry. The other
 * tests cover a second seek on the same seeker and a refused connection.
 */
#include "mxxnetseeker.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

// Lets the list be a test data column and be taken out of a QVariant with value().
Q_DECLARE_METATYPE(VirtualDeviceList)

namespace {

QByteArray lengthPrefix(int length)
{
    // Two-byte big-endian length in front of the text: 10 becomes 0x00 0x0A.
    return QByteArray(1, char(length >> 8)) + char(length & 0xFF);
}

// A list service on loopback: checks the request and answers with the given chunks, the later ones a moment
// apart so that they arrive separately.
class ListServer : public QObject
{
public:
    explicit ListServer(QList<QByteArray> chunks)
        : m_chunks(std::move(chunks))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Each new connection resets request and closedByPeer, so a second seek is checked
            // afresh.
            m_client = m_server.nextPendingConnection();
            request.clear();
            closedByPeer = false;
            connect(m_client, &QTcpSocket::disconnected, this, [this] { closedByPeer = true; });
            connect(m_client, &QTcpSocket::readyRead, this, [this] {
                request += m_client->readAll();
                // The reply starts only once the whole request has arrived, however many reads it
                // took.
                if (request.size() == 5)
                    sendChunk(0);
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    QByteArray request;
    bool closedByPeer = false;

private:
    void sendChunk(int index)
    {
        if (index >= m_chunks.size())
            return;
        m_client->write(m_chunks.at(index));
        m_client->flush();
        // The next chunk follows 30 ms later; past the last chunk, sendChunk does nothing.
        QTimer::singleShot(30, this, [this, index] { sendChunk(index + 1); });
    }

    QTcpServer m_server;
    QTcpSocket* m_client = nullptr;
    QList<QByteArray> m_chunks;
};

} // namespace

class TestMXXNetSeeker : public QObject
{
    Q_OBJECT
private slots:
    void readsDeviceList_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<VirtualDeviceList>("expected");

        // Ten bytes: three space-separated entries, and the last one has no bar and so an empty
        // value. The double space adds no entry.
        const QByteArray entries = "a|1 b|2  c";
        QTest::newRow("entries, one with an empty value")
            << QList<QByteArray>{lengthPrefix(entries.size()) + entries}
            << VirtualDeviceList{{"a", "1"}, {"b", "2"}, {"c", ""}};
        QTest::newRow("text in two packets after the length")
            << QList<QByteArray>{lengthPrefix(entries.size()), entries.left(4), entries.mid(4)}
            << VirtualDeviceList{{"a", "1"}, {"b", "2"}, {"c", ""}};
        QTest::newRow("length split")
            << QList<QByteArray>{lengthPrefix(3).left(1), lengthPrefix(3).mid(1) + "x|y"}
            << VirtualDeviceList{{"x", "y"}};
        // A zero byte inside the counted text; the expected list keeps only what comes before it.
        const QByteArray withZero = QByteArray("p|1", 3) + '\0' + "q|2";
        QTest::newRow("text ends at a zero byte")
            << QList<QByteArray>{lengthPrefix(withZero.size()) + withZero} << VirtualDeviceList{{"p", "1"}};
        // k appears twice and the later value is expected. "m||3" keeps m with an empty value, and
        // "n|" gives n an empty value.
        const QByteArray repeated = "k|1 k|2 m||3 n|";
        QTest::newRow("later key wins, extra pieces ignored")
            << QList<QByteArray>{lengthPrefix(repeated.size()) + repeated}
            << VirtualDeviceList{{"k", "2"}, {"m", ""}, {"n", ""}};
        QTest::newRow("empty list") << QList<QByteArray>{lengthPrefix(0)} << VirtualDeviceList{};
    }
    void readsDeviceList()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(VirtualDeviceList, expected);
        ListServer server(chunks);
        MXXNetSeeker seeker(QStringLiteral("127.0.0.1"), server.port());
        QSignalSpy found(&seeker, &MXXNetSeeker::devicesFound);
        seeker.seekForDevices();
        QVERIFY(found.wait(10000));
        // The request is the four letters followed by a zero byte.
        QCOMPARE(server.request, QByteArray("list", 5));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(found.at(0).at(1).value<VirtualDeviceList>(), expected);
        // The seeker is expected to close the connection after reading the list.
        QTRY_VERIFY_WITH_TIMEOUT(server.closedByPeer, 10000);
    }

    void seeksAgain()
    {
        const QByteArray entries = "a|1";
        ListServer server({lengthPrefix(entries.size()) + entries});
        MXXNetSeeker seeker(QStringLiteral("127.0.0.1"), server.port());
        QSignalSpy found(&seeker, &MXXNetSeeker::devicesFound);
        seeker.seekForDevices();
        QVERIFY(found.wait(10000));
        // A second seek on the same seeker must open a new connection and report again.
        seeker.seekForDevices();
        QVERIFY(found.wait(10000));
        QCOMPARE(found.at(1).at(1).value<VirtualDeviceList>(), VirtualDeviceList({{"a", "1"}}));
    }

    // A host that refuses the connection is only reported on standard output: no list is emitted.
    void refusedConnectionEmitsNothing()
    {
        QTcpSocket bound; // holds the port without listening on it
        QVERIFY(bound.bind(QHostAddress::LocalHost, 0));
        const quint16 port = bound.localPort();
        MXXNetSeeker seeker(QStringLiteral("127.0.0.1"), port);
        // The seeker's socket is its child, so the test can wait on that socket's error directly.
        auto* socket = seeker.findChild<QTcpSocket*>();
        QVERIFY(socket);
        QSignalSpy failed(socket, &QTcpSocket::errorOccurred);
        QSignalSpy found(&seeker, &MXXNetSeeker::devicesFound);
        seeker.seekForDevices();
        QVERIFY(failed.wait(10000));
        // Lets any queued signal run before checking that no list came.
        QCoreApplication::processEvents();
        QVERIFY(found.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMXXNetSeeker)
#include "tst_mxxnetseeker.moc"
