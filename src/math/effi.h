/* Detection efficiency curves. */
#ifndef TQ70_EFFI_H
#define TQ70_EFFI_H

#include <stdint.h>

namespace zq {

/* Full-energy efficiency of a 3" x 3" NaI detector behind steel at an energy in keV; 0 outside
 * 50 < E < 2700. Has the form identification takes as its efficiency function. */
float effi_nai3x3_steel(int32_t energy);

} // namespace zq

#endif
