/*
 * Streams the stabilization log's header, records and whole file. One field list per struct
 * (headerFields, recordFields) drives both Writer and Reader, so the field order is stated once
 * and reading mirrors writing. Writing a file stops at MaxRecords and flags WriteFailed; reading
 * clears the file first, caps an oversized count and flags ReadCorruptData.
 */
#include "stabilization_log_serializer.h"

#include <QDataStream>

#include <algorithm>
#include <cstring>

namespace {

// Writes words in the stream's byte order, the final byte as one byte and blocks byte for byte.
struct Writer
{
    QDataStream& stream;
    void operator()(quint16 word) const { stream << word; }
    void operator()(quint8 byte) const { stream << byte; }
    template <std::size_t N> void operator()(const quint8 (&block)[N]) const
    {
        stream.writeRawData(reinterpret_cast<const char*>(block), int(N));
    }
};

struct Reader
{
    QDataStream& stream;
    void operator()(quint16& word) const { stream >> word; }
    void operator()(quint8& byte) const { stream >> byte; }
    template <std::size_t N> void operator()(quint8 (&block)[N]) const
    {
        stream.readRawData(reinterpret_cast<char*>(block), int(N));
    }
};

// The fields in stream order, for reading and writing alike.
template <class Io, class Header> void headerFields(const Io& io, Header& h)
{
    io(h.header_word_1);
    io(h.header_word_2);
    io(h.header_word_3);
    io(h.header_word_4);
    io(h.record_count);
    io(h.byte_block_1);
    io(h.byte_block_2);
    io(h.byte_block_3);
    io(h.byte_block_4);
    io(h.byte_block_5);
    io(h.final_byte);
}

template <class Io, class Record> void recordFields(const Io& io, Record& r)
{
    io(r.record_word_1);
    io(r.record_word_2);
    io(r.record_word_3);
    io(r.record_word_4);
    io(r.record_word_5);
    io(r.record_word_6);
    io(r.record_word_7);
    io(r.record_word_8);
    io(r.record_data);
}

} // namespace

QDataStream& operator<<(QDataStream& stream, const Durvik_vx12_stab_hdr& header)
{
    headerFields(Writer{stream}, header);
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const Durvik_vx12_stab_record& record)
{
    recordFields(Writer{stream}, record);
    return stream;
}
// A zero count writes nothing, not even the header, so an empty log produces zero bytes.
QDataStream& operator<<(QDataStream& stream, const Durvik_vx12_stab_file& file)
{
    const int count = file.header.record_count;
    if (count == 0)
        return stream;
    if (count <= Durvik_vx12_stab_file::MaxRecords) {
        stream << file.header;
    } else {
        // The header is written from a copy with a capped count, so it matches the records that
        // follow. For example, a count of MaxRecords+5 writes MaxRecords records and then sets
        // WriteFailed.
        Durvik_vx12_stab_hdr header = file.header;
        header.record_count = Durvik_vx12_stab_file::MaxRecords;
        stream << header;
    }
    for (int i = 0; i < std::min(count, int(Durvik_vx12_stab_file::MaxRecords)); ++i)
        stream << file.records[i];
    if (count > Durvik_vx12_stab_file::MaxRecords)
        stream.setStatus(QDataStream::WriteFailed);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, Durvik_vx12_stab_file& file)
{
    // Zeroing first leaves every record slot past the count at zero rather than holding earlier
    // contents.
    std::memset(static_cast<void*>(&file), 0, sizeof file);
    const Reader read{stream};
    headerFields(read, file.header);
    if (file.header.record_count > Durvik_vx12_stab_file::MaxRecords) {
        file.header.record_count = Durvik_vx12_stab_file::MaxRecords;
        // Reading continues with the capped count, so a corrupt header still yields MaxRecords
        // records while the status tells the caller.
        stream.setStatus(QDataStream::ReadCorruptData);
    }
    for (int i = 0; i < file.header.record_count; ++i)
        recordFields(read, file.records[i]);
    return stream;
}
