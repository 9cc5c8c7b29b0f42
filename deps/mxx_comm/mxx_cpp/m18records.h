#ifndef MXX_CPP_M18RECORDS_H
#define MXX_CPP_M18RECORDS_H

// Records of the M18 family (4): byte images of fixed size, passed through unchanged apart from the GPS
// coordinates.

#include "familyrecords.h"
#include "m18_comm.h"

struct M18_params : WireRecord<M18_PARAMS_SIZE>
{
};
struct M18_status : WireRecord<M18_STATUS_SIZE>
{
};
struct M18_log_list : WireRecord<M18_LOG_LIST_SIZE>
{
};
struct M18_stab_log_entry : WireRecord<M18_STAB_LOG_ENTRY_SIZE>
{
};
struct M18_assay_log_entry : WireRecord<M18_ASSAY_LOG_ENTRY_SIZE>
{
};
struct M18_ident_log_entry : WireRecord<M18_IDENT_LOG_ENTRY_SIZE>
{
};
struct M18_spect_log_entry : WireRecord<M18_SPECT_LOG_ENTRY_SIZE>
{
};
struct M18_survey_log_entry : WireRecord<M18_SURVEY_LOG_ENTRY_SIZE>
{
};
struct M18_airspect_log_entry : WireRecord<M18_AIRSPECT_LOG_ENTRY_SIZE>
{
};

// GPS position: flags and two packed coordinates (bits 0-16 whole degrees x 100 + whole minutes, bits 17-30
// ten-thousandths of a minute). Flag 0x80 makes the first coordinate positive, 0x100 the second.
struct MXX_gps_coords : WireRecord<MXX_GPS_COORDS_SIZE>
{
    quint32 flags() const { return u32(0); }
    quint32 firstRaw() const { return u32(4); }
    quint32 secondRaw() const { return u32(8); }
    double firstDegrees() const { return signedDegrees(firstRaw(), (flags() & 0x80u) != 0); }
    double secondDegrees() const { return signedDegrees(secondRaw(), (flags() & 0x100u) != 0); }

    static double degrees(quint32 packed)
    {
        const quint32 low = packed & 0x1FFFFu;
        const quint32 fraction = (packed >> 17) & 0x3FFFu;
        return double(low / 100) + (double(low % 100) + double(fraction) * 0.0001) / 60.0;
    }

private:
    static double signedDegrees(quint32 packed, bool positive)
    {
        const double d = degrees(packed);
        return positive ? d : -d;
    }
};

MXX_CHECK_RECORD(M18_params, 4464);
MXX_CHECK_RECORD(M18_status, 88);
MXX_CHECK_RECORD(M18_log_list, 96);
MXX_CHECK_RECORD(M18_stab_log_entry, 2144);
MXX_CHECK_RECORD(M18_assay_log_entry, 2300);
MXX_CHECK_RECORD(M18_ident_log_entry, 1484);
MXX_CHECK_RECORD(M18_spect_log_entry, 2100);
MXX_CHECK_RECORD(M18_survey_log_entry, 276);
MXX_CHECK_RECORD(M18_airspect_log_entry, 1104);
MXX_CHECK_RECORD(MXX_gps_coords, 16);

#endif
