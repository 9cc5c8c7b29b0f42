/*
 * Packs a text message as a u32 length and its bytes, and writes it through the codec without
 * waiting.
 */
#include "mch_comm.h"

#include "mxx_codec.h"
#include "mxx_pack.h"

#include <string.h>

int MCH_send_msg(int conn, const MCH_message* message)
{
    static const MXX_codec_cmd cmd = {MCH_MESSAGE_CMD, MXX_CODEC_VARIABLE, 0, 1000, MXX_CODEC_NO_WAIT};
    if (!message)
        return -1;
    /* Clamped to the text array, so a length of 5000 sends 4092 bytes and 4 + length never exceeds
       the payload buffer. */
    const uint32_t length = message->length < MCH_TEXT_SIZE ? message->length : MCH_TEXT_SIZE;
    unsigned char payload[MCH_MESSAGE_SIZE];
    mxx_put_u32(payload, length);
    memcpy(payload + 4, message->text, length);
    MXX_codec_io io = {0};
    io.request = payload;
    io.request_length = (int)(4 + length);
    return MXX_codec_call(conn, &cmd, &io, 0);
}
