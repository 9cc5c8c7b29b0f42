#ifndef MXX_CPP_M20RECORDS_H
#define MXX_CPP_M20RECORDS_H

// Records of the M20 family (5), passed through unchanged.

#include "familyrecords.h"
#include "m20_comm.h"

#include <QMetaType>

#include <memory>

// Room for the largest parameter read; a write sends the first 96 bytes.
struct M20_params : WireRecord<M20_PARAMS_SIZE>
{
};
struct M20_status : WireRecord<M20_STATUS_SIZE>
{
};
struct M20_entry_table_rec : WireRecord<M20_ENTRY_TABLE_SIZE>
{
};
struct M20_meas_log_entry : WireRecord<M20_MEAS_LOG_ENTRY_SIZE>
{
};
// Live measurement of frame 9302.
struct M20_live_meas_data : WireRecord<M20_LIVE_MEAS_DATA_SIZE>
{
};
// Concentration lookup table, carried byte for byte by the side formats.
struct M20_conc_lut : WireRecord<M20_CONC_LUT_SIZE>
{
};

MXX_CHECK_RECORD(M20_params, 4096);
MXX_CHECK_RECORD(M20_status, 20);
MXX_CHECK_RECORD(M20_entry_table_rec, 640);
MXX_CHECK_RECORD(M20_meas_log_entry, 828);
MXX_CHECK_RECORD(M20_live_meas_data, 12);
MXX_CHECK_RECORD(M20_conc_lut, 116);

Q_DECLARE_METATYPE(std::shared_ptr<M20_live_meas_data>)

#endif
