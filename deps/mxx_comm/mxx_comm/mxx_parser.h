/* Receive parser of the frame layer: finds frames in a byte stream and checks both XOR checks.
 * Internal to the layer. */
#ifndef MXX_PARSER_H
#define MXX_PARSER_H

#include <string.h>

#include "mxx_comm.h"

typedef struct mxx_parser {
    unsigned char buffer[MXX_RX_BUFFER_SIZE];
    int held;      /* bytes held in the buffer */
    int expected;  /* length field of the accepted header; 0 while none is accepted */
    int collected; /* payload bytes (check byte included) collected */
    unsigned char check; /* running XOR of the collected bytes */
} mxx_parser;

/* Called for every complete, checked frame; the frame lies in the parser's buffer. */
typedef void (*mxx_frame_sink)(void *sink, const MXX_frame *frame, int frameLength);

static inline void mxx_parser_reset(mxx_parser *p)
{
    p->held = 0;
    p->expected = 0;
}

static inline unsigned char mxx_xor(const unsigned char *bytes, int length)
{
    unsigned char x = 0;
    for (int i = 0; i < length; ++i)
        x ^= bytes[i];
    return x;
}

/* Takes one byte of the header; returns 1 when the header has just been accepted. */
static inline int mxx_parser_header_byte(mxx_parser *p, unsigned char byte)
{
    if (p->held < 4) {
        if (byte != (unsigned char)MXX_MAGIC[p->held]) {
            p->held = 0; /* the breaking byte is dropped, not looked at as a new start */
            return 0;
        }
        if (p->held == 0)
            p->expected = 0;
    }
    p->buffer[p->held++] = byte;
    if (p->held < MXX_HEADER_SIZE)
        return 0;
    if (mxx_xor(p->buffer, MXX_HEADER_SIZE) != 0) {
        p->held = 0;
        return 0;
    }
    p->expected = p->buffer[6] | (p->buffer[7] << 8);
    if (p->expected > MXX_RX_BUFFER_SIZE - MXX_HEADER_SIZE) {
        mxx_parser_reset(p); /* would overrun the buffer: dropped, the search starts again */
        return 0;
    }
    p->collected = 0;
    p->check = 0;
    return 1;
}

static inline void mxx_parser_feed(mxx_parser *p, const unsigned char *bytes, int length, mxx_frame_sink sink,
                                   void *target)
{
    int i = 0;
    while (i < length) {
        if (p->held < MXX_HEADER_SIZE) {
            if (!mxx_parser_header_byte(p, bytes[i++]))
                continue;
        } else {
            int take = p->expected - p->collected;
            if (take > length - i)
                take = length - i;
            unsigned char *at = p->buffer + p->held;
            memcpy(at, bytes + i, (size_t)take);
            p->check ^= mxx_xor(at, take);
            p->held += take;
            p->collected += take;
            i += take;
        }
        if (p->collected == p->expected) {
            if (p->check == 0)
                sink(target, (const MXX_frame *)p->buffer, MXX_HEADER_SIZE + p->expected);
            mxx_parser_reset(p);
        }
    }
}

#endif
