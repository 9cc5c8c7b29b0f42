/*
 * Moves named device files through M23_file_write and M23_file_read, each whole transfer holding a
 * recursive mutex that is shared through familyLock with a derived family's code. bind hooks the
 * status-info frame, whose handler decodes two 32-bit words and posts the M23_status_info by
 * value.
 */
#include "m23protocol.h"

#include "framehandlers.h"
#include "mxx_comm.h"
#include "mxx_pack.h"

#include <QMutexLocker>

namespace {

constexpr int FamilyId = 7;
constexpr int TransferTimeoutMs = 1000;

} // namespace

// Held by shared_ptr so another object given familyLock uses this same mutex; a recursive mutex
// lets a thread that already holds it lock it again.
M23Protocol::M23Protocol() : m_lock(std::make_shared<QRecursiveMutex>())
{
    qRegisterMetaType<M23_status_info>("M23_status_info");
}

M23Protocol::~M23Protocol() = default;

void M23Protocol::bind(int connId, QThread*)
{
    Protocol::bind(connId, nullptr);
    MXX_hook_async_event(connId, M23_STATUS_INFO_FRAME, detail::M23EventStatusInfo);
}

bool M23Protocol::fileWrite(const QString& name, const unsigned char* data, unsigned length,
                            unsigned argument1, unsigned argument2, unsigned largestChunk)
{
    QMutexLocker locker(m_lock.get());
    const QByteArray utf8 = name.toUtf8();
    // No count of moved bytes is asked for, so only the codec's result is reported.
    return M23_file_write(connId(), utf8.constData(), data, length, argument1, argument2, largestChunk,
                          nullptr, TransferTimeoutMs, 1) == 0;
}

bool M23Protocol::fileRead(const QString& name, unsigned char* destination, unsigned length,
                           unsigned argument1, unsigned argument2, unsigned largestChunk)
{
    QMutexLocker locker(m_lock.get());
    const QByteArray utf8 = name.toUtf8();
    return M23_file_read(connId(), utf8.constData(), destination, length, argument1, argument2, largestChunk,
                         nullptr, TransferTimeoutMs, 1) == 0;
}

namespace detail {

int M23EventStatusInfo(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    unsigned char bytes[M23_STATUS_INFO_SIZE];
    // At most sizeof bytes are copied from the payload.
    FrameHandlers::copyPayload(frame, bytes, sizeof bytes);
    M23_status_info info;
    info.word0 = mxx_get_u32(bytes);
    info.word1 = mxx_get_u32(bytes + 4);
    FrameHandlers::post(FamilyId, owner, QVariant::fromValue(info));
    // 0 is returned whatever the outcome of the post.
    return 0;
}

} // namespace detail
