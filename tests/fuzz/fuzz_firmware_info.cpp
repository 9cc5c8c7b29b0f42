// The firmware server's information file "current" and the probe's version text.
#include "firmwareinfo.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const FirmwareInfo info = parseFirmwareInfo(bytes);
    if (info.fileName.toUtf8().size() > 4 * FirmwareInfo::MaxNameSize)
        __builtin_trap();
    int major = 0, minor = 0;
    readVersionPair(bytes, major, minor);
    return 0;
}
