/* Network discovery: the request datagram and the list of answers. */
#include <pthread.h>
#include <string.h>

#include "mxx_context.h"

/* Answer fields: key 0-9, address 10-25, name 26-65. */
#define KEY_AT 0
/* The three fields together take the 66 payload bytes an answer needs (10 + 16 + 40); payload
   bytes past them are ignored. */
#define ADDRESS_AT 10
#define NAME_AT 26

/* Written on the datagram thread, read and reset on the caller's. */
static pthread_mutex_t listLock = PTHREAD_MUTEX_INITIALIZER;
/* Holds at most 20 answers with distinct keys; it is emptied only by MXX_net_broadcast_reset_list,
   which MXX_net_broadcast_register also calls. */
static MXX_message_list messageList;

/* One parser for datagrams; the library hands them over one at a time, the lock keeps it that way. */
static pthread_mutex_t datagramLock = PTHREAD_MUTEX_INITIALIZER;
static mxx_parser datagramParser;

/* Copies up to width bytes, stopping at the first zero, and zero-pads the rest. A text that fills
   the width keeps no terminating zero: key "AB" becomes 'A', 'B' and eight zeros. */
static void copy_text(char *field, size_t width, const unsigned char *text)
{
    size_t n = strnlen((const char *)text, width);
    memcpy(field, text, n);
    memset(field + n, 0, width - n);
}

void mxx_discovery_take_answer(const MXX_frame *frame)
{
    /* A shorter answer is dropped whole, so a half-filled entry is never listed. */
    if (MXX_frame_payload_size(frame) < MXX_DISCOVERY_ANSWER_SIZE)
        return;
    const unsigned char *payload = MXX_frame_payload(frame);
    MXX_message_entry entry;
    copy_text(entry.key, sizeof entry.key, payload + KEY_AT);
    copy_text(entry.address, sizeof entry.address, payload + ADDRESS_AT);
    copy_text(entry.name, sizeof entry.name, payload + NAME_AT);

    pthread_mutex_lock(&listLock);
    int known = 0;
    /* Keys are compared over all 10 bytes, which works without a terminator because both sides are
       zero-padded. A repeated key leaves the first entry's address and name as they were. */
    for (int i = 0; i < messageList.count && !known; ++i)
        known = strncmp(messageList.entries[i].key, entry.key, sizeof entry.key) == 0;
    /* Once 20 keys are listed, answers with new keys are dropped without notice. */
    if (!known && messageList.count < MXX_MESSAGE_LIST_SIZE)
        messageList.entries[messageList.count++] = entry;
    pthread_mutex_unlock(&listLock);
}

int MXX_net_broadcast_reset_list(void)
{
    pthread_mutex_lock(&listLock);
    memset(&messageList, 0, sizeof messageList);
    pthread_mutex_unlock(&listLock);
    return 0;
}

int MXX_broadcast_list(MXX_message_list *destination)
{
    if (!destination)
        return -1;
    pthread_mutex_lock(&listLock);
    *destination = messageList;
    pthread_mutex_unlock(&listLock);
    return 0;
}

int MXX_send_broadcast_net_message(const char *address, int port)
{
    unsigned char frame[MXX_FRAME_OVERHEAD];
    int n = MXX_make_command(frame, MXX_DISCOVERY_REQUEST_ID, NULL, 0, MXX_DISCOVERY_WORD);
    return comm_net_broadcast_send(frame, n, address, port);
}

int MXX_net_broadcast_register(comm_net_broadcast_callback_t callback, void *user)
{
    /* Emptying first keeps answers from an earlier round out of the new list. */
    MXX_net_broadcast_reset_list();
    return comm_net_broadcast_register(callback, user);
}

int MXX_net_broadcast_deregister(void)
{
    return comm_net_broadcast_deregister();
}

static void take_datagram_frame(void *target, const MXX_frame *frame, int frameLength)
{
    (void)target;
    (void)frameLength;
    if (frame->id == MXX_DISCOVERY_ANSWER_ID)
        mxx_discovery_take_answer(frame);
}

int MXX_broadcast_event_proc(const unsigned char *bytes, int length)
{
    if (!bytes || length <= 0)
        return 0;
    pthread_mutex_lock(&datagramLock);
    /* A frame split across two datagrams is therefore lost, never joined. */
    mxx_parser_reset(&datagramParser); /* every datagram starts fresh */
    /* The sink runs inside the feed call, so the lock also covers the answer being read from the
       parser's buffer. */
    mxx_parser_feed(&datagramParser, bytes, length, take_datagram_frame, NULL);
    pthread_mutex_unlock(&datagramLock);
    return 0;
}
