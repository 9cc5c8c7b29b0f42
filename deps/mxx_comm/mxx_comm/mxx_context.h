/* Connection contexts of the frame layer. Internal to the layer (C only). */
#ifndef MXX_CONTEXT_H
#define MXX_CONTEXT_H

#include <pthread.h>
#include <stdatomic.h>

#include "mxx_comm.h"
#include "mxx_attach.h"
#include "mxx_parser.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxx_hook {
    uint16_t id;
    MXX_hook_fn handler;
} mxx_hook;

struct MXX_context {
    int identified;
    void *owner;
    mxx_parser parser;
    int attempt;
    atomic_int tries;
    int family;

    MXX_probe_fn probe;
    MXX_probe_test_fn probeTest;
    MXX_connected_fn connected;
    MXX_connection_error_fn connectionError;
    MXX_closed_fn closed;

    /* Written under the layer lock; slots below the count are complete before the count covers them. */
    atomic_int hookCount;
    mxx_hook hooks[MXX_HOOK_SLOTS];
    _Atomic(MXX_hook_fn) catchAll;

    /* Only the link's thread touches these. */
    int rxConnId;
    int rxConnIdKnown;

    /* Held while a callback runs with the owner; detaching takes it. Recursive, so a callback may detach. */
    pthread_mutex_t ownerLock;
    int detached;

    /* Under the layer lock: the open-link list, pins that delay freeing, and the closed mark. */
    int connId;
    int pins;
    int dead;
    struct MXX_context *next;
};

/* Discovery answer list (mxx_discovery.c). */
void mxx_discovery_take_answer(const MXX_frame *frame);

#ifdef __cplusplus
}
#endif

#endif
