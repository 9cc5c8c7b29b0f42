/*
 * One quadratic efficiency curve divided by 0.96; the energy bounds keep energy squared within
 * int32.
 */
#include "effi.h"

namespace zq {

float effi_nai3x3_steel(int32_t energy)
{
    if (!(energy > 50 && energy < 2700))
        return 0.0f;
    const int32_t square = energy * energy;
    return (float)((6e-8 * square - 0.000157957 * energy + 0.126544) / 0.96);
}

} // namespace zq
