/*
 * Converts dose values and formats them for display, picking an SI prefix from the size of the
 * value and a unit name from the dose type.
 */
#include "dose_utils.h"

#include "dose.h"

namespace {

QString unitName(int32_t type)
{
    switch (type) {
    case zq::DOSE_SIEVERT: return QStringLiteral("Sv");
    case zq::DOSE_ROENTGEN: return QStringLiteral("R");
    // Any type other than sievert or roentgen is labelled as gray.
    default: return QStringLiteral("Gy");
    }
}

} // namespace

float dose_conv_to_gy(float value, int32_t type)
{
    return zq::dose_conv(value, type);
}

void formatDose(float value, int32_t type, QString* numberText, QString* unitText)
{
    // Three ranges, each 1000 times the last; roentgen values start one prefix lower.
    const QString micro(QChar(0x00B5));
    const bool roentgen = type == zq::DOSE_ROENTGEN;
    QString prefix;
    float scaled = value;
    // Example: a sievert value of 2500 falls in the middle range and shows as 2.50 µSv, while a
    // roentgen value of 2500 shows as 2.50 mR.
    if (value <= 1000.0f) {
        prefix = roentgen ? micro : QStringLiteral("n");
    } else if (value <= 1000000.0f) {
        prefix = roentgen ? QStringLiteral("m") : micro;
        scaled = value / 1000.0f;
    } else {
        prefix = roentgen ? QString() : QStringLiteral("m");
        scaled = value / 1000000.0f;
    }
    const int decimals = scaled < 0.0f ? 3 : (scaled < 10.0f ? 2 : 0);
    *numberText = QString("%1").arg(double(scaled), 2, 'f', decimals);
    *unitText = QString("%1%2").arg(prefix, unitName(type));
}
