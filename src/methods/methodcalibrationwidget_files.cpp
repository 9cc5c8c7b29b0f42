// Method text files and the calibration spectra of the edit page.
#include "methodcalibrationwidget.h"

#include "Dialogs.h"
#include "calibspectrumfile.h"
#include "m30protocol.h"
#include "methodnumbers.h"
#include "methodtextfile.h"
#include "specwidget.h"
#include "ui_methodcalibrationwidget.h"
#include "wholefile.h"

#include <QFile>

// Names and units come from the edits as typed, and the numbers come from the composed method. A
// cancelled dialog returns false, so saveMethod shows no success message.
bool MethodCalibrationWidget::saveToFile(M30_calibration_methods* method)
{
    const QString path = Dialogs::getSaveFileName(this, QObject::tr("Save calibration to file"), QString(),
                                                  QStringLiteral("calibration files (*.txt)"));
    if (path.isEmpty())
        return false;
    QStringList compNames;
    QStringList units;
    for (int row = 1; row <= MethodTextFile::Components; ++row) {
        compNames.append(edit(QStringLiteral("e_comp_name%1").arg(row))->text());
        units.append(edit(QStringLiteral("e_unit%1").arg(row))->text());
    }
    // The text is written in one piece; a failed write warns and leaves the form as it is.
    if (!wholefile::write(path, MethodTextFile(m_methodName, compNames, units, *method).toUtf8())) {
        Dialogs::warning(this, QStringLiteral("Save calibration"), QStringLiteral("Can't save calibration to file."));
        return false;
    }
    return true;
}

// The file is checked whole before anything changes. Its regions of interest go to the probe at once,
// into the method being edited; the rest waits in the form for Save. The method keeps its name.
void MethodCalibrationWidget::loadFromFile()
{
    const QString path =
        Dialogs::getOpenFileName(this, tr("Load calib from file"), QString(), tr("calib files (*.txt)"));
    QFile in(path);
    // A cancelled dialog or a file that cannot be opened ends the load silently.
    if (path.isEmpty() || !in.open(QIODevice::ReadOnly))
        return;
    QString error;
    // At most MaxBytes + 1 bytes are read, so an oversized file still reaches parse with more than
    // MaxBytes bytes.
    const std::optional<MethodTextFile> file = MethodTextFile::parse(in.read(MethodTextFile::MaxBytes + 1), &error);
    if (!file) {
        Dialogs::warning(this, tr("Load calibration"), error);
        return;
    }
    M30_calibration_methods method;
    if (!readMethod(method)) {
        Dialogs::critical(this, tr("Database error"), tr("Could not load method!"));
        return;
    }
    for (int row = 1; row <= MethodTextFile::Components; ++row) {
        for (int i = 0; i < M30_calibration_methods::RoiCount; ++i) {
            // A line matching the stored bound as general writes it keeps the stored float.
            // Otherwise parseWritten reads it, accepting a sign, nan and inf. A line it refuses,
            // such as "abc", also keeps the stored bound.
            const auto bound = [&](float stored, int line) {
                return MethodNumbers::keptOrParsed(stored, &MethodNumbers::general, file->line(line),
                                                   &MethodNumbers::parseWritten)
                    .value_or(stored);
            };
            method.setRoiLow(row, i, bound(method.roiLow(row, i), MethodTextFile::roiLowLine(row, i)));
            method.setRoiHigh(row, i, bound(method.roiHigh(row, i), MethodTextFile::roiHighLine(row, i)));
        }
    }
    method.setKeyName(m_methodKey);
    // A failed write is reported, but the form is still filled from the file below.
    if (!writeMethod(method))
        Dialogs::critical(this, tr("Database error"), tr("Could not save method!"));

    for (int row = 1; row <= MethodTextFile::Components; ++row) {
        edit(QStringLiteral("e_comp_name%1").arg(row))->setText(file->line(MethodTextFile::compNameLine(row)));
        edit(QStringLiteral("e_unit%1").arg(row))->setText(file->line(MethodTextFile::unitLine(row)));
    }
    // The lines are set as plain text. A bad number or time is refused only when Save composes the
    // method.
    for (const NumberField& field : numberFields())
        field.edit->setText(file->line(field.fileLine));
    for (const TimeField& time : timeFields())
        time.edit->setText(file->line(time.fileLine));
}

void MethodCalibrationWidget::on_btn_load_from_file_clicked()
{
    loadFromFile();
}

void MethodCalibrationWidget::uploadSpectrum(int row, int type)
{
    const QString path = Dialogs::getOpenFileName(this, tr("Upload calib spectrum file"), QString(),
                                                  tr("spectrum files (*.spc)"));
    if (path.isEmpty())
        return;
    CalibSpectrumFile spectrum;
    QString error;
    // The file is read against the channel count for this type.
    if (!CalibSpectrumFile::read(path, CalibSpectrumFile::channelsOf(type), &spectrum, &error)) {
        Dialogs::warning(this, QObject::tr("File open error"), error);
        return;
    }
    const bool unitBackground = row == UnitBackgroundRow;
    int status = 0;
    // The unit background goes with an empty method name and index 65000; a method row goes with
    // m_methodKey and its row as index.
    if (!m_protocol->uploadCalibSpect(spectrum.body(), unitBackground ? QByteArray() : m_methodKey,
                                      unitBackground ? UnitBackgroundIndex : row, type, status)) {
        Dialogs::critical(this, tr("Database error"), tr("Could not upload spectrum!\n"));
        return;
    }
    // Only a successful upload enables the matching show and download pair.
    enableSpectrumButtons(row, type, true);
}

void MethodCalibrationWidget::downloadSpectrum(int row, int type)
{
    const QString path = Dialogs::getSaveFileName(this, QObject::tr("Save a spectrum file"), QString(),
                                                  QStringLiteral("Spectrum files (*.spc)"));
    if (path.isEmpty())
        return;
    // The unit background is asked for with method index 0.
    const bool unitBackground = row == UnitBackgroundRow;
    auto spectrum = std::make_unique<M30_calib_spectrum>();
    int status = 0;
    // Here the method is named by m_methodIndex, not by its key.
    if (!m_protocol->downloadCalibSpect(unitBackground ? 0 : m_methodIndex,
                                        unitBackground ? UnitBackgroundIndex : row, type, *spectrum, status)) {
        Dialogs::critical(this, tr("Database error"), tr("Could not save spectrum!"));
        return;
    }
    // A failed file write warns after the spectrum was fetched; nothing in the form changes.
    if (!wholefile::write(path, CalibSpectrumFile::text(*spectrum)))
        Dialogs::warning(this, QStringLiteral("Save spectrum"), QStringLiteral("Can't save spectrum to file."));
}

// Show asks with the current method index for the unit background too.
void MethodCalibrationWidget::showSpectrum(int type, int index)
{
    // Nothing is shown if the download fails, and the window keeps its last spectrum.
    auto spectrum = std::make_unique<M30_calib_spectrum>();
    int status = 0;
    if (!m_protocol->downloadCalibSpect(m_methodIndex, index, type, *spectrum, status)) {
        Dialogs::critical(this, tr("Database error"), tr("Could not read spectrum!"));
        return;
    }
    // The channel count the probe reports is capped at MaxChannels before the counts are copied. A
    // report of more keeps only the first MaxChannels.
    const int channels = int(qMin<quint32>(spectrum->channelCount(), M30_spectrum_data::MaxChannels));
    QVector<int> counts(channels);
    for (int i = 0; i < channels; ++i)
        counts[i] = int(spectrum->count(i));
    // Every show loads into the one spectrum window, replacing what it showed before.
    m_spectrumWindow->loadSpectrum(&counts);
    m_spectrumWindow->show();
}

MethodCalibrationWidget::SpectrumButtons MethodCalibrationWidget::spectrumButtons(int row, int type) const
{
    // Row buttons are found by name: row 3 of type 1 gives btn_show256_3 and btn_download256_3.
    // The unit-background pairs are fixed members.
    const auto button = [this](const QString& name) { return findChild<QPushButton*>(name); };
    if (row == UnitBackgroundRow)
        return type == 0 ? SpectrumButtons{ui->btn_show_u_bg, ui->btn_download_u_bg}
                         : SpectrumButtons{ui->btn_show_u_bg_256, ui->btn_download_u_bg256};
    return type == 0 ? SpectrumButtons{button(QStringLiteral("btn_show%1").arg(row)),
                                       button(QStringLiteral("btn_download%1").arg(row))}
                     : SpectrumButtons{button(QStringLiteral("btn_show256_%1").arg(row)),
                                       button(QStringLiteral("btn_download256_%1").arg(row))};
}

// Show and download are always enabled or disabled together.
void MethodCalibrationWidget::enableSpectrumButtons(int row, int type, bool enabled)
{
    const SpectrumButtons buttons = spectrumButtons(row, type);
    buttons.show->setEnabled(enabled);
    buttons.download->setEnabled(enabled);
}
