// Spectrum text files (.spc) and counts-only files (.dat) as the spectrum graph opens them. The first byte
// picks the mode and the channel count (small counts reach the trailer lines; 0xFF the graph's maximum).
#include "graphspectrum.h"
#include "spectrumtextfile.h"

#include <QBuffer>

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    auto record = std::make_unique<TGraphSpectrum>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(TGraphSpectrum));
    record->channels = mode == 0xFF ? int(GRAPH_MAX_CHANNELS) : (mode >> 1) % 24;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    spectrumtextfile::read(file, record.get(), mode & 1);
    return 0;
}
