#ifndef MXX_CPP_PROTOCOL_H
#define MXX_CPP_PROTOCOL_H

#include <QObject>
#include <QVariant>

#include <atomic>

class QThread;

// Base of the per-family protocol objects: holds the link's connection id while bound and receives the
// payloads the device object delivers.
class Protocol : public QObject
{
    Q_OBJECT
public:
    Protocol();
    ~Protocol() override;

    // Subclasses that hook unsolicited frames call the base, then register their hooks.
    virtual void bind(int connId, QThread* worker);
    virtual void unbind();
    virtual int type() const = 0;

    bool isBound() const { return connId() != -1; }
    // Closes the bound link; false when unbound or when the close failed.
    bool disconnectDevice();
    // The bound link's connection id, -1 while unbound.
    int connId() const { return m_connId.load(std::memory_order_acquire); }

public slots:
    // True when the payload was this family's and has been turned into a signal.
    virtual bool receiveData(QVariant& data);

signals:
    void bindStateChanged(bool bound);

private:
    std::atomic<int> m_connId{-1};
};

#endif
