#ifndef MXX_CPP_FAMILYSPECTRUM_H
#define MXX_CPP_FAMILYSPECTRUM_H

// The one decoder of the spectra that device families send in frames or files. Each family's layout (where
// the channel count, the counts and the times lie, the count width, which channels are filled or zeroed)
// is one row of a table; the decoder never reads past the payload nor takes more channels than the layout
// has room for.

#include "spectrum.h"

#include <QVector>

#include <cstddef>
#include <memory>

namespace FamilySpectrum {

enum class Layout {
    M15, // frame 2020: 256 u16 counts from byte 40
    M16, // frame 2020: i16 channel count, u16 counts from byte 22, last channel zeroed
    M22, // frame 8350: 512 channels, 0-510 filled from byte 12, 511 stays 0
    M26, // spectrum file: 32-byte header, u16 or u32 counts as the header says
    M28  // frames 10002 and 10008: i32 channel count, u32 counts from byte 228, last channel zeroed
};

struct Decoded
{
    QVector<int> counts;
    uint liveTime = 0;
    uint clockTime = 0;
    uint totalCount = 0;
    uint sequenceNumber = 0;
    float fwhm = 0;
};

Decoded decode(Layout layout, const unsigned char* payload, std::size_t size);

// A Spectrum built with the value constructor from the decoded counts, times, total, sequence and FWHM.
std::shared_ptr<Spectrum> makeSpectrum(Layout layout, const unsigned char* payload, std::size_t size);

} // namespace FamilySpectrum

#endif
