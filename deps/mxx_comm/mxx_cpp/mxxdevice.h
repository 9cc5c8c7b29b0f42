#ifndef MXX_CPP_MXXDEVICE_H
#define MXX_CPP_MXXDEVICE_H

#include "protocol.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class QThread;
struct MXX_context;

// One device link: opens it by connection string, learns the device family and delivers the device's
// unsolicited data, in order and never nested, to the registered protocol objects on the object's thread.
//
// Threads: connected() and connectionError() are emitted on the transport library's thread; link loss is
// handed to the object's thread, which resets the device and then emits disconnected(). Connect all three
// queued.
class MXXDevice : public QObject
{
    Q_OBJECT
public:
    MXXDevice();
    ~MXXDevice() override;

    // True when the link is being opened; identification follows asynchronously. False when the string is
    // refused or this object already holds a link.
    bool connect(const QString& connString);

    QString name() const;
    int type() const { return m_familyId.load(std::memory_order_acquire); }
    int connId() const { return m_connId.load(std::memory_order_acquire); }
    QString connString() const;

    // Binds the protocol to the link; only once identified and once per protocol.
    bool registerProtocol(std::shared_ptr<Protocol> protocol);

    bool event(QEvent* event) override;

public slots:
    int onConnected(int familyId);
    int onConnectionError();
    // Link loss, on the object's thread: unbinds and drops the protocols, clears string, id and family, then
    // emits disconnected(); inside a delivery it waits until the delivery loop has finished.
    int onDisconnected();

signals:
    void connected();
    void connectionError();
    void disconnected();

private:
    void deliverPending();
    void resetAfterLinkLoss();
    void setConnString(const QString& connString);

    std::atomic<int> m_familyId{0};
    std::atomic<int> m_connId{-1};
    mutable QMutex m_connStringLock;
    QString m_connString;
    std::vector<std::shared_ptr<Protocol>> m_protocols;
    std::deque<QVariant> m_pending;
    bool m_dispatching = false;
    bool m_resetPending = false;
    QThread* m_worker;
};

namespace detail {

// Callbacks of the message layer; they run on the link's library thread with the device as owner.
void MXXDevConnected(int connId, MXX_context* context, int familyId, void* owner);
void MXXDevConnectionError(int connId, MXX_context* context, void* owner);
void MXXDevDisconnected(int connId, MXX_context* context, void* owner);

} // namespace detail

#endif
