#pragma once

#include <QtGlobal>

#include <optional>

class M30Protocol;

// The assay records stored in the probe, read through its transfer buffers.
class ProbeRecords
{
public:
    static constexpr int ListEntries = 10000;
    // A probe busy with the list answers the count -1; it is asked at most this often.
    static constexpr int ListAsks = 10;

    struct List
    {
        int count = 0;
        std::optional<qint32> last; // the newest record, when the list holds it
    };

    // Nothing when the list could not be read.
    static std::optional<List> list(const M30Protocol& probe);
    // Seconds since 1970-01-01 UTC at which the record was stored; nothing when it could not be read.
    static std::optional<quint32> storedAt(const M30Protocol& probe, qint32 record);
};
