// 8-bit WAV sound resampled to a rate taken from the input's first two bytes. Inputs whose output would
// exceed 100000 samples are passed over (the caller asks for that size; it is not a fault).
#include "wav_resample.h"

#include "mxx_pack.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const unsigned int rate = mxx_get_u16(data);
    const QByteArray sound(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    if (sound.size() >= 44) {
        const quint32 sourceRate = mxx_get_u32(sound.constData() + 24);
        const double samples = double(sound.size() - 44);
        if (sourceRate != 0 && samples * rate / sourceRate > 1e5)
            return 0;
    }
    QDataStream source(sound);
    QByteArray output;
    QDataStream target(&output, QIODevice::WriteOnly);
    WAV::resample(source, target, rate);
    return 0;
}
