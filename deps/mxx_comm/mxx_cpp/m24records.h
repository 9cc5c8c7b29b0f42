#ifndef MXX_CPP_M24RECORDS_H
#define MXX_CPP_M24RECORDS_H

// Records of family 8 (M24): packed little-endian byte images. The status and parameter records are opaque to
// the device layer, which moves their bytes.

#include "m24_comm.h"
#include "wirerecord.h"

#include <QMetaType>

#include <array>
#include <memory>

struct M24_status : WireRecord<M24_STATUS_SIZE>
{
};
struct M24_params : WireRecord<M24_PARAMS_SIZE>
{
};
struct M24_mca_params : WireRecord<M24_MCA_PARAMS_SIZE>
{
};

// MCA spectrum of frame 8601: total count, live time, clock time, then 512 u16 channel counts.
struct M24_mca_spect : WireRecord<M24_MCA_SPECT_SIZE>
{
    static constexpr int Channels = M24_MCA_CHANNELS;
    static constexpr std::size_t CountsOffset = 12;

    quint32 totalCount() const { return u32(0); }
    quint32 liveTime() const { return u32(4); }
    quint32 clockTime() const { return u32(8); }
    // Channels outside 0..511 read 0.
    quint16 count(int channel) const
    {
        return channel >= 0 && channel < Channels ? u16(CountsOffset + 2 * std::size_t(channel)) : 0;
    }
    std::array<quint16, M24_MCA_CHANNELS> counts() const
    {
        std::array<quint16, M24_MCA_CHANNELS> values{};
        for (int i = 0; i < Channels; ++i)
            values[std::size_t(i)] = count(i);
        return values;
    }
};

Q_DECLARE_METATYPE(std::shared_ptr<M24_mca_spect>)

#endif
