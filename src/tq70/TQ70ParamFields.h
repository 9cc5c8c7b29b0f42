#pragma once

#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <vector>

struct M30_params;

// One row of the TQ70 parameter pages: where it sits in the dialog and which field of the parameter
// block it shows. The same table builds the dialog and writes the edited rows back.
struct TQ70ParamField
{
    enum class Wire { None, U16, U32, F32 };
    enum class Kind { List, Check, Whole, Decimal, Text };
    enum class Items { None, Models, UsbModes, Methods, DoseUnits, RateUnits, AudioModes, DisplayModes };
    // How the stored value is turned into the shown one and back.
    enum class Scale {
        None,
        Days,          // seconds stored, whole days shown
        DoseThreshold, // smallest unit of the group stored, shown in the unit its partner selects
        NaiValue,      // smallest unit of the group stored, shown with its own prefix step
        NaiUnit        // unit group stored, shown as the entry of the prefix step of its partner
    };

    const char* section;    // top-level section title; empty at the top level
    const char* subsection; // section inside it; empty for none
    const char* title;
    const char* key;
    std::size_t offset;
    Wire wire;
    Kind kind;
    Items items;
    double minimum;
    double maximum;
    Scale scale;
    const char* partner; // title of the row that a scaled row is shown with; a change of it writes the row
    bool warden;         // shown from privilege mode 2 on
};

namespace TQ70ParamFields {

// Rows in dialog order.
const std::vector<TQ70ParamField>& rows();
const TQ70ParamField* find(const QString& title);

// The entries of a list; Methods is "None" followed by the given method names.
QStringList items(TQ70ParamField::Items items, const QStringList& methodNames);

// The value the dialog starts from: an entry index (unsigned), a check state (bool), a whole number clamped
// to the row's range (int) or a decimal number clamped to it (double). Rows without a field give nothing.
QVariant shownValue(const M30_params& record, const TQ70ParamField& row);

// Writes a value read from the dialog into the row's field; partnerValue is the dialog's value of the row's
// partner (the unit entry of a scaled number).
void store(M30_params& record, const TQ70ParamField& row, const QVariant& value,
           const QVariant& partnerValue);

// Whether the row's number follows a new entry of its partner list until the operator changes the number:
// the dose threshold then shows the stored threshold in the unit just picked.
bool followsPartner(const TQ70ParamField& row);

// The number that a following row shows when its partner list shows partnerEntry.
QVariant shownWith(const M30_params& record, const TQ70ParamField& row, unsigned partnerEntry);

} // namespace TQ70ParamFields
