/*
 * Holds the checks and conversions that both peak dialogs apply to a graph slot around
 * zq::ZQ_search_peaks, so both log the same reasons and energies.
 */
#include "peakreport.h"

#include "Console.h"
#include "graphspectrum.h"
#include "peak_util.h"
#include "zq_subr.h"

namespace peakreport {

bool searchable(const TGraphSpectrum& slot, float resolution, const char* level, const char* lineEnd)
{
    QString reason;
    // The search refuses what it cannot hold, negative counts included (compared as unsigned).
    if (unsigned(slot.channels) > unsigned(zq::ZQ_MAX_CHANNELS))
        reason = QStringLiteral("Peak search skipped: the spectrum has %1 channels, at most %2 can be searched.")
                     .arg(slot.channels)
                     .arg(zq::ZQ_MAX_CHANNELS);
    else if (!zq::ZQ_valid_resolution(resolution))
        reason = QStringLiteral("Peak search skipped: the FWHM %1 is not a finite number.")
                     .arg(double(resolution), 0, 'g', 6);
    if (reason.isEmpty())
        return true;
    Console::log(level, reason + QLatin1String(lineEnd));
    return false;
}

Calibration calibration(const TGraphSpectrum& slot)
{
    // The same coefficients energy() uses, in the reverse order of its arguments.
    return Calibration{{slot.a0, slot.a1, slot.a2}};
}

float energy(const TGraphSpectrum& slot, float channel)
{
    return zq::ch2ene(channel, slot.a2, slot.a1, slot.a0);
}

QString dubletText(const ZQ_peak& peak)
{
    // Any non-zero dublet value counts as a doublet.
    return peak.dublet ? QStringLiteral("DUBLET") : QString();
}

} // namespace peakreport
