/*
 * Opens links through the layer for the tests and records each link's callbacks into the
 * LinkRecord that TestLink passes as owner, so tests can wait on the record's condition variable
 * for connects, closes and hooked frames. Every record callback casts the owner back to a
 * LinkRecord, so a record has to outlive its link's callbacks; the destructor closes the link and
 * waits for the closed callback before the record goes. Links opened without a probe of their own
 * get markOpenProbe, which adds the id to a process-wide set that waitOpen waits on.
 */
#include "test_link.h"

#include <set>

#include <gtest/gtest.h>

namespace {
std::mutex openMutex;
std::condition_variable openChanged;
// Ids are only ever inserted, so once an id is marked, waitOpen for it returns true at once.
std::set<int> openIds;

// The reader threads of closed links are joined by the library's next connect or its shut; shut it at the end
// as a program does, so none is left unjoined.
struct LibraryShutAtEnd : ::testing::Environment
{
    void TearDown() override { MXX_shut(); }
};
const ::testing::Environment *const libraryShutAtEnd = ::testing::AddGlobalTestEnvironment(new LibraryShutAtEnd);
} // namespace

wire::Frame toWireFrame(const MXX_frame *frame)
{
    wire::Frame f;
    f.id = frame->id;
    f.word = frame->word;
    f.status = frame->status;
    const unsigned char *p = MXX_frame_payload(frame);
    f.payload.assign(p, p + MXX_frame_payload_size(frame));
    return f;
}

void recordConnected(int, MXX_context *, int familyId, void *owner)
{
    auto *r = static_cast<LinkRecord *>(owner);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->family = familyId;
    ++r->connectedCalls;
    r->changed.notify_all();
}

void recordClosed(int, MXX_context *, void *owner)
{
    auto *r = static_cast<LinkRecord *>(owner);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->closed = true;
    r->changed.notify_all();
}

int recordHook(int, MXX_context *, const MXX_frame *frame, void *owner)
{
    auto *r = static_cast<LinkRecord *>(owner);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->hooked.push_back(toWireFrame(frame));
    r->changed.notify_all();
    return 0;
}

int markOpenProbe(int connId, int)
{
    std::lock_guard<std::mutex> lock(openMutex);
    openIds.insert(connId);
    openChanged.notify_all();
    return 0;
}

bool waitOpen(int connId, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(openMutex);
    return openChanged.wait_for(lock, limit, [&] { return openIds.count(connId) > 0; });
}

TestLink::TestLink(const std::string &connString, MXX_probe_fn probe, MXX_probe_test_fn probeTest)
{
    int result = MXX_connect(connString.c_str(), &m_id, recordConnected, nullptr, recordClosed,
                             probe ? probe : markOpenProbe, probeTest, &m_record);
    EXPECT_EQ(result, 0);
    // With a caller's probe there is no wait here; those tests wait on connectedCalls themselves.
    if (!probe) {
        EXPECT_TRUE(waitOpen(m_id));
    }
}

bool TestLink::close()
{
    MXX_disconnect(m_id);
    return m_record.waitFor([&] { return m_record.closed; });
}

TestLink::~TestLink()
{
    close();
}
