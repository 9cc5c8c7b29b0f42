// The assay of the TQ70 panel: start, live spectra, progress and dose rates, the finish, storing the
// record in the probe and writing its result files.
#include "TQ70DeviceUI.h"
#include "ui_DevicePanel.h"

#include "Dialogs.h"
#include "ModalScope.h"
#include "ProbeRecords.h"
#include "m17protocol.h"
#include "m30protocol.h"
#include "specgraphwidget.h"
#include "specpan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <iostream>

namespace {

constexpr int AssayChannels = 1024;
constexpr int DoseRatesAtStart = 300;
constexpr int PulseSlot = 7;
constexpr int AccumulatedSamples = 300;
// Window events get through between storing the assay and reading the record list.
constexpr int StoreEventWindowMs = 100;

bool fullSpectrum(const Spectrum& spectrum)
{
    return spectrum.size() == std::size_t(AssayChannels);
}

} // namespace

void TQ70DeviceUI::assay()
{
    if (m_running)
        assayStop();
    else
        assayStart();
}

void TQ70DeviceUI::setRunning(bool running)
{
    m_running = running;
    m_assayButton->setText(running ? QStringLiteral("Stop assay") : QStringLiteral("Start assay"));
    setButtons(!running);
}

void TQ70DeviceUI::assayStart()
{
    if (m_running)
        return;
    M30_status status;
    m_family->getStatus(status);
    if (!status.stabilised()) {
        Dialogs::warning(this, tr("System"), tr("Unit is not stabilized!!"));
        return;
    }
    if (!m_family->startAssay()) {
        Dialogs::warning(this, tr("Database error"), tr("Unit did not start the assay!"));
        return;
    }
    setButtons(false);
    prepareTable();
    if (!loadCorrTableFromFile())
        Dialogs::warning(this, tr("System"), tr("Error while loading corr. table!"));
    m_doseRates = QVector<int>(DoseRatesAtStart, 0);
    showDoseRates();
    // The start goes out once more now that the panel is ready; the first one started the assay, so
    // the answer to this one changes nothing.
    m_family->startAssay();
    setRunning(true);
}

void TQ70DeviceUI::assayStop()
{
    m_family->stopAssay();
    m_family->assayCalculation();
    if (m_running)
        setRunning(false);
}

// QProgressBar repaints itself (and what lies under it, pending graph updates included) at once on a new
// value; held back, the bar is drawn with the window's next repaint instead of once more for every frame.
void TQ70DeviceUI::showProgress(int actual, int total)
{
    QProgressBar* bar = form().meas_progress;
    bar->setUpdatesEnabled(false);
    bar->setMaximum(total);
    bar->setValue(actual);
    bar->setUpdatesEnabled(true);
}

// The history keeps what the graph can show.
void TQ70DeviceUI::addDoseRate(float dose)
{
    m_doseRates.prepend(truncated(dose));
    if (m_doseRates.size() > GRAPH_MAX_CHANNELS)
        m_doseRates.removeLast();
    showDoseRates();
}

void TQ70DeviceUI::showDoseRates()
{
    m_graph->liveData(int(m_idleSpectrum.liveTime()), int(m_idleSpectrum.clockTime()), m_doseRates, DoseSlot);
}

// The assay ends with its first 1024-channel spectrum whose actual sample count reaches the total.
void TQ70DeviceUI::assaySpectrumData(std::shared_ptr<Spectrum> spectrum)
{
    if (!m_graph || !m_running || !spectrum)
        return;
    const bool full = fullSpectrum(*spectrum);
    if (full)
        m_graph->liveData(int(spectrum->liveTime()), int(spectrum->clockTime()), spectrum->data(), AssaySlot);
    showProgress(spectrum->actSample(), spectrum->totalSample());
    m_specPan->setLayerChannels(DoseSlot, spectrum->totalSample());
    if (full && spectrum->actSample() == spectrum->totalSample()) {
        m_family->stopAssay();
        setRunning(false);
        saveAssay();
    }
}

void TQ70DeviceUI::spectrumData(std::shared_ptr<Spectrum> spectrum)
{
    if (!m_graph || !m_running || !spectrum || !fullSpectrum(*spectrum))
        return;
    addDoseRate(spectrum->dose());
}

// A nested loop of the tab: a close of the tab meanwhile waits for its end.
void TQ70DeviceUI::letEventsThrough()
{
    const ModalScope scope(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents, StoreEventWindowMs);
}

AssayResultFiles::Assay TQ70DeviceUI::snapshot() const
{
    AssayResultFiles::Assay assay;
    assay.results = m_results;
    assay.correctionFactor = m_correctionFactor;
    const TGraphSpectrum* shown = m_graph->spectrum(AssaySlot);
    assay.liveTime = shown->liveTime;
    assay.clockTime = shown->clockTime;
    assay.counts = QVector<int>(shown->counts, shown->counts + AssayResultFiles::SpectrumChannels);
    assay.doseRates = m_doseRates.mid(0, AssayResultFiles::DoseLines);
    return assay;
}

// Date and time of the stored record (its local date, its UTC time of day), then its number.
QString TQ70DeviceUI::recordLabel(const QString& record, std::optional<quint32> storedAt) const
{
    QString dateTime;
    if (storedAt) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(*storedAt), Qt::UTC);
        dateTime = QStringLiteral("%1 %2").arg(at.toLocalTime().date().toString(QStringLiteral("MM/dd/yyyy")),
                                               at.time().toString(QStringLiteral("hh:mm:ss")));
    }
    return QStringLiteral("%1\n%2").arg(dateTime, QStringLiteral("Record # %1").arg(record));
}

// Runs inside the delivery of the finishing frame: frames that arrive meanwhile wait for its end, and
// the files are written from what the panel showed when that frame came. The record list must have
// grown by the store, else the files would carry an earlier record's number.
void TQ70DeviceUI::saveAssay()
{
    const AssayResultFiles::Assay assay = snapshot();
    m_assayButton->setEnabled(false);
    const std::optional<ProbeRecords::List> before = ProbeRecords::list(*m_family);
    if (!m_family->storeAssay()) {
        m_assayButton->setEnabled(true);
        Dialogs::warning(this, tr("Database error"),
                         tr("Unit did not store the assay! No result files written."));
        return;
    }
    letEventsThrough();
    const std::optional<ProbeRecords::List> after = ProbeRecords::list(*m_family);
    if (before && after && after->count <= before->count) {
        m_assayButton->setEnabled(true);
        Dialogs::warning(this, tr("Database error"),
                         tr("Unit did not store the assay! No result files written."));
        return;
    }

    const std::optional<qint32> number = after ? after->last : std::nullopt;
    const QString record = number
                               ? QString::number(*number)
                               : QStringLiteral("na-") +
                                     QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const std::optional<quint32> storedAt =
        number ? ProbeRecords::storedAt(*m_family, *number) : std::nullopt;
    m_dataFolderLabel->setText(recordLabel(record, storedAt));
    QStringList failed;
    if (!m_dataFolder.isEmpty()) {
        // A link lost right after the store: the serial the summary read from this probe.
        const QString serial = system()->getSerial();
        failed = AssayResultFiles::write(
            m_dataFolder, AssayResultFiles::probeId(serial.isEmpty() ? m_serial : serial), record, assay);
    }
    m_assayButton->setEnabled(true);
    QStringList problems;
    if (!number)
        problems
            << tr("Unit did not report the number of the stored record; it is named %1 here.").arg(record);
    if (!failed.isEmpty()) {
        QStringList names;
        for (const QString& path : failed)
            names << QDir::toNativeSeparators(path);
        problems << tr("Could not write %1").arg(names.join(QStringLiteral(", ")));
    }
    if (!problems.isEmpty())
        Dialogs::warning(this, tr("Save assay"), problems.join(QLatin1Char('\n')));
}

void TQ70DeviceUI::accumulatedSpectrumData(std::shared_ptr<Spectrum> spectrum)
{
    if (!m_graph || !m_running || !spectrum)
        return;
    const bool full = fullSpectrum(*spectrum);
    if (full)
        m_graph->liveData(int(spectrum->liveTime()), int(spectrum->clockTime()), spectrum->data(), AssaySlot);
    showProgress(spectrum->actSample(), spectrum->totalSample());
    if (full)
        addDoseRate(spectrum->dose());
    if (spectrum->actSample() == spectrum->totalSample())
        m_family->stopAccumulatedSpectrum();
}

void TQ70DeviceUI::pulseData(std::shared_ptr<M30_pulse_data> pulses)
{
    if (!m_graph || !pulses)
        return;
    QVector<int> samples(qMin<int>(pulses->sampleCount(), M30_pulse_data::MaxSamples));
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = pulses->sample(i);
    m_graph->liveData(0, 0, samples, PulseSlot);
}

void TQ70DeviceUI::total20HzData(int total)
{
    std::cout << "total 20Hz:" << total << std::endl;
}

void TQ70DeviceUI::startMeasure()
{
    showProgress(0, AccumulatedSamples);
    m_idleSpectrum.clear();
    m_family->startAccumulatedSpectrum(AccumulatedSamples);
}

void TQ70DeviceUI::stopMeasure()
{
    form().meas_progress->setValue(0);
    m_family->stopAccumulatedSpectrum();
    m_family->assayCalculation();
}

void TQ70DeviceUI::purgeRecords()
{
    const QMessageBox::StandardButton answer =
        Dialogs::critical(this, tr("Purge records"), tr("Do you really want to purge records?"),
                          QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_family->deleteRecord(0, 0, 1, 1);
    Dialogs::critical(this, tr("Data write protection"), tr("Unit restart is required!"));
}
