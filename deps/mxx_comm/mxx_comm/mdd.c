/* Identification of a link's device family by probing. */
#include "mdd.h"

#include <stddef.h>

#include "mdd_probes.h"

typedef int (*probe_fn)(int connId);
typedef int (*probe_test_fn)(int connId, const MXX_frame *frame, int *familyId);

/* Probes in rotation; each owns MXX_MAX_PROBE_COUNT / count consecutive attempts. */
static const probe_fn probes[] = {M17_probe, M15_probe, M16_probe};
#define PROBE_COUNT ((int)(sizeof probes / sizeof probes[0]))
_Static_assert(PROBE_COUNT <= MXX_MAX_PROBE_COUNT, "Not enough tries to probe all the protocols!");

/* Tests in the order they run; the first that accepts names the family. */
static const probe_test_fn tests[] = {
    M48_test_probe, M32_test_probe, M30_test_probe, M28_test_probe, M26_test_probe, M24_test_probe, M22_test_probe,
    M21_test_probe, M20_test_probe, M18_test_probe, M17_test_probe, M16_test_probe, M15_test_probe,
};

int MDD_probe(int connId, int attempt)
{
    if (attempt < 0)
        return 0;
    int index = attempt % MXX_MAX_PROBE_COUNT / (MXX_MAX_PROBE_COUNT / PROBE_COUNT);
    return index < PROBE_COUNT ? probes[index](connId) : 0;
}

int MDD_test_probe(int connId, const MXX_frame *frame, int *familyId, int attempt)
{
    (void)attempt;
    int family = 0;
    for (size_t i = 0; i < sizeof tests / sizeof tests[0]; ++i) {
        if (tests[i](connId, frame, &family)) {
            *familyId = family;
            return 1;
        }
    }
    *familyId = 0;
    return 0;
}
