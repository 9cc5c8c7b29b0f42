/* Frame layer: links, receive parser and dispatch, command transaction, hooks. */
#include "mxx_comm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mxx_context.h"

/* Guards the list of open contexts and every field the caller's threads share with the link's thread. */
static pthread_mutex_t layerLock = PTHREAD_MUTEX_INITIALIZER;
/* Singly linked list of registered contexts, newest first; read and changed only under layerLock. */
static MXX_context *openContexts;

/* Request frames of up to this size are built in a small buffer, so the probes sent from the library's threads
 * stay light on stack. */
#define MXX_SMALL_FRAME 512

/* out must hold n + MXX_FRAME_OVERHEAD bytes; returns that size, or -1 for a bad length or a null
   payload. */
int MXX_make_command(unsigned char *out, int id, const void *payload, int n, int word)
{
    if (n < 0 || n > MXX_MAX_PAYLOAD || (n > 0 && !payload))
        return -1;
    memcpy(out, MXX_MAGIC, 4);
    out[4] = (unsigned char)(id & 0xFF);
    out[5] = (unsigned char)((id >> 8) & 0xFF);
    /* The length field is n + 1, little-endian: a 3-byte payload writes 4, 0. */
    out[6] = (unsigned char)((n + 1) & 0xFF);
    out[7] = (unsigned char)((n + 1) >> 8);
    out[8] = (unsigned char)(word & 0xFF);
    out[9] = (unsigned char)((word >> 8) & 0xFF);
    out[10] = 0;
    /* Byte 11 holds mxx_xor of bytes 0 to 10; the byte after the payload holds mxx_xor of the
       payload, taken over no bytes when n is 0. */
    out[11] = mxx_xor(out, 11);
    if (n > 0)
        memcpy(out + MXX_HEADER_SIZE, payload, (size_t)n);
    out[MXX_HEADER_SIZE + n] = mxx_xor(out + MXX_HEADER_SIZE, n);
    return n + MXX_FRAME_OVERHEAD;
}

/* ---- contexts ---- */

static MXX_context *find_locked(int connId)
{
    for (MXX_context *c = openContexts; c; c = c->next)
        if (c->connId == connId)
            return c;
    return NULL;
}

static void unlink_locked(MXX_context *context)
{
    for (MXX_context **at = &openContexts; *at; at = &(*at)->next) {
        if (*at == context) {
            *at = context->next;
            context->next = NULL;
            return;
        }
    }
}

static MXX_context *context_new(MXX_connected_fn connected, MXX_connection_error_fn connectionError,
                                MXX_closed_fn closed, MXX_probe_fn probe, MXX_probe_test_fn probeTest, void *owner)
{
    /* Zeroed, so identified, attempt, pins, dead, detached and rxConnIdKnown all start at 0. */
    MXX_context *c = calloc(1, sizeof *c);
    if (!c)
        return NULL;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    /* Recursive, so a callback running under WITH_OWNER can call MXX_detach_owner for its own link
       without deadlocking on this lock. */
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&c->ownerLock, &attr);
    pthread_mutexattr_destroy(&attr);
    c->owner = owner;
    atomic_init(&c->tries, 1);
    atomic_init(&c->hookCount, 0);
    atomic_init(&c->catchAll, NULL);
    c->connected = connected;
    c->connectionError = connectionError;
    c->closed = closed;
    c->probe = probe;
    c->probeTest = probeTest;
    c->connId = -1;
    return c;
}

static void context_free(MXX_context *context)
{
    pthread_mutex_destroy(&context->ownerLock);
    free(context);
}

/* Lists the context with one pin held by the caller, so a close event before the caller unpins
   cannot free it. */
static void register_pinned(MXX_context *context, int connId)
{
    pthread_mutex_lock(&layerLock);
    context->connId = connId;
    context->pins = 1;
    context->next = openContexts;
    openContexts = context;
    pthread_mutex_unlock(&layerLock);
}

/* Drops a pin; the context is freed when it is closed and nobody holds it any more. */
static void unpin(MXX_context *context)
{
    pthread_mutex_lock(&layerLock);
    /* Frees only when the last pin goes and on_closed has marked the context dead; an open context
       with no pins stays listed. */
    int release = --context->pins == 0 && context->dead;
    pthread_mutex_unlock(&layerLock);
    if (release)
        context_free(context);
}

MXX_context *MXX_attach_context(int connId, MXX_connected_fn connected, MXX_connection_error_fn connectionError,
                                MXX_closed_fn closed, MXX_probe_fn probe, MXX_probe_test_fn probeTest, void *owner)
{
    MXX_context *c = context_new(connected, connectionError, closed, probe, probeTest, owner);
    if (!c)
        return NULL;
    register_pinned(c, connId);
    /* The registration pin is dropped at once, so from here only the closed event frees the
       context and the returned pointer is valid until then. */
    unpin(c);
    return c;
}

int MXX_connect(const char *connString, int *connId, MXX_connected_fn connected,
                MXX_connection_error_fn connectionError, MXX_closed_fn closed, MXX_probe_fn probe,
                MXX_probe_test_fn probeTest, void *owner)
{
    if (!connString || !*connString || !connId)
        return -1;
    MXX_context *c = context_new(connected, connectionError, closed, probe, probeTest, owner);
    if (!c)
        return -1;
    /* Listed before the link opens, so its first events find it; pinned until the id is known. */
    register_pinned(c, -1);
    int id = -1;
    /* The context is the callback argument, so every event of this link reaches MXX_event_proc
       with it. */
    if (comm_connect(&id, connString, MXX_event_proc, COMM_MAX_RX_CHUNK, 200, c) != 0) {
        pthread_mutex_lock(&layerLock);
        /* A failed open leaves the context unlisted and freed, and *connId untouched. */
        unlink_locked(c);
        pthread_mutex_unlock(&layerLock);
        context_free(c);
        return -1;
    }
    pthread_mutex_lock(&layerLock);
    /* A close event during comm_connect has already unlisted the context and set dead, so the id
       is not stored then. */
    if (!c->dead)
        c->connId = id;
    pthread_mutex_unlock(&layerLock);
    *connId = id;
    /* If the link has already closed, this last unpin frees the context. */
    unpin(c);
    return 0;
}

int MXX_disconnect(int connId)
{
    return comm_disconnect(connId);
}

int MXX_detach_owner(int connId)
{
    pthread_mutex_lock(&layerLock);
    MXX_context *c = find_locked(connId);
    /* The pin keeps a concurrent close from freeing the context between dropping layerLock and
       taking ownerLock. */
    if (c)
        ++c->pins;
    pthread_mutex_unlock(&layerLock);
    if (!c)
        return -1;
    /* Waits for a running callback; none starts with the owner afterwards. */
    pthread_mutex_lock(&c->ownerLock);
    /* WITH_OWNER checks detached, so the connected, error, closed and hook callbacks stop; the
       probe and probe-test callbacks and the response slots keep working. */
    c->detached = 1;
    c->owner = NULL;
    pthread_mutex_unlock(&c->ownerLock);
    unpin(c);
    return 0;
}

void MXX_set_cmd_num_try(int connId, int tries)
{
    pthread_mutex_lock(&layerLock);
    MXX_context *c = find_locked(connId);
    /* An unknown id is ignored. Probe tests call this on the link's thread, and the dispatch path
       does not hold layerLock then. */
    if (c)
        atomic_store(&c->tries, tries);
    pthread_mutex_unlock(&layerLock);
}

int MXX_get_cmd_num_try(int connId)
{
    pthread_mutex_lock(&layerLock);
    MXX_context *c = find_locked(connId);
    int tries = c ? atomic_load(&c->tries) : 1;
    pthread_mutex_unlock(&layerLock);
    return tries;
}

int MXX_hook_async_event(int connId, int frameId, MXX_hook_fn handler)
{
    int result = 0;
    pthread_mutex_lock(&layerLock);
    /* Every listed context with this id gets the hook; several can share one, such as -1 while
       connects are in progress. */
    for (MXX_context *c = openContexts; c; c = c->next) {
        if (c->connId != connId)
            continue;
        int count = atomic_load_explicit(&c->hookCount, memory_order_relaxed);
        int present = 0;
        for (int i = 0; i < count && !present; ++i)
            present = c->hooks[i].id == frameId && c->hooks[i].handler == handler;
        if (present)
            continue;
        int catchAllSet = atomic_load(&c->catchAll) != NULL;
        /* A set catch-all takes up one of the MXX_HOOK_SLOTS, so with N slots at most N - 1 id
           hooks fit beside it. A full context makes the result -1, but the loop goes on to the
           others. */
        if (count >= MXX_HOOK_SLOTS || (count >= MXX_HOOK_SLOTS - 1 && catchAllSet)) {
            result = -1;
            continue;
        }
        if (frameId == MXX_CATCH_ALL_ID) {
            /* Replaces any previous catch-all; the release store pairs with run_hooks's acquire
               load. */
            atomic_store_explicit(&c->catchAll, handler, memory_order_release);
            continue;
        }
        c->hooks[count].id = (uint16_t)frameId;
        c->hooks[count].handler = handler;
        /* The slot is written before the count is published with release, so run_hooks, reading
           the count with acquire and no lock, never sees a half-written entry. */
        atomic_store_explicit(&c->hookCount, count + 1, memory_order_release);
    }
    pthread_mutex_unlock(&layerLock);
    return result;
}

/* ---- the link's thread ---- */

/* Runs the owner-bearing callbacks unless the owner has been detached. */
#define WITH_OWNER(context, call)                                                                                \
    do {                                                                                                         \
        pthread_mutex_lock(&(context)->ownerLock);                                                               \
        if (!(context)->detached) {                                                                              \
            call;                                                                                                \
        }                                                                                                        \
        pthread_mutex_unlock(&(context)->ownerLock);                                                             \
    } while (0)

/* The first hook whose id matches handles the frame alone; the catch-all runs only when none
   matched. */
static void run_hooks(MXX_context *c, int connId, const MXX_frame *frame)
{
    int count = atomic_load_explicit(&c->hookCount, memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (c->hooks[i].id == frame->id && c->hooks[i].handler) {
            MXX_hook_fn handler = c->hooks[i].handler;
            WITH_OWNER(c, handler(connId, c, frame, c->owner));
            return;
        }
    }
    MXX_hook_fn catchAll = atomic_load_explicit(&c->catchAll, memory_order_acquire);
    if (catchAll)
        WITH_OWNER(c, catchAll(connId, c, frame, c->owner));
}

static void dispatch_link_frame(void *target, const MXX_frame *frame, int frameLength)
{
    MXX_context *c = target;
    int connId = c->rxConnId;
    /* Discovery answers go only to the discovery code: no probe test, hook or response slot sees
       them. */
    if (frame->id == MXX_DISCOVERY_ANSWER_ID) {
        mxx_discovery_take_answer(frame);
        return;
    }
    int identifying = 0;
    /* Probe tests run without ownerLock and write c->family directly, even when they reject; after
       the first acceptance no test runs again. */
    if (!c->identified && c->probeTest && c->probeTest(connId, frame, &c->family, c->attempt)) {
        c->identified = 1;
        identifying = 1;
        if (c->connected)
            WITH_OWNER(c, c->connected(connId, c, c->family, c->owner));
        /* Given after the connected callback returns, so that callback always runs before the
           signal. */
        comm_signal_connected(connId);
    }
    run_hooks(c, connId, frame);
    /* The identifying frame answers a probe, which nobody waits for: a transaction that the connected callback
     * or a waiter on the signal has just started must not take it as its own reply. */
    if (!identifying)
        comm_fill_rsp_buff(connId, frame->id, frame, frameLength);
}

static int on_idle(MXX_context *c, int connId)
{
    if (c->identified) {
        mxx_parser_reset(&c->parser);
        return 0;
    }
    /* After MXX_MAX_PROBE_COUNT attempts without identification, the connect wait is released
       unidentified and -1 is returned. */
    if (c->attempt > MXX_MAX_PROBE_COUNT - 1) {
        comm_signal_connected(connId);
        return -1;
    }
    /* A failed probe returns -1 without counting the attempt. Because the open event already sent
       attempt 0 without advancing, the first idle sends attempt 0 again, then 1, 2 and so on. */
    if (c->probe && c->probe(connId, c->attempt) != 0)
        return -1;
    ++c->attempt;
    return 0;
}

static void on_closed(MXX_context *c, int connId)
{
    pthread_mutex_lock(&layerLock);
    /* Unlisted first, so no lookup or new hook finds the link while the closed callback runs. */
    unlink_locked(c);
    pthread_mutex_unlock(&layerLock);
    if (c->closed)
        WITH_OWNER(c, c->closed(connId, c, c->owner));
    pthread_mutex_lock(&layerLock);
    c->dead = 1;
    /* A context pinned by MXX_connect or MXX_detach_owner is freed by their unpin instead. */
    int release = c->pins == 0;
    pthread_mutex_unlock(&layerLock);
    if (release)
        context_free(c);
}

int MXX_event_proc(int connId, int event, const unsigned char *bytes, int length, void *context)
{
    MXX_context *c = context;
    if (!c)
        return 0;
    /* rxConnId is written only on the link's thread; connId, which other threads look up, is set
       under layerLock. */
    if (!c->rxConnIdKnown) {
        /* The first event may come before MXX_connect has learnt the id. */
        pthread_mutex_lock(&layerLock);
        if (!c->dead)
            c->connId = connId;
        pthread_mutex_unlock(&layerLock);
        c->rxConnId = connId;
        c->rxConnIdKnown = 1;
    }
    switch (event & 0xFF) {
    case COMM_EVENT_OPEN:
        /* The first probe goes out as the link opens, with attempt 0 and without advancing the
           attempt. */
        return c->probe && c->probe(connId, c->attempt) != 0 ? -1 : 0;
    case COMM_EVENT_ERROR:
        if (c->connectionError)
            WITH_OWNER(c, c->connectionError(connId, c, c->owner));
        return 0;
    case COMM_EVENT_CLOSED:
        on_closed(c, connId);
        return 0;
    case COMM_EVENT_RECEIVED:
        if (bytes && length > 0)
            mxx_parser_feed(&c->parser, bytes, length, dispatch_link_frame, c);
        return 0;
    case COMM_EVENT_IDLE:
        return on_idle(c, connId);
    default:
        return 0;
    }
}

/* ---- command transaction ---- */

static int tries_of(int connId)
{
    int tries = MXX_get_cmd_num_try(connId);
    /* Zero or negative tries still make one attempt. */
    return tries > 0 ? tries : 1;
}

typedef struct mxx_answer {
    const unsigned char *frame;
    int length;
} mxx_answer;

/* A slot's frame counts only when it holds a whole header and fits its slot. */
static mxx_answer slot_answer(const unsigned char *slot, int length, int capacity)
{
    /* A zero length marks the slot empty; a length shorter than a header or larger than the slot
       is treated the same. */
    mxx_answer a = {slot, length};
    if (length < MXX_HEADER_SIZE || length > capacity)
        a.length = 0;
    return a;
}

static int classify(const mxx_answer *reply, const mxx_answer *reject, const mxx_answer *retry, void *replyBuffer,
                    int replyCapacity, int *replyLength, int *word, int *status, int *again)
{
    /* When several answers arrived, the reply wins, then the reject, then the retry. */
    const mxx_answer *taken = reply->length ? reply : reject->length ? reject : retry->length ? retry : NULL;
    *again = 0;
    if (!taken)
        return MXX_RESULT_NO_ANSWER;
    const MXX_frame *frame = (const MXX_frame *)taken->frame;
    if (word)
        *word = frame->word;
    if (status)
        *status = frame->status;
    if (taken == reply) {
        /* Word and status have already been stored for the caller. */
        if (frame->status != 0)
            return MXX_RESULT_FAILED;
        int payload = taken->length - MXX_FRAME_OVERHEAD;
        /* An empty payload, or one larger than replyCapacity, is not copied and *replyLength is
           left alone, yet the result is 0: a 40-byte payload with capacity 32 gives 0 with nothing
           taken. */
        if (payload >= 1 && replyBuffer && payload <= replyCapacity) {
            memcpy(replyBuffer, MXX_frame_payload(frame), (size_t)payload);
            if (replyLength)
                *replyLength = payload;
        }
        return 0;
    }
    if (taken == retry && frame->status == 0)
        *again = 1;
    return MXX_RESULT_FAILED; /* a reject, a retry with a status, or the last try answered by a retry */
}

static __attribute__((noinline)) int transact(int connId, int command, const unsigned char *frame, int frameLength,
                                              void *replyBuffer, int replyCapacity, int *replyLength, int *word,
                                              int *status, int timeoutMs, int tries)
{
    unsigned char replySlot[MXX_REPLY_SLOT_SIZE];
    unsigned char rejectSlot[MXX_SIDE_SLOT_SIZE];
    unsigned char retrySlot[MXX_SIDE_SLOT_SIZE];
    int result = MXX_RESULT_FAILED;
    for (int attempt = 0; attempt < tries; ++attempt) {
        /* Slots are armed before each write, so an answer that comes right after it finds them;
           the reply is matched by command + MXX_REPLY_ID_OFFSET. */
        comm_hook_response(connId, command + MXX_REPLY_ID_OFFSET, replySlot, MXX_REPLY_SLOT_SIZE,
                           MXX_REJECT_FRAME_ID, rejectSlot, MXX_SIDE_SLOT_SIZE, MXX_RETRY_FRAME_ID, retrySlot,
                           MXX_SIDE_SLOT_SIZE);
        result = comm_write(connId, frame, frameLength, 0, timeoutMs);
        if (result != 0)
            break;
        int replyLen = 0, rejectLen = 0, retryLen = 0;
        /* Taking the lengths disarms the slots, so no later frame overwrites them while they are read. */
        comm_wait_response(connId, &replyLen, &rejectLen, &retryLen, timeoutMs);
        mxx_answer reply = slot_answer(replySlot, replyLen, MXX_REPLY_SLOT_SIZE);
        mxx_answer reject = slot_answer(rejectSlot, rejectLen, MXX_SIDE_SLOT_SIZE);
        mxx_answer retry = slot_answer(retrySlot, retryLen, MXX_SIDE_SLOT_SIZE);
        int again = 0;
        result = classify(&reply, &reject, &retry, replyBuffer, replyCapacity, replyLength, word, status, &again);
        /* Only a plain retry repeats. With tries 3 and a retry each time, the third try ends the
           loop with MXX_RESULT_FAILED. */
        if (!again)
            break;
    }
    comm_unhook_response(connId);
    return result;
}

static int send_frame(int connId, int command, const unsigned char *frame, int frameLength, void *reply,
                      int replyCapacity, int *replyLength, int *word, int *status, int timeoutMs, int wait)
{
    /* Without wait the frame is only written: no slots, no tries, just the write result. */
    if (!wait)
        return comm_write(connId, frame, frameLength, 0, timeoutMs);
    /* The link's response slots serve one transaction at a time; an unknown link goes on to fail its write. */
    const int turn = comm_acquire_response(connId, timeoutMs);
    /* Turn 1 gives MXX_RESULT_NO_ANSWER without writing. Only turn 0 is released afterwards, so
       other turns go on without owning the slots. */
    if (turn == 1)
        return MXX_RESULT_NO_ANSWER;
    const int result = transact(connId, command, frame, frameLength, reply, replyCapacity, replyLength, word,
                                status, timeoutMs, tries_of(connId));
    if (turn == 0)
        comm_release_response(connId);
    return result;
}

/* The header word holds a time-out of up to 65535 ms; a longer one is carried as 65535 while the
 * transaction still waits its full time. */
static int header_word(int timeoutMs)
{
    /* 3000 stays 3000; 70000 becomes 65535. */
    return timeoutMs > 0xFFFF ? 0xFFFF : timeoutMs;
}

static __attribute__((noinline)) int send_large(int connId, int command, const void *request, int requestLength,
                                                void *reply, int replyCapacity, int *replyLength, int *word,
                                                int *status, int timeoutMs, int wait)
{
    /* noinline keeps this full-size buffer off the stack of small sends. */
    unsigned char frame[MXX_MAX_FRAME_SIZE];
    int n = MXX_make_command(frame, command, request, requestLength, header_word(timeoutMs));
    return send_frame(connId, command, frame, n, reply, replyCapacity, replyLength, word, status, timeoutMs, wait);
}

int MXX_send_cmd(int connId, int command, const void *request, int requestLength, void *reply, int replyCapacity,
                 int *replyLength, int *word, int *status, int timeoutMs, int wait)
{
    if (requestLength < 0 || requestLength > MXX_MAX_PAYLOAD || (requestLength > 0 && !request)) {
#ifndef NDEBUG
        fprintf(stderr, "Invalid data size for MXX frame!\n");
#endif
        return -1;
    }
    /* A request goes to send_large when request plus overhead exceeds 512 bytes. */
    if (requestLength + MXX_FRAME_OVERHEAD > MXX_SMALL_FRAME)
        return send_large(connId, command, request, requestLength, reply, replyCapacity, replyLength, word, status,
                          timeoutMs, wait);
    unsigned char frame[MXX_SMALL_FRAME];
    int n = MXX_make_command(frame, command, request, requestLength, header_word(timeoutMs));
    return send_frame(connId, command, frame, n, reply, replyCapacity, replyLength, word, status, timeoutMs, wait);
}
