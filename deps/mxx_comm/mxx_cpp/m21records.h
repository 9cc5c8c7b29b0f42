#ifndef MXX_CPP_M21RECORDS_H
#define MXX_CPP_M21RECORDS_H

// Records of the M21 family (10), passed through unchanged.

#include "familyrecords.h"
#include "m21_comm.h"

#include <QMetaType>

#include <memory>

// Room for the largest parameter read; a write sends the first 383 bytes.
struct M21_params : WireRecord<M21_PARAMS_SIZE>
{
};
struct M21_status : WireRecord<M21_STATUS_SIZE>
{
};
struct M21_entry_table_rec : WireRecord<M21_ENTRY_TABLE_SIZE>
{
};
// One measurement file.
struct M21_meas_log_entry : WireRecord<M21_MEAS_LOG_ENTRY_SIZE>
{
};
// Live measurement of frame 9302.
struct M21_live_meas_data : WireRecord<M21_LIVE_MEAS_DATA_SIZE>
{
};
// Concentration lookup table, carried byte for byte by the side formats.
struct M21_conc_lut : WireRecord<M21_CONC_LUT_SIZE>
{
};

MXX_CHECK_RECORD(M21_params, 4383);
MXX_CHECK_RECORD(M21_status, 20);
MXX_CHECK_RECORD(M21_entry_table_rec, 160);
MXX_CHECK_RECORD(M21_meas_log_entry, 4063);
MXX_CHECK_RECORD(M21_live_meas_data, 16);
MXX_CHECK_RECORD(M21_conc_lut, 116);

Q_DECLARE_METATYPE(std::shared_ptr<M21_live_meas_data>)

#endif
