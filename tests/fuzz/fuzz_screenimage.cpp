// The live screen's image transfer: the bytes the probe sends decoded as its BMP screen and scaled for
// showing.
#include "TQ70LiveScreen.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QImage image =
        TQ70LiveScreen::decodeScreen(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!image.isNull())
        (void)image.scaled(480, 360, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return 0;
}
