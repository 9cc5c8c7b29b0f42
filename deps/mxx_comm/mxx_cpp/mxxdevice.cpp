#include "mxxdevice.h"

#include "mdd.h"
#include "mxx_comm.h"
#include "mxxdeviceevent.h"
#include "mxxwait.h"

#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

void printLine(const char* prefix, const QString& text)
{
    std::fprintf(stdout, "%s%s\n", prefix, text.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

MXXDevice::MXXDevice()
    : m_worker(new QThread)
{
    m_worker->start(QThread::InheritPriority);
}

MXXDevice::~MXXDevice()
{
    const int id = connId();
    if (id != -1) {
        // No callback of the link reaches this object once detached; the close then runs on its own.
        MXX_detach_owner(id);
        MXX_disconnect(id);
    }
    m_worker->quit();
    m_worker->wait();
    delete m_worker;
}

bool MXXDevice::connect(const QString& connString)
{
    if (connId() != -1)
        return false;
    // The string is in place before the link can report anything, so its error line names it.
    setConnString(connString);
    int id = -1;
    const QByteArray encoded = connString.toLocal8Bit();
    if (MXX_connect(encoded.constData(), &id, detail::MXXDevConnected, detail::MXXDevConnectionError,
                    detail::MXXDevDisconnected, MDD_probe, MDD_test_probe, this) != 0) {
        setConnString(QString());
        return false;
    }
    m_connId.store(id, std::memory_order_release);
    return true;
}

QString MXXDevice::name() const
{
    const QString string = connString();
    if (string.isEmpty())
        return QStringLiteral("Unknown");
    char in[MXX_CONN_STRING_SIZE] = {};
    const QByteArray utf8 = string.toUtf8();
    std::memcpy(in, utf8.constData(), std::min<size_t>(utf8.size(), sizeof in - 1));
    char out[MXX_CONN_STRING_SIZE] = {};
    comm_get_devid_string(in, out);
    return QString::fromUtf8(out, int(strnlen(out, sizeof out)));
}

void MXXDevice::setConnString(const QString& connString)
{
    QMutexLocker locker(&m_connStringLock);
    m_connString = connString;
}

QString MXXDevice::connString() const
{
    QMutexLocker locker(&m_connStringLock);
    return m_connString;
}

bool MXXDevice::registerProtocol(std::shared_ptr<Protocol> protocol)
{
    if (!protocol || type() == 0)
        return false;
    if (std::find(m_protocols.begin(), m_protocols.end(), protocol) != m_protocols.end())
        return false;
    m_protocols.push_back(protocol);
    protocol->bind(connId(), m_worker);
    return true;
}

bool MXXDevice::event(QEvent* event)
{
    if (event->type() != MXXDeviceEvent::EventType)
        return QObject::event(event);
    m_pending.push_back(std::move(static_cast<MXXDeviceEvent*>(event)->data()));
    if (!m_dispatching && !MXXWait::idleLoopActive())
        deliverPending();
    return true;
}

// Hands every pending payload to every protocol in registration order. Events that arrive while a receiver
// runs a nested event loop only join the queue; this loop delivers them when the receiver returns.
void MXXDevice::deliverPending()
{
    const QPointer<MXXDevice> alive(this);
    m_dispatching = true;
    while (!m_pending.empty()) {
        QVariant payload = std::move(m_pending.front());
        m_pending.pop_front();
        // By index: a receiver may register another protocol while the walk runs.
        for (size_t i = 0; i < m_protocols.size(); ++i) {
            const std::shared_ptr<Protocol> protocol = m_protocols[i];
            protocol->receiveData(payload);
            if (!alive)
                return;
        }
    }
    m_dispatching = false;
    if (m_resetPending)
        resetAfterLinkLoss();
}

int MXXDevice::onConnected(int familyId)
{
    m_familyId.store(familyId, std::memory_order_release);
    emit connected();
    return 0;
}

int MXXDevice::onConnectionError()
{
    printLine("connection error ", connString());
    emit connectionError();
    return 0;
}

// Runs on the object's thread; while the delivery loop walks the protocols the reset waits for its end.
int MXXDevice::onDisconnected()
{
    if (m_dispatching)
        m_resetPending = true;
    else
        resetAfterLinkLoss();
    return 0;
}

void MXXDevice::resetAfterLinkLoss()
{
    m_resetPending = false;
    printLine("disconnected ", connString());
    for (const std::shared_ptr<Protocol>& protocol : m_protocols)
        protocol->unbind();
    m_worker->quit();
    m_worker->wait();
    m_protocols.clear();
    m_pending.clear();
    setConnString(QString());
    m_connId.store(-1, std::memory_order_release);
    m_familyId.store(0, std::memory_order_release);
    emit disconnected();
}

namespace detail {

void MXXDevConnected(int, MXX_context*, int familyId, void* owner)
{
    static_cast<MXXDevice*>(owner)->onConnected(familyId);
}

void MXXDevConnectionError(int, MXX_context*, void* owner)
{
    static_cast<MXXDevice*>(owner)->onConnectionError();
}

// The reset must not run on the library thread while the object's thread reads the fields or walks the
// protocols, so the closed event only queues it. A device destroyed meanwhile drops the queued call.
void MXXDevDisconnected(int, MXX_context*, void* owner)
{
    auto* device = static_cast<MXXDevice*>(owner);
    QMetaObject::invokeMethod(device, [device] { device->onDisconnected(); }, Qt::QueuedConnection);
}

} // namespace detail
