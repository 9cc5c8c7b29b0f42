// The results side of the TQ70 panel: the results table of the active method, the Cs figures that the
// main window reads, the density correction and the method's regions of interest.
#include "TQ70DeviceUI.h"
#include "ui_DevicePanel.h"

#include "m30protocol.h"
#include "specgraphwidget.h"

#include <QCoreApplication>
#include <QLabel>

#include <iostream>

namespace {

// Each channel of the spectrum graph spans this many keV; loadMethod divides a region's truncated
// keV bounds by it, so a lower bound of 660.4 keV becomes channel 220.
constexpr int KeVPerChannel = 3;

// One row of the results table, with name, value and unit in columns 0, 1 and 2; the caller owns
// the item until it is added to the tree.
QTreeWidgetItem* tableLine(const QString& name, const QString& value, const QString& unit)
{
    return new QTreeWidgetItem(QStringList{name, value, unit});
}

} // namespace

// The probe's active method: the parameter block names it by its place in the method list.
TQ70DeviceUI::ActiveMethod TQ70DeviceUI::readActiveMethod() const
{
    M30_params params;
    const bool paramsRead = m_family->getParams(params);
    M30_calibration_method_name names;
    int status = 0;
    const bool namesRead = m_family->getCalibrationMethodNames(names, status);
    const quint32 index = params.activeMethod();
    // The stored index is 1-based and 0 means no method, so only 1 to MaxNames is accepted; a
    // failed read of either block also gives an empty ActiveMethod.
    if (!paramsRead || !namesRead || index == 0 || index > quint32(M30_calibration_method_name::MaxNames))
        return {};
    // Converts to the 0-based name slot: a stored index of 3 picks slot 2.
    const int k = int(index) - 1;
    // The record stays empty when the method block cannot be read, so callers get a name with no
    // components.
    ActiveMethod active{names.name(k), std::nullopt};
    if (active.name.isEmpty())
        return {};
    M30_calibration_methods method;
    // The method block is looked up by the raw name bytes of the slot, not by the converted
    // QString.
    if (m_family->getCalibMethods(names.nameBytes(k), method, status))
        active.record = method;
    return active;
}

// The active method's components with "-" for their values.
void TQ70DeviceUI::prepareTable()
{
    const ActiveMethod active = readActiveMethod();
    M30_assay_results record;
    record.setMethod(active.name);
    int rows = 0;
    // Components are packed: a row with a blank name or unit is skipped and the next kept row
    // takes its place, so kept rows are numbered 0 to rows-1.
    for (int row = 0; active.record && row < M30_calibration_methods::RowCount; ++row) {
        const QString name = active.record->compName(row);
        const QString unit = active.record->unit(row);
        if (name.isEmpty() || unit.isEmpty())
            continue;
        record.setNuclide(rows, name);
        record.setUnit(rows, unit);
        ++rows;
    }
    record.setRowCount(quint16(rows));
    // With empty set, every value and dose shows "-", but the record is still stored in m_results
    // and updateCsFigures still runs on each row.
    setResultTable(record, record.method(), true);
}

void TQ70DeviceUI::assayData(std::shared_ptr<M30_assay_results> results)
{
    // A null pointer is ignored and the table keeps what it showed.
    if (results)
        setResultTable(*results, results->method(), false);
}

// The table: Cs-134 and Cs-137 (in exactly that letter case) corrected unless the probe marks the row
// plain; a row with limit flag 1 is a detection limit.
QString TQ70DeviceUI::valueText(const M30_assay_results& record, int row) const
{
    const QString nuclide = record.nuclide(row);
    // The limit flag is tested first, so a row flagged both limit and plain shows as a limit.
    if (record.limitFlag(row) == 1)
        return QStringLiteral("< %1").arg(formatValue(record.value(row)));
    if (record.plainFlag(row) == 1)
        return QStringLiteral("%1 +/- %2")
            .arg(formatValue(record.value(row)), 6)
            .arg(formatValue(record.uncertainty(row)));
    // K values get two decimals; every other nuclide uses formatValue's -1 choice.
    const int decimals = nuclide == QLatin1String("K") ? 2 : -1;
    // Only the value is scaled: a Cs-137 value of 12.0 with factor 1.1 shows 13.2, while its
    // uncertainty shows as reported.
    const float value =
        isCesium(nuclide, Qt::CaseSensitive) ? record.value(row) * m_correctionFactor : record.value(row);
    // A field width of 6 pads the value on the left to at least six characters.
    return QStringLiteral("%1 +/- %2")
        .arg(formatValue(value, decimals), 6)
        .arg(formatValue(record.uncertainty(row), decimals));
}

// The Cs figures take a row of either nuclide in any letter case, corrected; a limit gives 0.
void TQ70DeviceUI::updateCsFigures(const M30_assay_results& record, int row)
{
    const QString nuclide = record.nuclide(row);
    CsFigure* figure = nullptr;
    // The match ignores case, so "CS-137" feeds the figure corrected even though the table shows
    // that row uncorrected.
    if (nuclide.compare(QLatin1String("Cs-134"), Qt::CaseInsensitive) == 0)
        figure = &m_cs134;
    else if (nuclide.compare(QLatin1String("Cs-137"), Qt::CaseInsensitive) == 0)
        figure = &m_cs137;
    // A figure keeps its earlier value when a new record has no row for its nuclide.
    if (!figure)
        return;
    // A detection limit gives zero value and uncertainty but keeps the row's unit.
    if (record.limitFlag(row) == 1)
        *figure = {0, 0, record.unit(row)};
    else
        *figure = {record.value(row) * m_correctionFactor, record.uncertainty(row), record.unit(row)};
}

void TQ70DeviceUI::setResultTable(const M30_assay_results& record, const QString& title, bool empty)
{
    // m_results keeps the last record shown, including the placeholder from prepareTable.
    m_results = record;
    form().label_method->setText(title);
    QTreeWidget* table = form().assay_results_table;
    table->clear();
    const QString none = QStringLiteral("-");
    QList<QTreeWidgetItem*> lines;
    // The Cs figures are updated while the table is built, so they match this record by the time
    // assayUpdate is emitted.
    for (int row = 0; row < record.rowCount(); ++row) {
        lines << tableLine(record.nuclide(row), empty ? none : valueText(record, row), record.unit(row));
        updateCsFigures(record, row);
    }
    // Dose and dose rate always follow the components, with one decimal.
    lines << tableLine(QStringLiteral("Dose"), empty ? none : formatValue(record.dose(), 1),
                       QStringLiteral("nSv"));
    lines << tableLine(QStringLiteral("Dose Rate"), empty ? none : formatValue(record.doseRate(), 1),
                       QStringLiteral("nSv/hr"));
    table->addTopLevelItems(lines);
    std::cout << "m_coe:" << m_correctionFactor << std::endl;
    emit assayUpdate();
}

bool TQ70DeviceUI::loadCorrTableFromFile()
{
    const QString folder = QCoreApplication::applicationDirPath();
    std::cout << folder.toStdString() << std::endl;
    // The factor is reset to 1 first, so a missing file or a density with no entry leaves values
    // uncorrected and returns false.
    m_correctionFactor = 1.0f;
    m_correction.load(folder + QStringLiteral("/corr.txt"));
    // m_density must be set before this call; the new factor applies from the next setResultTable,
    // not to the table already shown.
    const std::optional<float> factor = m_correction.factorFor(m_density);
    if (!factor)
        return false;
    m_correctionFactor = *factor;
    return true;
}

// All three pointers must be non-null; they receive the figures from the last setResultTable.
void TQ70DeviceUI::getCs134(float* value, float* uncertainty, QString* unit)
{
    *value = m_cs134.value;
    *uncertainty = m_cs134.uncertainty;
    *unit = m_cs134.unit;
}

void TQ70DeviceUI::getCs137(float* value, float* uncertainty, QString* unit)
{
    *value = m_cs137.value;
    *uncertainty = m_cs137.uncertainty;
    *unit = m_cs137.unit;
}

// The regions of the component rows as channels of 3 keV, truncated.
void TQ70DeviceUI::loadMethod()
{
    const ActiveMethod active = readActiveMethod();
    graph_rois rois{};
    // Rows start at 1, so row 0's regions are never shown on the graph.
    for (int row = 1; active.record && row < M30_calibration_methods::RowCount; ++row) {
        // Collection stops at GRAPH_MAX_ROIS regions; later regions are dropped.
        for (int i = 0; i < M30_calibration_methods::RoiCount && rois.count < GRAPH_MAX_ROIS; ++i) {
            const float low = active.record->roiLow(row, i);
            const float high = active.record->roiHigh(row, i);
            // Negative lower bounds and empty or reversed ranges are skipped.
            if (low >= 0 && high > low)
                rois.rois[rois.count++] = {float(truncated(low) / KeVPerChannel),
                                           float(truncated(high) / KeVPerChannel)};
        }
    }
    // Without a graph the regions are computed and discarded.
    if (m_graph)
        m_graph->setRois(rois, true, false);
}
