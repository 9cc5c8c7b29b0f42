// The concentration lookup tables of device families 5 (M20) and 10 (M21) on a data stream: their 116
// bytes as they stand, whatever the stream's byte order.
#ifndef TQ70_FORMATS_CONCENTRATION_SERIALIZER_H
#define TQ70_FORMATS_CONCENTRATION_SERIALIZER_H

#include "m20records.h"
#include "m21records.h"

class QDataStream;

QDataStream& operator<<(QDataStream& stream, const M20_conc_lut& table);
// A short stream leaves the table's bytes beyond its end as they were.
QDataStream& operator>>(QDataStream& stream, M20_conc_lut& table);
QDataStream& operator<<(QDataStream& stream, const M21_conc_lut& table);
QDataStream& operator>>(QDataStream& stream, M21_conc_lut& table);

#endif
