#ifndef MXX_CPP_M15RECORDS_H
#define MXX_CPP_M15RECORDS_H

// Records of the M15 family (1).

#include "familyrecords.h"
#include "m15_comm.h"

// The parameter record, passed through unchanged.
struct M15_param : WireRecord<M15_PARAM_SIZE>
{
};
MXX_CHECK_RECORD(M15_param, 44);

#endif
