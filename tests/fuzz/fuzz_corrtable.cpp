// The density-correction table corr.txt: parsing any bytes and looking densities up in the result.
#include "DensityCorrection.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DensityCorrection table;
    table.parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (table.densities().size() != table.factors().size())
        std::abort();
    for (const float factor : table.factors())
        if (!std::isfinite(factor))
            std::abort();
    for (const float density : {0.5f, 0.75f, 1.0f, 1.24f, 1.25f, 2.95f, 3.0f})
        table.factorFor(density);
    return 0;
}
