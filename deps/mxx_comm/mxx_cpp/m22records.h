#ifndef MXX_CPP_M22RECORDS_H
#define MXX_CPP_M22RECORDS_H

// Records of the M22 family (6).

#include "familyrecords.h"
#include "m22_comm.h"

#include <QMetaType>

#include <memory>

// Room for the largest read of each record; writes send the first 62 (parameters) or 12 (MCA) bytes.
struct M22_params : WireRecord<M22_PARAMS_SIZE>
{
};
struct M22_params_mca : WireRecord<M22_PARAMS_MCA_SIZE>
{
};
struct M22_status : WireRecord<M22_STATUS_SIZE>
{
};
struct M22_meas_entry : WireRecord<M22_MEAS_ENTRY_SIZE>
{
};

// MCA spectrum of frame 8350: two totals, the ADC number and 512 u16 counts.
struct M22_mca_spect : WireRecord<M22_MCA_SPECT_SIZE>
{
    static constexpr int Channels = 512;
    quint32 total1() const { return u32(0); }
    quint32 total2() const { return u32(4); }
    quint32 adcNum() const { return u32(8); }
    quint16 count(int channel) const
    {
        return channel >= 0 && channel < Channels ? u16(12 + 2 * std::size_t(channel)) : 0;
    }
};

MXX_CHECK_RECORD(M22_params, 1088);
MXX_CHECK_RECORD(M22_params_mca, 1036);
MXX_CHECK_RECORD(M22_status, 1056);
MXX_CHECK_RECORD(M22_meas_entry, 3236);
MXX_CHECK_RECORD(M22_mca_spect, 1036);

Q_DECLARE_METATYPE(std::shared_ptr<M22_mca_spect>)

#endif
