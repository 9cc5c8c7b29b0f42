/*
 * Turns a probe's GPS record into degrees and formats a degree value as degrees, minutes and
 * hundredths of seconds, with a hemisphere letter chosen by sign and axis.
 */
#include "GpsCoords.h"

#include "m18records.h"

#include <climits>
#include <cmath>

namespace {

constexpr long long HundredthsPerMinute = 60 * 100;
constexpr long long HundredthsPerDegree = 60 * HundredthsPerMinute;

// Zero, negative zero included, counts as N or E.
const char* hemisphere(double value, int axis)
{
    switch (axis) {
    case 1:
        return value < 0 ? "S" : "N";
    case 0:
        return value < 0 ? "W" : "E";
    default:
        return "";
    }
}

} // namespace

void getGpxCoords(MXX_gps_coords* record, double* first, double* second)
{
    if (!record)
        return;
    if (first)
        *first = record->firstDegrees();
    if (second)
        *second = record->secondDegrees();
}

QString formatGpsCoords(double value, int axis)
{
    const double magnitude = std::fabs(value);
    // The bound keeps the degrees within int and the hundredths count well within long long.
    if (!std::isfinite(magnitude) || magnitude >= double(INT_MAX))
        return QString();
    // Rounded to the shown hundredths of a second first, so that 59.999 seconds carry into the next minute
    // rather than show as 60.00.
    const long long hundredths = std::llround(magnitude * double(HundredthsPerDegree));
    // -0.25 on axis 0 gives 90000 hundredths: 0 degrees, 15 minutes and 0 seconds, shown as
    // 0°15'0.00" W.
    const int degrees = int(hundredths / HundredthsPerDegree);
    const int minutes = int(hundredths % HundredthsPerDegree / HundredthsPerMinute);
    const double seconds = double(hundredths % HundredthsPerMinute) / 100.0;
    return QString::asprintf("%d%s%d'%.2f\" %s", degrees, "\u00B0", minutes, seconds,
                             hemisphere(value, axis));
}
