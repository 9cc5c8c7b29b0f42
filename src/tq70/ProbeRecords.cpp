/*
 * Reads the probe's record list, and the stored time of one record, through transfer-buffer
 * downloads into local byte buffers. The 32-bit fields are decoded with the shared unpack helper.
 */
#include "ProbeRecords.h"

#include "m30protocol.h"
#include "mxx_pack.h"

#include <vector>

namespace {

constexpr int RecordListKind = 1;
constexpr int RecordKind = 11;
constexpr int ListEntryBytes = 4;
constexpr int ListEntryWidth = 8;
constexpr std::size_t StoredAtOffset = 4;

// The caller keeps offset plus four within the received bytes.
quint32 u32At(const std::vector<char>& bytes, std::size_t offset)
{
    return mxx_get_u32(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

} // namespace

std::optional<ProbeRecords::List> ProbeRecords::list(const M30Protocol& probe)
{
    std::vector<char> buffer(M30Protocol::RecordListCapacity);
    for (int ask = 0; ask < ListAsks; ++ask) {
        int count = 0;
        int received = 0;
        if (!probe.txBuffDownload(RecordListKind, 0, ListEntryWidth, ListEntries, 0, 0, &count, nullptr,
                                  nullptr, buffer.data(), &received, int(buffer.size())))
            return std::nullopt;
        // A busy answer is asked again at once, with no pause between asks.
        if (count == -1)
            continue;
        if (count < 0)
            return std::nullopt;
        List result{count, std::nullopt};
        // With count 3 the newest entry sits at byte 8 and needs 12 received bytes; with fewer,
        // last stays empty.
        if (count > 0 && qint64(count) * ListEntryBytes <= received)
            result.last = qint32(u32At(buffer, std::size_t(count - 1) * ListEntryBytes));
        return result;
    }
    return std::nullopt;
}

std::optional<quint32> ProbeRecords::storedAt(const M30Protocol& probe, qint32 record)
{
    std::vector<char> buffer(M30Protocol::RecordCapacity);
    int received = 0;
    // The stored time is the 32-bit field at byte 4, so fewer than 8 received bytes give nothing.
    if (!probe.txBuffDownload(RecordKind, 0, record, 1, 0, 0, nullptr, nullptr, nullptr, buffer.data(),
                              &received, int(buffer.size())) ||
        received < int(StoredAtOffset + 4))
        return std::nullopt;
    return u32At(buffer, StoredAtOffset);
}
