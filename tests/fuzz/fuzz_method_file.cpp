// Method text files chosen by the operator: the whole-file check and, for an accepted file, every line
// as the workbench reads it.
#include "methodnumbers.h"
#include "methodtextfile.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<MethodTextFile> file = MethodTextFile::parse(bytes, &error);
    if (!file)
        return 0;
    for (int row = 1; row <= MethodTextFile::Components; ++row)
        for (int i = 0; i < 6; ++i)
            MethodNumbers::keptOrParsed(0.0f, &MethodNumbers::general, file->line(MethodTextFile::roiLowLine(row, i)),
                                        &MethodNumbers::parseWritten);
    file->toUtf8();
    return 0;
}
