// The edit page: the method as a grid, saved to the probe or a method text file; the regions of interest.
#include "methodcalibrationwidget.h"

#include "Dialogs.h"
#include "ModalScope.h"
#include "m30protocol.h"
#include "methodnumbers.h"
#include "methodtextfile.h"
#include "paramsdialog.h"
#include "ui_methodcalibrationwidget.h"

using Method = M30_calibration_methods;

// Builds the grid's number fields in a fixed order: every value of rows 0 to Components, then, for
// rows 1 to Components, the correction, the detection limit and the alarm limit. composeNumbers
// walks this order and stops at the first refused field, so that field is the one that gets focus.
// Edits are looked up by name on each call, and row 0 has no correction edit.
std::vector<MethodCalibrationWidget::NumberField> MethodCalibrationWidget::numberFields() const
{
    std::vector<NumberField> fields;
    for (int row = 0; row <= MethodTextFile::Components; ++row)
        for (int i = 0; i < Method::ValueCount; ++i)
            fields.push_back({valueEdit(row, i), &MethodNumbers::general,
                              [row, i](const Method& m) { return m.value(row, i); },
                              [row, i](Method& m, float v) { m.setValue(row, i, v); },
                              MethodTextFile::valueLine(row, i)});
    for (int row = 1; row <= MethodTextFile::Components; ++row) {
        fields.push_back({edit(QStringLiteral("e_corr_%1").arg(row)), &MethodNumbers::fixed,
                          [row](const Method& m) { return m.corr(row); },
                          [row](Method& m, float v) { m.setCorr(row, v); }, MethodTextFile::corrLine(row)});
        fields.push_back({edit(QStringLiteral("e_det_limit%1").arg(row)), &MethodNumbers::fixed,
                          [row](const Method& m) { return m.detLimit(row); },
                          [row](Method& m, float v) { m.setDetLimit(row, v); },
                          MethodTextFile::detLimitLine(row)});
        fields.push_back({edit(QStringLiteral("e_alarm_limit%1").arg(row)), &MethodNumbers::fixed,
                          [row](const Method& m) { return m.alarmLimit(row); },
                          [row](Method& m, float v) { m.setAlarmLimit(row, v); },
                          MethodTextFile::alarmLimitLine(row)});
    }
    return fields;
}

// The three times, in the order composeNumbers checks them after all the numbers.
std::vector<MethodCalibrationWidget::TimeField> MethodCalibrationWidget::timeFields() const
{
    return {{ui->e_meas_time, &Method::measTime, &Method::setMeasTime, MethodTextFile::MeasTimeLine},
            {ui->e_calib_time, &Method::calibTime, &Method::setCalibTime, MethodTextFile::CalibTimeLine},
            {ui->e_bg_time, &Method::bgTime, &Method::setBgTime, MethodTextFile::BgTimeLine}};
}

// The probe is asked by m_methodKey; the status code is dropped and only success counts.
bool MethodCalibrationWidget::readMethod(M30_calibration_methods& method) const
{
    int status = 0;
    return m_protocol->getCalibMethods(m_methodKey, method, status);
}

bool MethodCalibrationWidget::writeMethod(const M30_calibration_methods& method) const
{
    int status = 0;
    return m_protocol->saveCalibMethods(method, status);
}

void MethodCalibrationWidget::showMethodsDetails(int index, QString name)
{
    m_methodName = name;
    m_methodIndex = index;
    // The window is sized for the edit page before the read, so a failed read leaves it at this
    // size on its previous page.
    setFixedSize(1150, 390);
    M30_calibration_methods method;
    if (!readMethod(method)) {
        Dialogs::critical(this, tr("Database error"), tr("Could not read method!"));
        return;
    }
    fillForm(method);
    // Both types take their enabled state from the same per-row stored flag, and both
    // unit-background pairs take theirs from unitBgStored.
    for (int type = 0; type <= 1; ++type) {
        for (int row = 0; row < Method::RowCount; ++row)
            enableSpectrumButtons(row, type, method.spectStored(row) != 0);
        enableSpectrumButtons(UnitBackgroundRow, type, method.unitBgStored() != 0);
    }
    for (QPushButton* editOnly : {ui->btn_save_to_file, ui->btn_load_from_file, ui->btn_go_back, ui->btn_save})
        editOnly->show();
    ui->widgets->setCurrentIndex(1);
}

void MethodCalibrationWidget::fillForm(const M30_calibration_methods& method)
{
    ui->e_method_name->setText(m_methodName);
    // Only row 0's time is shown. A save writes it into every row, so rows with other times are
    // made equal.
    for (const TimeField& time : timeFields())
        time.edit->setText(MethodNumbers::whole((method.*time.get)(0)));
    const quint16 type = method.spectType(0);
    // Types other than 0 and 1 leave the box unselected at index -1, and composeMethod then keeps
    // each row's type as read. For example, a stored type 2 survives a save.
    ui->comboBox->setCurrentIndex(type <= 1 ? type : -1);
    for (int row = 1; row <= MethodTextFile::Components; ++row) {
        edit(QStringLiteral("e_comp_name%1").arg(row))->setText(method.compName(row));
        edit(QStringLiteral("e_unit%1").arg(row))->setText(method.unit(row));
    }
    // Each number is shown through its field's formatter, the same one composeNumbers compares
    // against to recognise untouched text.
    for (const NumberField& field : numberFields())
        field.edit->setText(field.shown(field.get(method)));
}

// Reads the method again and writes the form over it. A field whose text is as the record shows it keeps
// the record's bytes, so a save without changes sends the record as read.
bool MethodCalibrationWidget::composeMethod(M30_calibration_methods& method)
{
    // Starting from a fresh read keeps what the form does not cover, such as regions of interest
    // written by updateROI or loadFromFile since the page opened.
    if (!readMethod(method)) {
        Dialogs::critical(this, tr("Database error"), tr("Could not save method!"));
        return false;
    }
    if (!composeNumbers(method))
        return false;
    // The key is set again so the record is saved under the name the probe listed, whatever the
    // name edit now holds.
    method.setKeyName(m_methodKey);
    const QString name = ui->e_method_name->text();
    const int type = ui->comboBox->currentIndex();
    for (int row = 0; row < Method::RowCount; ++row) {
        method.setMethodName(row, name);
        if (type >= 0)
            method.setSpectType(row, quint16(type));
    }
    // Row 0 is always in use with correction 1; a component row is in use only while its name edit
    // is non-empty.
    method.setInUse(0, 1);
    method.setCorr(0, 1.0f);
    for (int row = 1; row <= MethodTextFile::Components; ++row) {
        const QString compName = edit(QStringLiteral("e_comp_name%1").arg(row))->text();
        method.setCompName(row, compName);
        method.setUnit(row, edit(QStringLiteral("e_unit%1").arg(row))->text());
        method.setInUse(row, compName.isEmpty() ? 0 : 1);
    }
    return true;
}

bool MethodCalibrationWidget::composeNumbers(M30_calibration_methods& method)
{
    for (const NumberField& field : numberFields()) {
        // For example, a stored 1.23456789f shows as 1.23457 under general. If that text is
        // unchanged, the stored float is kept rather than replaced by 1.23457f.
        const std::optional<float> value =
            MethodNumbers::keptOrParsed(field.get(method), field.shown, field.edit->text());
        if (!value) {
            refuseNumber(field.edit);
            return false;
        }
        field.set(method, *value);
    }
    for (const TimeField& time : timeFields()) {
        // parseSeconds truncates, so "2.9" saves as 2 seconds.
        const std::optional<quint32> seconds = MethodNumbers::parseSeconds(time.edit->text());
        if (!seconds) {
            refuseNumber(time.edit);
            return false;
        }
        for (int row = 0; row < Method::RowCount; ++row)
            (method.*time.set)(row, *seconds);
    }
    return true;
}

// Focuses and selects the refused text so the user can retype it at once.
void MethodCalibrationWidget::refuseNumber(QLineEdit* field)
{
    field->setFocus();
    field->selectAll();
    Dialogs::warning(this, tr("Calibration"),
                     tr("\"%1\" is not a number of at least 0 with a point as decimal separator.")
                         .arg(field->text()));
}

// With toFile, the composed method goes only to the file and not to the probe. Either way, the
// success message follows only a completed write.
bool MethodCalibrationWidget::saveMethod(bool toFile)
{
    M30_calibration_methods method;
    if (!composeMethod(method))
        return false;
    if (toFile) {
        if (!saveToFile(&method))
            return false;
    } else if (!writeMethod(method)) {
        Dialogs::critical(this, tr("Database error"), tr("Could not save method!"));
        return false;
    }
    Dialogs::information(this, tr("Calibration"), tr("Calibration saved."));
    return true;
}

// The workbench closes once the method is saved; after a refusal or a failure it stays open with the edits.
void MethodCalibrationWidget::on_btn_save_clicked()
{
    if (saveMethod(false))
        hide();
}

void MethodCalibrationWidget::on_btn_save_to_file_clicked()
{
    // The window stays open after a file save, whatever the result.
    saveMethod(true);
}

void MethodCalibrationWidget::updateROI(int row, QString compName)
{
    M30_calibration_methods method;
    if (!readMethod(method)) {
        Dialogs::critical(this, tr("Database error"), tr("Could not update ROI(S)!"));
        return;
    }
    ParamsDialog dialog(m_methodName + QStringLiteral(" - ") + compName + QStringLiteral(" - ") + tr("ROI"),
                        QString(), 0, nullptr);
    struct Bound
    {
        QString title;
        float stored;
        double shown;
    };
    std::vector<Bound> bounds;
    for (int i = 0; i < Method::RoiCount; ++i) {
        bounds.push_back({QStringLiteral("Roi%1_low").arg(i + 1), method.roiLow(row, i), 0});
        bounds.push_back({QStringLiteral("Roi%1_high").arg(i + 1), method.roiHigh(row, i), 0});
    }
    for (Bound& bound : bounds) {
        // The dialog limits each bound to 0 through 9999 with 2 decimals.
        dialog.addParam(bound.title, QString(), QVariant(bound.stored), 0, 9999, 2);
        // Each bound is added with its stored float and read back at once, so shown holds the
        // dialog's own rendering of the stored value for the comparison after exec.
        bound.shown = dialog.value(bound.title, QString()).toDouble();
    }
    int result = QDialog::Rejected;
    {
        // The dialog has no parent: the workbench's tab is kept while it runs.
        const ModalScope scope(this);
        result = dialog.exec();
    }
    // A cancelled dialog writes nothing to the probe.
    if (result != QDialog::Accepted)
        return;
    // A bound left as the dialog showed it keeps the stored value.
    for (int i = 0; i < Method::RoiCount; ++i) {
        const Bound& low = bounds[std::size_t(2 * i)];
        const Bound& high = bounds[std::size_t(2 * i + 1)];
        const double lowValue = dialog.value(low.title, QString()).toDouble();
        const double highValue = dialog.value(high.title, QString()).toDouble();
        method.setRoiLow(row, i, lowValue == low.shown ? low.stored : float(lowValue));
        method.setRoiHigh(row, i, highValue == high.shown ? high.stored : float(highValue));
    }
    // Only the regions of interest change; the rest of the record is sent as read. Unsaved edits
    // in the grid are therefore neither saved nor lost.
    method.setKeyName(m_methodKey);
    if (!writeMethod(method))
        Dialogs::critical(this, tr("Database error"), tr("Could not save method!"));
}

void MethodCalibrationWidget::editRoi(int row)
{
    // The component name is taken from the edit, saved or not, and is used only in the dialog's
    // title.
    updateROI(row, edit(QStringLiteral("e_comp_name%1").arg(row))->text());
}

// Buttons 1 to 6 map to component rows 1 to 6; no slot here edits row 0.
void MethodCalibrationWidget::on_btn_roi_1_clicked()
{
    editRoi(1);
}

void MethodCalibrationWidget::on_btn_roi2_clicked()
{
    editRoi(2);
}

void MethodCalibrationWidget::on_btn_roi3_clicked()
{
    editRoi(3);
}

void MethodCalibrationWidget::on_btn_roi4_clicked()
{
    editRoi(4);
}

void MethodCalibrationWidget::on_btn_roi5_clicked()
{
    editRoi(5);
}

void MethodCalibrationWidget::on_btn_roi6_clicked()
{
    editRoi(6);
}
