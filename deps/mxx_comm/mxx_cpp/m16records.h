#ifndef MXX_CPP_M16RECORDS_H
#define MXX_CPP_M16RECORDS_H

// Records of the M16 family (2).

#include "familyrecords.h"
#include "m16_comm.h"

#include <QMetaType>

#include <memory>

// The parameter record; a read fills its first 128 bytes, a write sends bytes 0-127 and then 64-191.
struct M16_param_all : WireRecord<M16_PARAM_ALL_SIZE>
{
};

// Geiger and neutron totals of frame 2031, passed through unchanged.
struct M16_gm_neut_total : WireRecord<M16_GM_NEUT_TOTAL_SIZE>
{
};

MXX_CHECK_RECORD(M16_param_all, 192);
MXX_CHECK_RECORD(M16_gm_neut_total, 4);

Q_DECLARE_METATYPE(std::shared_ptr<M16_gm_neut_total>)

#endif
