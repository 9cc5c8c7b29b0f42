// Firmware containers from disk or the firmware server: header, image and both checksums.
#include "fw_utils.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // As the wizard loads it: a buffer of the file's size less the header, and one of a fixed size.
    for (const qsizetype room : {qMax<qsizetype>(0, bytes.size() - KFWHeader::Size), qsizetype(64)}) {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        KFWHeader header;
        QByteArray image(room, '\0');
        if (readKFW(in, QStringLiteral("fuzz.kfw"), header, image) && image.size() != room)
            __builtin_trap();
    }
    return 0;
}
