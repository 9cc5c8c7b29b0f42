/* Probe requests and probe tests of the device families. */
#include "mdd_probes.h"

#include <string.h>

#include "mdd.h"
#include "mxx_pack.h"

/* Ids of the answers the serial and MVD tests look for: the request's command plus the layer's
   reply offset. */
#define SERIAL_REPLY_ID (MDD_SERIAL_COMMAND + MXX_REPLY_ID_OFFSET)
#define MVD_REPLY_ID (MDD_MVD_PROBE_COMMAND + MXX_REPLY_ID_OFFSET)

static int send_probe(int connId, int command, int timeoutMs)
{
    /* No payload, no reply buffer and wait 0, so the frame is only written; its answer reaches the
       probe tests through the link's dispatch. */
    return MXX_send_cmd(connId, command, NULL, 0, NULL, 0, NULL, NULL, NULL, timeoutMs, 0);
}

/* The system family's get-serial request, sent the given number of times; the sum of the write results. */
static int serial_probe(int connId, int times)
{
    int sum = 0;
    /* The sum is 0 when every write returned 0. */
    for (int i = 0; i < times; ++i)
        sum += send_probe(connId, MDD_SERIAL_COMMAND, MDD_SERIAL_TIMEOUT_MS);
    return sum;
}

/* A family recognised by the serial number in a 9007 answer. */
typedef struct serial_family {
    int family;
    const char *prefix;  /* the serial number begins with it; empty: any serial */
    int triesFirst;      /* tries set for every frame tested, 0: none */
    int triesOnAccept;   /* tries set when the frame is accepted, 0: none */
} serial_family;

/* The family id is stored before any check, so a rejecting test still leaves its family in
   *familyId; triesFirst changes the link's tries for every frame this test sees, answer or not. */
static int serial_test(int connId, const MXX_frame *frame, int *familyId, const serial_family *f)
{
    *familyId = f->family;
    if (f->triesFirst)
        MXX_set_cmd_num_try(connId, f->triesFirst);
    if (frame->id != SERIAL_REPLY_ID)
        return 0;
    /* Prefix match on the payload's first bytes; a payload shorter than the prefix is rejected,
       and the empty prefix accepts any serial answer that the tests before it in the order let
       through. */
    size_t n = strlen(f->prefix);
    if ((size_t)MXX_frame_payload_size(frame) < n || memcmp(MXX_frame_payload(frame), f->prefix, n) != 0)
        return 0;
    if (f->triesOnAccept)
        MXX_set_cmd_num_try(connId, f->triesOnAccept);
    return 1;
}

/* Defines one family's static serial_family record and its probe and test functions; probes is how
   many get-serial requests each probe call sends. */
#define SERIAL_PAIR(name, familyId, prefix, triesFirst, triesOnAccept, probes)                                   \
    static const serial_family name##_family = {familyId, prefix, triesFirst, triesOnAccept};                   \
    int name##_probe(int connId)                                                                                \
    {                                                                                                           \
        return serial_probe(connId, probes);                                                                    \
    }                                                                                                           \
    int name##_test_probe(int connId, const MXX_frame *frame, int *familyId_)                                   \
    {                                                                                                           \
        return serial_test(connId, frame, familyId_, &name##_family);                                           \
    }

/* Arguments: name, family id, serial prefix, tries on every test, tries on accept, requests per
   probe. */
SERIAL_PAIR(M48, MDD_FAMILY_M48, "ZEL-904B", 0, 0, 2)
SERIAL_PAIR(M32, MDD_FAMILY_M32, "D", 3, 0, 1)
SERIAL_PAIR(M30, MDD_FAMILY_M30, "C", 3, 0, 1)
SERIAL_PAIR(M28, MDD_FAMILY_M28, "B", 3, 0, 1)
SERIAL_PAIR(M26, MDD_FAMILY_M26, "8", 0, 6, 2)
SERIAL_PAIR(M24, MDD_FAMILY_M24, "7", 0, 0, 2)
SERIAL_PAIR(M22, MDD_FAMILY_M22, "6", 0, 0, 2)
SERIAL_PAIR(M21, MDD_FAMILY_M21, "A", 3, 0, 1)
SERIAL_PAIR(M20, MDD_FAMILY_M20, "5", 0, 0, 1)
SERIAL_PAIR(M18, MDD_FAMILY_M18, "2", 0, 0, 1)
SERIAL_PAIR(M17, MDD_FAMILY_M17, "", 0, 0, 1)

/* Families recognised by the id of the answer to their own probe. */
static int reply_test(const MXX_frame *frame, int *familyId, int family, int replyId)
{
    *familyId = family;
    /* Accepts on the reply id alone; the payload is not looked at. */
    return frame->id == replyId;
}

int M15_probe(int connId)
{
    return send_probe(connId, MDD_M15_PROBE_COMMAND, MDD_PROBE_TIMEOUT_MS);
}

int M15_test_probe(int connId, const MXX_frame *frame, int *familyId)
{
    (void)connId;
    return reply_test(frame, familyId, MDD_FAMILY_M15, MDD_M15_PROBE_COMMAND + MXX_REPLY_ID_OFFSET);
}

int M16_probe(int connId)
{
    return send_probe(connId, MDD_M16_PROBE_COMMAND, MDD_PROBE_TIMEOUT_MS);
}

int M16_test_probe(int connId, const MXX_frame *frame, int *familyId)
{
    (void)connId;
    return reply_test(frame, familyId, MDD_FAMILY_M16, MDD_M16_PROBE_COMMAND + MXX_REPLY_ID_OFFSET);
}

int MVD_probe(int connId)
{
    return send_probe(connId, MDD_MVD_PROBE_COMMAND, MDD_PROBE_TIMEOUT_MS);
}

int MVD_test_probe(int connId, const MXX_frame *frame, int *familyId)
{
    (void)connId;
    *familyId = MDD_FAMILY_MVD;
    /* Needs the MVD reply id, a length field of 5 and a first payload u32 equal to 1. */
    return frame->id == MVD_REPLY_ID && frame->length == 5 && mxx_get_u32(MXX_frame_payload(frame)) == 1;
}
