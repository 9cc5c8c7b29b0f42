#ifndef MXX_CPP_M23PROTOCOL_H
#define MXX_CPP_M23PROTOCOL_H

#include "m23_comm.h"
#include "protocol.h"

#include <QMetaType>
#include <QRecursiveMutex>
#include <QString>

#include <memory>

struct MXX_context;
struct MXX_frame;

Q_DECLARE_METATYPE(M23_status_info)

// The file-transfer family (7): named device files moved in chunks under one family lock, and the status-info
// frame 9405, which it posts by value. Base of the M26 and M48 protocols, which act on the status info.
class M23Protocol : public Protocol
{
    Q_OBJECT
public:
    M23Protocol();
    ~M23Protocol() override;

    void bind(int connId, QThread* worker) override;
    int type() const override { return 7; }

    // Whole transfers under the family lock, time-out 1000 ms; true when the codec returned 0.
    bool fileWrite(const QString& name, const unsigned char* data, unsigned length, unsigned argument1,
                   unsigned argument2, unsigned largestChunk);
    bool fileRead(const QString& name, unsigned char* destination, unsigned length, unsigned argument1,
                  unsigned argument2, unsigned largestChunk);

protected:
    // Serialises whole transfers; shared with a derived family's worker.
    const std::shared_ptr<QRecursiveMutex>& familyLock() const { return m_lock; }

private:
    std::shared_ptr<QRecursiveMutex> m_lock;
};

namespace detail {

// Frame 9405: posts the first eight payload bytes as an M23_status_info (missing bytes read 0).
int M23EventStatusInfo(int connId, MXX_context* context, const MXX_frame* frame, void* owner);

} // namespace detail

#endif
