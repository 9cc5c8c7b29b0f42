/* Probe requests and probe tests of the device families.
 *
 * These pairs live here, not in the family codecs, so identification needs nothing else of the layer.
 * A probe sends its family's probe request without waiting and returns the write result (the sum of both
 * results where two requests go out). A probe test writes its family id into *familyId first, whatever the
 * outcome, and returns 1 when the frame identifies the family; some tests also set the link's tries.
 */
#ifndef MDD_PROBES_H
#define MDD_PROBES_H

#include "mxx_comm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Probe requests: system get-serial 8007 (time-out word 100), M15 1109 and M16 1001 (1000), MVD 47788 (1000). */
#define MDD_SERIAL_COMMAND 8007
#define MDD_SERIAL_TIMEOUT_MS 100
#define MDD_M15_PROBE_COMMAND 1109
#define MDD_M16_PROBE_COMMAND 1001
#define MDD_MVD_PROBE_COMMAND 47788
#define MDD_PROBE_TIMEOUT_MS 1000

int M15_probe(int connId);
int M15_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M16_probe(int connId);
int M16_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M17_probe(int connId);
int M17_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M18_probe(int connId);
int M18_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M20_probe(int connId);
int M20_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M21_probe(int connId);
int M21_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M22_probe(int connId);
int M22_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M24_probe(int connId);
int M24_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M26_probe(int connId);
int M26_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M28_probe(int connId);
int M28_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M30_probe(int connId);
int M30_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M32_probe(int connId);
int M32_test_probe(int connId, const MXX_frame *frame, int *familyId);
int M48_probe(int connId);
int M48_test_probe(int connId, const MXX_frame *frame, int *familyId);
/* MVD: not part of the probe rotation or the test order. */
int MVD_probe(int connId);
int MVD_test_probe(int connId, const MXX_frame *frame, int *familyId);

#ifdef __cplusplus
}
#endif

#endif
