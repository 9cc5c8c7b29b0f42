// Discovery datagrams: each parsed into the answer list as the datagram callback does, then the list read back
// as the seeker reads it. The list never holds more than its 20 entries nor two entries with the same key.
//
// Input: datagrams, each a 2-byte little-endian length and that many bytes (the last one takes what is left).
#include "mxx_comm.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MXX_net_broadcast_reset_list();
    for (size_t at = 0; at + 2 <= size;) {
        size_t length = data[at] | data[at + 1] << 8;
        at += 2;
        if (length > size - at)
            length = size - at;
        MXX_broadcast_event_proc(data + at, int(length));
        at += length;
    }

    MXX_message_list list;
    MXX_broadcast_list(&list);
    if (list.count < 0 || list.count > MXX_MESSAGE_LIST_SIZE)
        std::abort();
    for (int i = 0; i < list.count; ++i)
        for (int j = i + 1; j < list.count; ++j)
            if (std::strncmp(list.entries[i].key, list.entries[j].key, sizeof list.entries[i].key) == 0)
                std::abort();
    return 0;
}
