/* A connection context without a link, for feeding MXX_event_proc directly (parser and dispatch tests,
 * benchmarks). */
#ifndef MXX_ATTACH_H
#define MXX_ATTACH_H

#include "mxx_comm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers a context for connId as if MXX_connect had opened it; the closed event (3) frees it. Null when out
 * of memory. */
MXX_context *MXX_attach_context(int connId, MXX_connected_fn connected, MXX_connection_error_fn connectionError,
                                MXX_closed_fn closed, MXX_probe_fn probe, MXX_probe_test_fn probeTest, void *owner);

#ifdef __cplusplus
}
#endif

#endif
