/*
 * Describes each probe parameter in the settings form as one table row: group, subgroup, title,
 * key, byte offset into the M30 parameter record, wire type, editor kind, item list, range,
 * scaling and partner title. shownValue turns the stored number at a row's offset into the
 * editor's value, and store does the reverse; both read or write 16-bit, 32-bit or float values by
 * the row's Wire. Number rows pair with unit lists through the partner title. The dose threshold
 * is scaled by its unit entry's prefix, and the NaI etalon value and unit share one prefix chosen
 * from the stored value's size.
 */
#include "TQ70ParamFields.h"

#include "m30records.h"

#include <QChar>

#include <cmath>

namespace {

using Field = TQ70ParamField;
using Wire = Field::Wire;
using Kind = Field::Kind;
using Items = Field::Items;
using Scale = Field::Scale;

// Rows with this offset have Wire::None and are never read or written.
constexpr std::size_t NoField = 0;
// calib_period is stored in seconds and shown in days: 172800 shows as 2.
constexpr double SecondsPerDay = 86400;
// Both unit lists: three groups (gray, sievert, roentgen) of three prefix steps, each 1000 times the one
// before.
constexpr quint32 UnitEntries = 9;
constexpr quint32 PrefixSteps = 3;
// Prefix factors by step: entry 4 (µGy) has step 4 % 3 = 1 and factor 1000.
constexpr quint32 PrefixFactor[PrefixSteps] = {1, 1000, 1000000};

// clang-format off
const std::vector<Field> fieldRows = {
    {"Warden", "", "Serial number", "serial_no", NoField, Wire::None, Kind::Text, Items::None, 0, 0, Scale::None, "", true},
    {"Warden", "", "Model", "model", 14, Wire::U32, Kind::List, Items::Models, 0, 0, Scale::None, "", true},
    {"", "", "Set current time", "Params.set_current_time", NoField, Wire::None, Kind::Check, Items::None, 0, 0, Scale::None, "", false},

    {"Connections", "", "USB mode", "usb_mode", 136, Wire::U16, Kind::List, Items::UsbModes, 0, 0, Scale::None, "", false},
    {"Connections", "", "GPS enable", "gps_enable", 138, Wire::U16, Kind::Check, Items::None, 0, 0, Scale::None, "", false},

    {"Measurement", "", "Measurement method", "active_meas_method", 1394, Wire::U32, Kind::List, Items::Methods, 0, 0, Scale::None, "", false},
    {"Measurement", "", "Dose units", "dose_units", 2, Wire::U16, Kind::List, Items::DoseUnits, 0, 0, Scale::None, "", false},
    {"Measurement", "", "Floating background", "bg_floating", 274, Wire::U16, Kind::Check, Items::None, 0, 0, Scale::None, "", false},
    {"Measurement", "", "Background constant [min]", "bg_const", 268, Wire::U32, Kind::Whole, Items::None, 1, 99, Scale::None, "", false},
    {"Measurement", "", "Background acquire length [s]", "bg_acquire", 272, Wire::U16, Kind::Whole, Items::None, 1, 99, Scale::None, "", false},
    {"Measurement", "", "Calibration date check", "calib_check", 950, Wire::U32, Kind::Check, Items::None, 0, 0, Scale::None, "", false},
    {"Measurement", "", "Calib. date check interval [days]", "calib_period", 954, Wire::U32, Kind::Whole, Items::None, 0, 2000, Scale::Days, "", false},

    {"Alarms", "Gamma", "Gamma alarm", "gamma_alarm_status", 404, Wire::U16, Kind::Check, Items::None, 0, 0, Scale::None, "", false},
    {"Alarms", "Gamma", "Gamma threshold [sigma]", "gamma_alarm_threshold_l1", 406, Wire::U32, Kind::Whole, Items::None, 0, 99, Scale::None, "", false},
    {"Alarms", "Gamma", "Gamma samples above threshold", "gamma_alarm_threshold_count", 410, Wire::U32, Kind::Whole, Items::None, 0, 99, Scale::None, "", false},
    {"Alarms", "Dose rate", "Dose rate alarm", "dose_rate_alarm_status", 552, Wire::U16, Kind::Check, Items::None, 0, 0, Scale::None, "", false},
    {"Alarms", "Dose rate", "Dose rate threshold", "dose_rate_alarm_threshold_l1", 554, Wire::F32, Kind::Decimal, Items::None, 0, 99, Scale::None, "", false},
    {"Alarms", "Dose rate", "Dose rate alarm unit", "dose_rate_alarm_unit", 562, Wire::U32, Kind::List, Items::RateUnits, 0, 0, Scale::None, "", false},
    {"Alarms", "Dose rate", "Dose rate samples above threshold", "dose_rate_alarm_threshold_count", 558, Wire::U32, Kind::Whole, Items::None, 0, 99, Scale::None, "", false},
    {"Alarms", "Dose", "Dose alarm", "dose_alarm_status", 542, Wire::U16, Kind::Check, Items::None, 0, 0, Scale::None, "", false},
    {"Alarms", "Dose", "Dose threshold", "dose_alarm_threshold_l1", 544, Wire::F32, Kind::Whole, Items::None, 0, 99, Scale::DoseThreshold, "Dose alarm unit", false},
    {"Alarms", "Dose", "Dose alarm unit", "dose_alarm_unit", 548, Wire::U32, Kind::List, Items::DoseUnits, 0, 0, Scale::None, "", false},

    {"Audio", "", "Audio volume", "audio_volume", 832, Wire::U16, Kind::Whole, Items::None, 0, 100, Scale::None, "", false},
    {"Audio", "", "Audio mode", "audio_mode", 834, Wire::U16, Kind::List, Items::AudioModes, 0, 0, Scale::None, "", false},
    {"Audio", "", "Sweep threshold", "audio_sweep_threshold", 836, Wire::U16, Kind::Whole, Items::None, 0, 10, Scale::None, "", false},

    {"Display", "", "Contrast", "contrast", 134, Wire::U16, Kind::List, Items::DisplayModes, 0, 0, Scale::None, "", false},
    {"Display", "", "Light sensor threshold1", "lightint_thr1", 140, Wire::U32, Kind::Whole, Items::None, 0, 5000, Scale::None, "", false},
    {"Display", "", "Light sensor threshold2", "lightint_thr2", 144, Wire::U32, Kind::Whole, Items::None, 0, 5000, Scale::None, "", false},

    {"Calibration", "Dose rate NaI", "NaI etalon value", "nai_dr_nominal", 970, Wire::F32, Kind::Decimal, Items::None, 0, 999, Scale::NaiValue, "NaI etalon units", false},
    {"Calibration", "Dose rate NaI", "NaI etalon units", "nai_dr_units", 974, Wire::U16, Kind::List, Items::RateUnits, 0, 0, Scale::NaiUnit, "NaI etalon value", false},
    {"Calibration", "Dose rate NaI", "NaI calib coefficient", "nai_dr_calib", 966, Wire::F32, Kind::Decimal, Items::None, 0, 99999, Scale::None, "", false},
};
// clang-format on

double storedNumber(const M30_params& record, Wire wire, std::size_t offset)
{
    // Wire::None reads as 0.
    switch (wire) {
    case Wire::U16:
        return record.u16(offset);
    case Wire::U32:
        return record.u32(offset);
    case Wire::F32:
        return record.f32(offset);
    case Wire::None:
        break;
    }
    return 0;
}

void storeNumber(M30_params& record, Wire wire, std::size_t offset, double value)
{
    switch (wire) {
    case Wire::U16:
        // Conversions to the integer types drop the fraction.
        record.setU16(offset, quint16(value));
        break;
    case Wire::U32:
        record.setU32(offset, quint32(value));
        break;
    case Wire::F32:
        record.setF32(offset, float(value));
        break;
    case Wire::None:
        break;
    }
}

// Prefix step of a unit entry; an entry beyond the list shows as the first one.
quint32 prefixStep(quint64 entry)
{
    // Entry 5 gives step 2; entry 10 gives step 0.
    return entry < UnitEntries ? quint32(entry % PrefixSteps) : 0;
}

// Prefix step that brings a value in the group's smallest unit below 1000 (up to the largest step).
quint32 magnitudeStep(double value)
{
    // 2500 gives step 1, 2.5e6 gives step 2, and any value below 1000, negatives included, gives
    // step 0.
    return value >= PrefixFactor[2] ? 2 : value >= PrefixFactor[1] ? 1 : 0;
}

// Into the row's range; a value that is not a number shows as the range's minimum.
double clamped(double value, const Field& row)
{
    // NaN is handled before qBound so it cannot pass through the bounds.
    if (std::isnan(value))
        return row.minimum;
    return qBound(row.minimum, value, row.maximum);
}

double partnerStored(const M30_params& record, const Field& row)
{
    // The partner is found by title; a row without a partner gets 0.
    const Field* partner = TQ70ParamFields::find(QString::fromLatin1(row.partner));
    return partner ? storedNumber(record, partner->wire, partner->offset) : 0;
}

QStringList doseUnits()
{
    // The micro sign is built from its code point.
    const QString micro(QChar(0x00B5));
    return {"nGy", micro + "Gy", "mGy", "nSv", micro + "Sv", "mSv", micro + "R", "mR", "R"};
}

QVariant shownList(const M30_params& record, const Field& row)
{
    const double stored = storedNumber(record, row.wire, row.offset);
    if (row.scale == Scale::NaiUnit)
        return unsigned(magnitudeStep(partnerStored(record, row)) + PrefixSteps * quint32(stored));
    return unsigned(stored);
}

// partnerEntry is the entry that the row's partner list shows.
QVariant shownNumber(const M30_params& record, const Field& row, quint64 partnerEntry)
{
    double value = storedNumber(record, row.wire, row.offset);
    switch (row.scale) {
    case Scale::Days:
        // Partial days are dropped: 100000 s shows as 1.
        value = std::floor(value / SecondsPerDay);
        break;
    case Scale::DoseThreshold:
        // The threshold is stored in the group's smallest unit: 5000 with partner entry 1 (µGy)
        // shows 5.
        value = std::trunc(value / PrefixFactor[prefixStep(partnerEntry)]);
        break;
    case Scale::NaiValue:
        // The NaI value is divided by the same prefix that shownList picks: 2500 shows 2.5.
        value /= PrefixFactor[magnitudeStep(value)];
        break;
    case Scale::None:
    case Scale::NaiUnit:
        break;
    }
    // Clamped after scaling: a dose threshold of 500000 with entry 0 shows 99.
    value = clamped(value, row);
    // Whole rows return an int, dropping any fraction.
    return row.kind == Kind::Whole ? QVariant(int(value)) : QVariant(value);
}

} // namespace

namespace TQ70ParamFields {

const std::vector<TQ70ParamField>& rows()
{
    return fieldRows;
}

const TQ70ParamField* find(const QString& title)
{
    // The first row with an exactly matching title wins, so partner lookups need titles to be
    // unique.
    for (const Field& row : fieldRows)
        if (title == QLatin1String(row.title))
            return &row;
    return nullptr;
}

QStringList items(TQ70ParamField::Items items, const QStringList& methodNames)
{
    switch (items) {
    case Items::Models:
        return {"NaI (3x3)", "Nai S (2x2)", "BGO S (2x2)"};
    case Items::UsbModes:
        return {"Direct", "Ethernet", "Serial"};
    case Items::Methods:
        // "None" sits at index 0, so a list index equals the 1-based active method index stored on
        // the probe.
        return QStringList{"None"} + methodNames;
    case Items::DoseUnits:
        return doseUnits();
    case Items::RateUnits: {
        // The same nine entries with "/hr" appended, so entries line up with the dose units.
        QStringList units = doseUnits();
        for (QString& unit : units)
            unit += QStringLiteral("/hr");
        return units;
    }
    case Items::AudioModes:
        return {"Silent", "Frequency sweep", "Alarm"};
    case Items::DisplayModes:
        return {"Color", "Monochromatic", "Automatic"};
    case Items::None:
        break;
    }
    return {};
}

QVariant shownValue(const M30_params& record, const TQ70ParamField& row)
{
    // Serial number and "Set current time" have no stored number and show an empty value.
    if (row.wire == Wire::None)
        return QVariant();
    switch (row.kind) {
    case Kind::List:
        return shownList(record, row);
    case Kind::Check:
        return storedNumber(record, row.wire, row.offset) != 0;
    case Kind::Whole:
    case Kind::Decimal:
        // The partner's stored number is passed as its entry: for the dose threshold, the
        // dose_alarm_unit entry.
        return shownNumber(record, row, quint64(partnerStored(record, row)));
    case Kind::Text:
        break;
    }
    return QVariant();
}

void store(M30_params& record, const TQ70ParamField& row, const QVariant& value, const QVariant& partnerValue)
{
    // partnerValue is the partner's shown entry: 4 gives factor 1000; an empty variant reads as 0
    // and gives factor 1.
    const quint32 partnerFactor = PrefixFactor[prefixStep(partnerValue.toUInt())];
    double stored = 0;
    switch (row.kind) {
    case Kind::List:
        // The NaI unit list stores only the group, so entry 4 stores 1; the prefix lives in the
        // scaled value.
        stored = row.scale == Scale::NaiUnit ? value.toUInt() / PrefixSteps : value.toUInt();
        break;
    case Kind::Check:
        stored = value.toUInt() != 0 ? 1 : 0;
        break;
    case Kind::Whole: {
        // Negative entries are stored as 0.
        const quint32 whole = quint32(qMax(0, value.toInt()));
        // 2 days stores 172800; a threshold of 5 with a µGy entry stores 5000.
        stored = row.scale == Scale::Days            ? whole * quint32(SecondsPerDay)
                 : row.scale == Scale::DoseThreshold ? whole * partnerFactor
                                                     : whole;
        break;
    }
    case Kind::Decimal:
        // NaI value 2.5 with the µ entry stores 2500, which reads back as 2.5 with entry 4.
        stored = row.scale == Scale::NaiValue ? value.toDouble() * partnerFactor : value.toDouble();
        break;
    case Kind::Text:
        // Text rows write nothing.
        return;
    }
    storeNumber(record, row.wire, row.offset, stored);
}

bool followsPartner(const TQ70ParamField& row)
{
    // Only the dose threshold must be shown again when its unit list changes.
    return row.scale == Scale::DoseThreshold;
}

QVariant shownWith(const M30_params& record, const TQ70ParamField& row, unsigned partnerEntry)
{
    // Shows the stored value as it reads under a given partner entry, such as a unit chosen in the
    // form but not yet stored.
    return shownNumber(record, row, partnerEntry);
}

} // namespace TQ70ParamFields
