// Methods of the simulated probe as tests arrange them: a stored method under a name of given bytes.
#ifndef TQ70_TESTS_SIMMETHODS_H
#define TQ70_TESTS_SIMMETHODS_H

#include "ProbeModel.h"

#include <algorithm>
#include <string>

namespace simmethods {

constexpr std::size_t NameWidth = 16;

// The name field of a request: the bytes, cut at 16 and padded with zero bytes.
inline tq70sim::Bytes nameField(const tq70sim::Bytes& name)
{
    tq70sim::Bytes field(NameWidth, 0);
    std::copy_n(name.begin(), std::min(name.size(), NameWidth), field.begin());
    return field;
}

// The probe renames its method `from` to the bytes `to`, as a save of the method with new row names does;
// its calibration spectra go with it.
inline void renameMethod(tq70sim::ProbeModel& probe, const std::string& from, const tq70sim::Bytes& to)
{
    tq70sim::Bytes method = probe.handle(8346, nameField(tq70sim::Bytes(from.begin(), from.end()))).payload;
    const tq70sim::Bytes name = nameField(to);
    for (std::size_t row = 0; row < 7 && method.size() >= 16 + 142 * (row + 1); ++row)
        std::copy(name.begin(), name.end(), method.begin() + std::ptrdiff_t(16 + 142 * row));
    probe.handle(8349, method);
}

} // namespace simmethods

#endif
