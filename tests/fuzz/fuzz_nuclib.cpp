// Nuclide libraries from outside: check, conversion between the full and the compact form, record
// lookup and identification, each bounded by the length given.
#include "effi.h"
#include "ident.h"
#include "nuclib.h"
#include "peakrecords.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Aborts on a false condition so the fuzzer records it as a crash; unlike assert, it still fires
// when NDEBUG is defined.
void require(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int valid = zq::nuclib_check_library(data, size);
    // The check gives a value from -2 to 1, and only 1 counts as a valid library in every
    // comparison below.
    require(valid >= -2 && valid <= 1);

    std::vector<uint8_t> compact(size);
    // Starts at 1, not 0, so the later require(length == 0) proves that a failed compression wrote
    // zero rather than leaving the value untouched.
    size_t length = 1;
    const int compressed = zq::nuclib_compress(data, size, compact.data(), compact.size(), &length);
    // Compression must succeed exactly when the check accepts the input; its output must fit in a
    // buffer of the input's size and pass the check again.
    require((compressed == 0) == (valid == 1));
    if (compressed == 0)
        require(length <= size && zq::nuclib_check_library(compact.data(), length) == 1);
    else
        require(length == 0);

    std::vector<uint8_t> full(zq::NUCLIB_FULL_SIZE);
    const int expanded = zq::nuclib_uncompress(data, size, full.data(), full.size());
    require((expanded == 0) == (valid == 1));
    if (expanded == 0)
        require(zq::nuclib_check_library(full.data(), full.size()) == 1);

    // Record indices are tried until the first null. Each record returned must begin after the
    // header and before the end of the given bytes.
    for (uint32_t i = 0; i < 200; ++i) {
        const uint8_t* record = zq::get_nuclide(data, size, i);
        if (record == nullptr)
            break;
        require(record >= data + zq::NUCLIB_HEADER_SIZE && record < data + size);
    }

    const ZQ_peak peaks[] = {peakOfEnergy(59, 800),   peakOfEnergy(662, 1000), peakOfEnergy(665, 50),
                             peakOfEnergy(1173, 500), peakOfEnergy(1332, 450), peakOfEnergy(6666, 0),
                             peakOfEnergy(2000, 100)};
    zq::ident_result result;
    // The return value must lie between IDENT_ERR_RESULT_FULL and IDENT_MAX_NUCLIDES, and a value
    // below zero leaves the loop below empty.
    const int entries = zq::identify(peaks, 7, data, size, 10, &result, zq::effi_nai3x3_steel, 0);
    require(entries >= zq::IDENT_ERR_RESULT_FULL && entries <= zq::IDENT_MAX_NUCLIDES);
    for (int i = 0; i < entries; ++i)
        require(result.nuclides[i].index_count >= 0 && result.nuclides[i].index_count <= zq::IDENT_MAX_PEAKS);
    return 0;
}
