// The TQ70 parameter pages reading a parameter block: every row's shown value, written back as if edited.
#include "TQ70ParamFields.h"

#include "m30records.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    M30_params record;
    record.assign(data, size);
    M30_params edited = record;
    for (const TQ70ParamField& row : TQ70ParamFields::rows()) {
        const TQ70ParamField* partner = TQ70ParamFields::find(QString::fromLatin1(row.partner));
        TQ70ParamFields::store(edited, row, TQ70ParamFields::shownValue(record, row),
                               partner ? TQ70ParamFields::shownValue(record, *partner) : QVariant());
    }
    return 0;
}
