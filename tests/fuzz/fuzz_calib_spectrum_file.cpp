// Spectrum files chosen for a calibration-spectrum upload, read for both spectrum types.
#include "calibspectrumfile.h"
#include "m30records.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int type : {0, 1}) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        CalibSpectrumFile spectrum;
        QString error;
        if (CalibSpectrumFile::read(buffer, CalibSpectrumFile::channelsOf(type), &spectrum, &error))
            spectrum.body();
    }
    return 0;
}
