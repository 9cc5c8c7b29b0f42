// Truncation of a real channel number toward zero, shared by the peak search and the assay.
#ifndef TQ70_ZQ_TRUNC_H
#define TQ70_ZQ_TRUNC_H

namespace zq {

// Truncation toward zero that stays defined for values no spectrum channel reaches (and NaN): below
// -1e9 (and NaN) gives -1e9, above 1e9 gives 1e9.
inline int trunc_int(float x)
{
    constexpr float LIMIT = 1.0e9f;
    if (!(x > -LIMIT))
        return -1000000000;
    if (x > LIMIT)
        return 1000000000;
    return int(x);
}

} // namespace zq

#endif
