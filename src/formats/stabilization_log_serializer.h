// The stabilisation log file: a header and up to 1024 spectrum-sized records, on a data stream. Words go
// in the stream's byte order, byte blocks byte for byte; the fields other than the record count are
// carried as they stand.
#ifndef TQ70_FORMATS_STABILIZATION_LOG_SERIALIZER_H
#define TQ70_FORMATS_STABILIZATION_LOG_SERIALIZER_H

#include <QtGlobal>

class QDataStream;

// 139 bytes on the stream.
struct Durvik_vx12_stab_hdr
{
    quint16 header_word_1;
    quint16 header_word_2;
    quint16 header_word_3;
    quint16 header_word_4;
    quint16 record_count; // records that follow in the file
    quint8 byte_block_1[5];
    quint8 byte_block_2[6];
    quint8 byte_block_3[5];
    quint8 byte_block_4[5];
    quint8 byte_block_5[107];
    quint8 final_byte;
};

// 3856 bytes on the stream.
struct Durvik_vx12_stab_record
{
    quint16 record_word_1;
    quint16 record_word_2;
    quint16 record_word_3;
    quint16 record_word_4;
    quint16 record_word_5;
    quint16 record_word_6;
    quint16 record_word_7;
    quint16 record_word_8;
    quint8 record_data[3840];
};

// The whole file: the header and room for 1024 records (about 4 MB: keep it off the stack).
struct Durvik_vx12_stab_file
{
    static constexpr int MaxRecords = 1024;

    Durvik_vx12_stab_hdr header;
    Durvik_vx12_stab_record records[MaxRecords];
};

QDataStream& operator<<(QDataStream& stream, const Durvik_vx12_stab_hdr& header);
QDataStream& operator<<(QDataStream& stream, const Durvik_vx12_stab_record& record);
// Writes the header and the first record_count records; nothing at all when the count is 0. A count above
// 1024 is written as 1024, with 1024 records, and the stream set to WriteFailed.
QDataStream& operator<<(QDataStream& stream, const Durvik_vx12_stab_file& file);
// Clears the file record, then reads the header and record_count records; where the stream runs out the
// fields stay zero. A count above 1024 reads 1024 records, keeps 1024 as the count and sets the stream to
// ReadCorruptData.
QDataStream& operator>>(QDataStream& stream, Durvik_vx12_stab_file& file);

#endif
