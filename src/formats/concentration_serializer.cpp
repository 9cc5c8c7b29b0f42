/*
 * Both table types share one pair of templates that move exactly Table::Size bytes between the
 * table's data() and the stream, with no length prefix or marker.
 */
#include "concentration_serializer.h"

#include <QDataStream>

namespace {

template <class Table> QDataStream& writeTable(QDataStream& stream, const Table& table)
{
    stream.writeRawData(reinterpret_cast<const char*>(table.data()), int(Table::Size));
    return stream;
}

template <class Table> QDataStream& readTable(QDataStream& stream, Table& table)
{
    // Nothing in the stream marks where a table starts, so the stream must already stand at the
    // table's first byte.
    stream.readRawData(reinterpret_cast<char*>(table.data()), int(Table::Size));
    return stream;
}

} // namespace

QDataStream& operator<<(QDataStream& stream, const M20_conc_lut& table)
{
    return writeTable(stream, table);
}

QDataStream& operator>>(QDataStream& stream, M20_conc_lut& table)
{
    return readTable(stream, table);
}

QDataStream& operator<<(QDataStream& stream, const M21_conc_lut& table)
{
    return writeTable(stream, table);
}

QDataStream& operator>>(QDataStream& stream, M21_conc_lut& table)
{
    return readTable(stream, table);
}
