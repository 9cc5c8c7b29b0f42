/*
 * Runs the TQ70 parameter pages as one modal pass. show reads the parameter block, the serial
 * number and the calibration method names. build fills the dialog from the row table of
 * TQ70ParamFields, followUnits ties each following number to its unit list, and the dialog's
 * values are snapshot before and after exec. storeChanged writes only the rows whose value or
 * partner differs into the same record, which is then sent back with setParams; the serial (warden
 * only) and the clock are written separately.
 */
#include "TQ70Params.h"

#include "Console.h"
#include "DeviceUI.h"
#include "Dialogs.h"
#include "TQ70ParamFields.h"
#include "m17protocol.h"
#include "m30protocol.h"
#include "paramsdialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QSignalBlocker>
#include <QSpinBox>

#include <memory>

namespace {

using Field = TQ70ParamField;

const QString SerialTitle = QStringLiteral("Serial number");
const QString ClockTitle = QStringLiteral("Set current time");
// The probe's serial number has eight characters; the pages edit the five from the fourth on and mark the
// second and third as changed by the warden.
constexpr int SerialLength = 8;
constexpr int SerialEditFrom = 3;
constexpr int SerialEdited = 5;
// writeSerial puts this mark over indices 1 and 2: "KQ7XYZWV" edited to "ABCDE" is sent as
// "K00ABCDE".
const QString WardenMark = QStringLiteral("00");

void log(const QString& text)
{
    Console::log(DeviceUI::DEV_LOG, text);
}

void logResult(const QString& what, bool ok)
{
    log(what + (ok ? QStringLiteral("OK\n") : QStringLiteral("FAILED\n")));
}

QString text(const char* latin1)
{
    return QString::fromLatin1(latin1);
}

// Returns the column-1 widget of the first row, searched through the whole tree, whose column-0
// text equals title; nullptr when no row has that title, as for a warden row hidden at a lower
// privilege.
QWidget* editor(const ParamsDialog& dialog, const QString& title)
{
    const auto rows = dialog.tree()->findItems(title, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return rows.isEmpty() ? nullptr : dialog.tree()->itemWidget(rows.first(), 1);
}

// "tq-70_xyzwv_params.txt" for the class TQ-70 and the serial KQ7XYZWV.
QString parameterFileName(const QString& devClass, const QString& serial)
{
    return (devClass + QLatin1Char('_') + serial.mid(SerialEditFrom, SerialEdited) +
            QStringLiteral("_params.txt"))
        .toLower();
}

} // namespace

TQ70Params::TQ70Params(std::shared_ptr<M17Protocol> system, std::shared_ptr<M30Protocol> family,
                       const Permissions& permissions)
    : m_system(std::move(system)), m_family(std::move(family)), m_permissions(permissions)
{
}

TQ70Params::~TQ70Params() = default;

bool TQ70Params::show(QString devClass)
{
    M30_params record;
    if (!m_family->getParams(record)) {
        log(QStringLiteral("Params read error!\n"));
        databaseError(tr("Could not read from unit!"));
        return false;
    }
    const QString serial = m_system->getSerial();

    M30_calibration_method_name names;
    int status = 0;
    if (!m_family->getCalibrationMethodNames(names, status)) {
        databaseError(tr("Could not read from unit!"));
        return false;
    }
    QStringList methodNames;
    for (int k = 0; k < names.count(); ++k)
        methodNames << names.name(k);

    ParamsDialog dialog(devClass + QStringLiteral(" params"), parameterFileName(devClass, serial),
                        warden() ? ParamsDialog::Save | ParamsDialog::Load : 0, nullptr);
    build(dialog, record, serial, methodNames);
    followUnits(dialog, record);
    // Taken after build and followUnits and before exec, so it holds the values as first shown;
    // storeChanged and the serial check compare against it.
    const Values shown = values(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const Values edited = values(dialog);

    storeChanged(record, shown, edited);
    bool written = true;
    if (warden() && edited.value(SerialTitle) != shown.value(SerialTitle))
        written = writeSerial(serial, edited.value(SerialTitle).toString());
    // Sent after every accepted dialog, even when no row changed.
    const bool paramsSet = m_family->setParams(record);
    logResult(QStringLiteral("Parameters set: "), paramsSet);
    written = written && paramsSet;
    // writeClock stands before && so the clock is set even when an earlier write failed; any
    // nonzero value of the clock row asks for it.
    if (edited.value(ClockTitle).toUInt() != 0)
        written = writeClock() && written;
    if (!written)
        databaseError(tr("Could not write to unit!"));
    return written;
}

// Keeps at most two open levels: a new subsection, or a new section while a subsection is open,
// closes the subsection with up(), and a new section closes the section too. Rows (A,"") then
// (A,B) then (C,"") give addSection A, addSection B, up(), up(), addSection C.
void TQ70Params::build(ParamsDialog& dialog, const M30_params& record, const QString& serial,
                       const QStringList& methodNames) const
{
    QString section;
    QString subsection;
    for (const Field& row : TQ70ParamFields::rows()) {
        if (row.warden && !warden())
            continue;
        const QString rowSection = text(row.section);
        const QString rowSubsection = text(row.subsection);
        if (!subsection.isEmpty() && (rowSection != section || rowSubsection != subsection))
            dialog.up();
        if (rowSection != section) {
            if (!section.isEmpty())
                dialog.up();
            if (!rowSection.isEmpty())
                dialog.addSection(rowSection, QStringLiteral("Params"), true);
        }
        if (!rowSubsection.isEmpty() && (rowSection != section || rowSubsection != subsection))
            dialog.addSection(rowSubsection, QStringLiteral(""), false);
        section = rowSection;
        subsection = rowSubsection;

        const QString title = text(row.title);
        const QString key = text(row.key);
        const QVariant value = TQ70ParamFields::shownValue(record, row);
        switch (row.kind) {
        case Field::Kind::List:
            dialog.addParam(title, key, value.toUInt(), TQ70ParamFields::items(row.items, methodNames));
            break;
        case Field::Kind::Check:
            dialog.addParam(title, key, value.toBool(), ParamsDialog::ExclusiveGroup(-1));
            break;
        case Field::Kind::Whole:
            dialog.addParam(title, key, value, int(row.minimum), int(row.maximum), 0);
            break;
        case Field::Kind::Decimal:
            dialog.addParam(title, key, value, row.minimum, row.maximum, 2);
            break;
        case Field::Kind::Text:
            // Ignores shownValue and shows the serial's last five characters, which for an
            // eight-character serial are the five that writeSerial replaces.
            dialog.addParam(title, key, serial.right(SerialEdited), QStringLiteral("NNNNN"));
            break;
        }
    }
    if (!subsection.isEmpty())
        dialog.up();
    if (!section.isEmpty())
        dialog.up();
}

void TQ70Params::followUnits(ParamsDialog& dialog, const M30_params& record) const
{
    for (const Field& row : TQ70ParamFields::rows()) {
        if (!TQ70ParamFields::followsPartner(row))
            continue;
        auto* number = qobject_cast<QSpinBox*>(editor(dialog, text(row.title)));
        auto* unit = qobject_cast<QComboBox*>(editor(dialog, text(row.partner)));
        if (!number || !unit)
            continue;
        // One flag per number and unit pair, shared by both lambdas; once the operator changes the
        // number it stays set, even if they change it back.
        auto typed = std::make_shared<bool>(false);
        connect(number, &QSpinBox::valueChanged, number, [typed] { *typed = true; });
        // record is captured by copy, so the lambda keeps the block as read; row refers into the
        // vector that rows() returns. The spin box is the context, so the connection ends with it,
        // and the blocker stops this setValue from setting typed.
        connect(unit, &QComboBox::currentIndexChanged, number, [typed, number, record, &row](int entry) {
            if (*typed)
                return;
            const QSignalBlocker following(number);
            number->setValue(TQ70ParamFields::shownWith(record, row, unsigned(entry)).toInt());
        });
    }
}

TQ70Params::Values TQ70Params::values(const ParamsDialog& dialog) const
{
    Values values;
    for (const Field& row : TQ70ParamFields::rows())
        if (!row.warden || warden())
            values.insert(text(row.title), dialog.value(text(row.title), QString()));
    return values;
}

// A row is written when its own value or its partner's differs from the snapshot, so a threshold
// whose unit alone changed is stored again with the new unit; rows missing from edited (hidden
// warden rows) are skipped.
void TQ70Params::storeChanged(M30_params& record, const Values& shown, const Values& edited) const
{
    auto changed = [&](const QString& title) { return edited.value(title) != shown.value(title); };
    for (const Field& row : TQ70ParamFields::rows()) {
        const QString title = text(row.title);
        const QString partner = text(row.partner);
        const bool partnerChanged = !partner.isEmpty() && changed(partner);
        if (!edited.contains(title) || !(changed(title) || partnerChanged))
            continue;
        TQ70ParamFields::store(record, row, edited.value(title), edited.value(partner));
    }
}

// A wrong length only warns and returns true, so it does not count as a failed write. The probe's
// serial is read again, and if its five edited characters already equal text nothing is sent.
bool TQ70Params::writeSerial(const QString& opening, const QString& text) const
{
    if (text.size() != SerialEdited || opening.size() != SerialLength) {
        log(QStringLiteral("Invalid Warden serial number!\n"));
        Dialogs::warning(
            nullptr, tr("Serial number"),
            opening.size() != SerialLength
                ? tr("The serial number was not changed: the probe did not report its 8 characters.")
                : tr("The serial number was not changed: enter 5 letters or digits."));
        return true;
    }
    if (m_system->getSerial().mid(SerialEditFrom, SerialEdited) == text)
        return true;
    // Both replacements keep the length, so the second does not shift the five characters the
    // first placed at indices 3 to 7.
    const QString serial =
        QString(opening).replace(SerialEditFrom, SerialEdited, text).replace(1, 2, WardenMark);
    const bool set = m_system->setSerial(serial);
    logResult(QStringLiteral("Warden serial number set: "), set);
    return set;
}

bool TQ70Params::writeClock() const
{
    const bool set = m_system->setTime(QDateTime::currentDateTime());
    logResult(QStringLiteral("Time: "), set);
    return set;
}

void TQ70Params::databaseError(const QString& text)
{
    Dialogs::critical(nullptr, tr("Database error"), text);
}

bool TQ70Params::warden() const
{
    return m_permissions >= Permissions::Warden;
}
