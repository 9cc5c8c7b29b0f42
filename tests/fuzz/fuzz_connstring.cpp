// Connection strings from settings and dialogs: parsing and the device name derived from them.
#include "comm.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    char name[COMM_CONN_STRING_SIZE] = {};
    comm_get_devid_string(text.c_str(), name);
    return 0;
}
