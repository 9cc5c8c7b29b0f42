#ifndef MXX_CPP_M26RECORDS_H
#define MXX_CPP_M26RECORDS_H

// Records of family 9 (M26): packed little-endian byte images of the device's files, moved by value.

#include "m26_comm.h"
#include "wirerecord.h"

#include <QMetaType>

// "run/status": opaque apart from the three counters the worker compares.
struct M26_status : WireRecord<M26_STATUS_SIZE>
{
    quint32 changeCounter() const { return u32(0); }
    quint32 spectrumCounter() const { return u32(20); }
    quint32 stabLogCounter() const { return u32(24); }
};
struct M26_params : WireRecord<M26_PARAMS_SIZE>
{
};
struct M26_mca_params : WireRecord<M26_MCA_PARAMS_SIZE>
{
};
// One stabilisation-log record; a read fills at most its first 2136 bytes.
struct M26_stab_log_entry : WireRecord<M26_STAB_LOG_ENTRY_SIZE>
{
};

Q_DECLARE_METATYPE(M26_status)
Q_DECLARE_METATYPE(M26_stab_log_entry)

#endif
