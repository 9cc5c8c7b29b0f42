// The assay results frame (10014) from a probe: any bytes as the record, turned into the results line of
// the result files, which must stay one line.
#include "AssayResultFiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    M30_assay_results record;
    record.assign(data, size);
    const QByteArray line = AssayResultFiles::resultsLine(QStringLiteral("12"), record, 1.25f);
    if (line.count('\n') != 1 || !line.endsWith('\n') || line.contains('\r'))
        std::abort();
    return 0;
}
