#include "devicesignalrelay.h"
#include "mxx_comm.h"
#include "mxxdevice.h"
#include "mxxdeviceevent.h"
#include "mxxseeker.h"
#include "mxxwait.h"
#include "probepeer.h"
#include "protocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

constexpr uint16_t DataFrameId = 10050;

// Posts each data frame's payload to the device, as the families' frame handlers do.
int postDataFrame(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    if (!owner)
        return 0;
    const QByteArray payload(reinterpret_cast<const char*>(MXX_frame_payload(frame)), MXX_frame_payload_size(frame));
    QCoreApplication::postEvent(static_cast<QObject*>(owner), new MXXDeviceEvent(12, QVariant(payload)));
    return 0;
}

// Records what it receives into a log shared with its sibling; an optional action runs inside receiveData.
class RecordingProtocol : public Protocol
{
public:
    RecordingProtocol(QString name, QStringList& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }

    void bind(int connId, QThread* worker) override
    {
        Protocol::bind(connId, worker);
        MXX_hook_async_event(connId, DataFrameId, postDataFrame);
    }
    int type() const override { return 12; }
    bool receiveData(QVariant& data) override
    {
        ++m_depth;
        m_maxDepth = std::max(m_maxDepth, m_depth);
        m_log << m_name + data.toByteArray();
        if (onReceive)
            onReceive(data.toByteArray());
        --m_depth;
        return true;
    }

    std::function<void(const QByteArray&)> onReceive;
    int m_maxDepth = 0;

private:
    QString m_name;
    QStringList& m_log;
    int m_depth = 0;
};

// Counts what reaches the device object: data events and queued calls (the link-loss reset).
class CountingDevice : public MXXDevice
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == MXXDeviceEvent::EventType)
            ++dataEvents;
        else if (e->type() == QEvent::MetaCall)
            ++queuedCalls;
        return MXXDevice::event(e);
    }
    int dataEvents = 0;
    int queuedCalls = 0;
};

// A loopback TCP port that refuses connections: bound, so nobody else takes it, but not listening.
class RefusingPort
{
public:
    RefusingPort()
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }

    QString connString() const
    {
        char out[MXX_CONN_STRING_SIZE] = {};
        MXX_make_net_conn_string(out, "127.0.0.1", m_port);
        return QString::fromLatin1(out);
    }
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

// A nested event loop, as a modal dialog runs one, until the condition holds.
void spinUntil(const std::function<bool()>& condition)
{
    QVERIFY(QTest::qWaitFor(condition, 10000));
}

} // namespace

class TestMXXDevice : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MXXSeeker> m_seeker;
    QStringList m_log;

    // A device identified on the peer's link, with two recording protocols registered.
    struct Fixture
    {
        ProbePeer peer;
        std::unique_ptr<CountingDevice> device = std::make_unique<CountingDevice>();
        DeviceSignalRelay relay{device.get()};
        std::shared_ptr<RecordingProtocol> first;
        std::shared_ptr<RecordingProtocol> second;
    };

    void connectFixture(Fixture& f)
    {
        QSignalSpy connected(&f.relay, &DeviceSignalRelay::connected);
        QVERIFY(f.device->connect(QString::fromLatin1(f.peer.connString())));
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);
        QCOMPARE(f.device->type(), 12);
        f.first = std::make_shared<RecordingProtocol>("a", m_log);
        f.second = std::make_shared<RecordingProtocol>("b", m_log);
        QVERIFY(f.device->registerProtocol(f.first));
        QVERIFY(f.device->registerProtocol(f.second));
    }

private slots:
    void initTestCase() { m_seeker = std::make_unique<MXXSeeker>(); }
    void cleanupTestCase() { m_seeker.reset(); }
    void init() { m_log.clear(); }

    void deliversToProtocolsInRegistrationOrder()
    {
        Fixture f;
        connectFixture(f);
        QVERIFY(f.first->isBound());
        QCOMPARE(f.first->connId(), f.device->connId());
        for (const char* payload : {"1", "2", "3"})
            QVERIFY(f.peer.send(wireFrame(DataFrameId, payload)));
        QTRY_COMPARE_WITH_TIMEOUT(m_log.size(), 6, 10000);
        QCOMPARE(m_log, QStringList({"a1", "b1", "a2", "b2", "a3", "b3"}));
    }

    void registerProtocolEdgeCases()
    {
        QStringList log;
        auto early = std::make_shared<RecordingProtocol>("x", log);
        MXXDevice idle;
        QCOMPARE(idle.name(), QStringLiteral("Unknown"));
        QVERIFY(!idle.registerProtocol(early));
        QVERIFY(!early->isBound());

        Fixture f;
        connectFixture(f);
        QVERIFY(!f.device->registerProtocol(f.first));
        QVERIFY(!f.device->registerProtocol(nullptr));
        QVERIFY(f.device->registerProtocol(early));
        QVERIFY(!f.device->connect(QString::fromLatin1(f.peer.connString())));
        QVERIFY(!idle.connect(QString()));
        QCOMPARE(idle.connId(), -1);
    }

    // A receiver spinning a nested event loop (as a modal dialog does) gets no further event until it returns;
    // the events that arrived meanwhile follow in order.
    void deliveryNeverNests()
    {
        Fixture f;
        connectFixture(f);
        QStringList seenInsideLoop;
        f.first->onReceive = [&](const QByteArray& payload) {
            if (payload != "1")
                return;
            f.peer.send(wireFrame(DataFrameId, "2") + wireFrame(DataFrameId, "3"));
            spinUntil([&] { return f.device->dataEvents == 3; });
            seenInsideLoop = m_log;
        };
        QVERIFY(f.peer.send(wireFrame(DataFrameId, "1")));
        QTRY_COMPARE_WITH_TIMEOUT(m_log.size(), 6, 10000);
        QCOMPARE(seenInsideLoop, QStringList({"a1"}));
        QCOMPARE(m_log, QStringList({"a1", "b1", "a2", "b2", "a3", "b3"}));
        QCOMPARE(f.first->m_maxDepth, 1);
        QCOMPARE(f.second->m_maxDepth, 1);
    }

    // Events that come in during the idle wait are held and handed out before the next one.
    void idleWaitHoldsDelivery()
    {
        Fixture f;
        connectFixture(f);
        QVERIFY(!MXXWait::idleLoopActive());
        QVERIFY(f.peer.send(wireFrame(DataFrameId, "1")));
        bool activeInside = false;
        f.first->onReceive = [&](const QByteArray&) { activeInside = MXXWait::idleLoopActive(); };
        const QDeadlineTimer deadline(10000);
        while (f.device->dataEvents == 0 && !deadline.hasExpired())
            MXXWait::wait(0, 0, 0);
        QCOMPARE(f.device->dataEvents, 1);
        QVERIFY(m_log.isEmpty());
        QVERIFY(!MXXWait::idleLoopActive());
        QVERIFY(f.peer.send(wireFrame(DataFrameId, "2")));
        QTRY_COMPARE_WITH_TIMEOUT(m_log, QStringList({"a1", "b1", "a2", "b2"}), 10000);
        QVERIFY(!activeInside);
    }

    void linkLossResetsBeforeDisconnected()
    {
        Fixture f;
        connectFixture(f);
        QVERIFY(f.device->name() != QStringLiteral("Unknown"));
        QSignalSpy firstBound(f.first.get(), &Protocol::bindStateChanged);
        QSignalSpy secondBound(f.second.get(), &Protocol::bindStateChanged);
        QStringList atDisconnect;
        QObject::connect(f.device.get(), &MXXDevice::disconnected, this, [&] {
            atDisconnect << QString::number(f.first->isBound()) << QString::number(f.second->isBound())
                         << f.device->name() << QString::number(f.device->type())
                         << QString::number(f.device->connId()) << f.device->connString()
                         << QString::number(firstBound.count()) << QString::number(secondBound.count());
        });
        QSignalSpy disconnected(&f.relay, &DeviceSignalRelay::disconnected);
        f.peer.closeLink();
        QVERIFY(disconnected.wait(10000));
        QCOMPARE(atDisconnect, QStringList({"0", "0", "Unknown", "0", "-1", "", "1", "1"}));
        QCOMPARE(firstBound.at(0).at(0).toBool(), false);
        QVERIFY(!f.device->registerProtocol(std::make_shared<RecordingProtocol>("c", m_log)));
    }

    // A link that cannot be opened reports the error with string and id untouched; its close then resets the
    // device and reports disconnected().
    void connectionErrorThenClosed()
    {
        RefusingPort refusing;
        QVERIFY(refusing.port() != 0);
        MXXDevice device;
        DeviceSignalRelay relay(&device);
        QStringList seen;
        QObject::connect(&relay, &DeviceSignalRelay::connectionError, this, [&] {
            seen << "error" << device.connString() << QString::number(device.connId() != -1);
        });
        QObject::connect(&relay, &DeviceSignalRelay::disconnected, this,
                         [&] { seen << "disconnected" << device.connString() << QString::number(device.connId()); });
        QSignalSpy connected(&relay, &DeviceSignalRelay::connected);
        QVERIFY(device.connect(refusing.connString()));
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 6, 10000);
        QCOMPARE(seen, QStringList({"error", refusing.connString(), "1", "disconnected", "", "-1"}));
        QVERIFY(connected.isEmpty());
        QCOMPARE(device.name(), QStringLiteral("Unknown"));
        QCOMPARE(device.type(), 0);
    }

    // Link loss while a receiver sits in a nested loop: the reset waits until the delivery loop has handed out
    // the events that came before the loss, then unbinds and reports.
    void linkLossDuringDeliveryWaitsForTheWalk()
    {
        Fixture f;
        connectFixture(f);
        QSignalSpy disconnected(&f.relay, &DeviceSignalRelay::disconnected);
        bool boundInsideLoop = false;
        f.first->onReceive = [&](const QByteArray& payload) {
            if (payload != "1")
                return;
            f.peer.send(wireFrame(DataFrameId, "2"));
            f.peer.closeLink();
            spinUntil([&] { return f.device->queuedCalls >= 1; });
            boundInsideLoop = f.second->isBound() && disconnected.isEmpty() && f.device->type() == 12;
        };
        QVERIFY(f.peer.send(wireFrame(DataFrameId, "1")));
        QVERIFY(disconnected.wait(10000));
        QVERIFY(boundInsideLoop);
        QCOMPARE(m_log, QStringList({"a1", "b1", "a2", "b2"}));
        QVERIFY(!f.first->isBound());
        QVERIFY(!f.second->isBound());
        QCOMPARE(f.device->name(), QStringLiteral("Unknown"));
    }

    // A receiver's nested loop may delete the device (a tab closed on a connection error): the delivery loop
    // then stops without touching it.
    void deviceDeletedInsideReceiver()
    {
        Fixture f;
        connectFixture(f);
        f.first->onReceive = [&](const QByteArray&) {
            const QPointer<MXXDevice> device(f.device.get());
            f.device.release()->deleteLater();
            spinUntil([&] { return device.isNull(); });
        };
        QVERIFY(f.peer.send(wireFrame(DataFrameId, "1") + wireFrame(DataFrameId, "2")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.device, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f.peer.linkBroken(), 10000);
        QCOMPARE(m_log, QStringList({"a1"}));
    }

    // Destroying the device while frames pour in: no handler or closed event may reach the freed object.
    void destroyDuringTraffic()
    {
        for (int round = 0; round < 4; ++round) {
            Fixture f;
            connectFixture(f);
            f.peer.startFlood(DataFrameId);
            QTRY_VERIFY_WITH_TIMEOUT(m_log.size() > 20 * (round + 1), 10000);
            f.device.reset();
            QTRY_VERIFY_WITH_TIMEOUT(f.peer.linkBroken(), 10000);
            f.peer.stopFlood();
            QCoreApplication::processEvents();
        }
    }

    void destroyWhileIdentifying()
    {
        ProbePeer peer;
        auto device = std::make_unique<MXXDevice>();
        QVERIFY(device->connect(QString::fromLatin1(peer.connString())));
        const int id = device->connId();
        device.reset();
        QTRY_COMPARE_WITH_TIMEOUT(MXX_get_conn_state_id(id), 0, 10000);
        QCoreApplication::processEvents();
    }
};

QTEST_GUILESS_MAIN(TestMXXDevice)
#include "tst_mxxdevice.moc"
