// The spectrum drag payload ("application/x-tavrix") through the data-stream reader, and the same bytes
// as the payload's text form through the text reader.
#include "simplespectrumserializer.h"
#include "spectrum.h"

#include <QByteArray>
#include <QDataStream>
#include <QTextStream>

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    auto spectrum = std::make_shared<Spectrum>(0u);
    SimpleSpectrumSerializer payload(spectrum);
    QDataStream stream(bytes);
    stream >> payload;

    auto textSpectrum = std::make_shared<Spectrum>(0u);
    SimpleSpectrumSerializer text(textSpectrum);
    QTextStream textStream(bytes);
    textStream >> text;
    return 0;
}
