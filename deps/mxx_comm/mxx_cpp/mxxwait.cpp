/*
 * Runs a short pass of the main thread's event loop for callers that wait, ignoring its three
 * arguments. It counts nested passes so that idleLoopActive lets MXXDevice hold delivery back
 * while a pass runs.
 */
#include "mxxwait.h"

#include <QCoreApplication>
#include <QThread>

int MXXWait::m_nest_depth = 0;

namespace {

struct NestLevel
{
    explicit NestLevel(int& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~NestLevel() { --m_depth; }
    int& m_depth;
};

} // namespace

int MXXWait::wait(int, int, int)
{
    Q_ASSERT_X(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(),
               "MXXWait::wait", "Error MXXWait must be called from the main thread!");
    NestLevel level(m_nest_depth);
    // Processes for at most 100 ms and leaves user input queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 100);
    return 0;
}

bool MXXWait::idleLoopActive()
{
    return m_nest_depth != 0;
}
