#ifndef MXX_CPP_FAMILYRECORDS_H
#define MXX_CPP_FAMILYRECORDS_H

// Shared by the record headers of the device families: the size and byte-image check of a record.

#include "wirerecord.h"

#include <type_traits>

#define MXX_CHECK_RECORD(Record, bytes)                                                                      \
    static_assert(sizeof(Record) == (bytes) && Record::Size == (bytes), #Record " size");                    \
    static_assert(std::is_standard_layout<Record>::value && std::is_trivially_copyable<Record>::value,       \
                  #Record " is a plain byte image")

#endif
