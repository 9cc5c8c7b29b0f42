/* mdd: identification of a link's device family by probing.
 *
 * MDD_probe and MDD_test_probe are the probe and probe-test callbacks handed to MXX_connect. They run on the
 * link's library thread inside the layer's event procedure.
 */
#ifndef MDD_H
#define MDD_H

#include "mxx_comm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Device family ids. */
enum MDD_family {
    MDD_FAMILY_NONE = 0,
    MDD_FAMILY_M15 = 1,
    MDD_FAMILY_M16 = 2,
    MDD_FAMILY_M17 = 3,
    MDD_FAMILY_M18 = 4,
    MDD_FAMILY_M20 = 5,
    MDD_FAMILY_M22 = 6,
    MDD_FAMILY_M23 = 7,
    MDD_FAMILY_M24 = 8,
    MDD_FAMILY_M26 = 9,
    MDD_FAMILY_M21 = 10,
    MDD_FAMILY_M28 = 11,
    MDD_FAMILY_M30 = 12,
    MDD_FAMILY_M32 = 13,
    MDD_FAMILY_M48 = 72,
    MDD_FAMILY_MCH = 254,
    MDD_FAMILY_MVD = 255
};

/* Sends the probe chosen for this attempt (M17 for attempts 0-1, M15 for 2-3, M16 for 4-5, modulo 6): the
 * probe's result, 0 when none is chosen. */
int MDD_probe(int connId, int attempt);

/* Runs the families' probe tests in their fixed order: 1 when one accepted the frame (*familyId holds its id),
 * else 0 with *familyId 0. The attempt is not used. */
int MDD_test_probe(int connId, const MXX_frame *frame, int *familyId, int attempt);

#ifdef __cplusplus
}
#endif

#endif
