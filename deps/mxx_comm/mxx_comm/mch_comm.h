/* Text channel (family 254): short UTF-8 messages in frame 48878, both directions. */
#ifndef MCH_COMM_H
#define MCH_COMM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MCH_MESSAGE_CMD 48878
#define MCH_MESSAGE_SIZE 4096
#define MCH_TEXT_SIZE 4092

/* The message as it travels: u32 length, then length bytes of text. */
typedef struct MCH_message
{
    uint32_t length;
    char text[MCH_TEXT_SIZE];
} MCH_message;

/* Sends the message (length + 4 bytes; a length above 4092 is sent as 4092) without waiting; the write
 * result. */
int MCH_send_msg(int conn, const MCH_message* message);

#ifdef __cplusplus
}
#endif

#endif
