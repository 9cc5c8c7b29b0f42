#pragma once

#include "AssayResultFiles.h"
#include "DensityCorrection.h"
#include "M17BaseDeviceUI.h"
#include "TQ70Services.h"
#include "m30records.h"
#include "spectrum.h"

#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

class M30Protocol;
class MethodCalibrationWidget;
class QLabel;
class QPushButton;
class SpecPan;
class specGraphWidget;

// The panel of a connected TQ70 probe: its summary, the assay with its live spectrum, progress and
// dose-rate history, the results table with the density-corrected Cs figures that the main window
// averages, the result files of each stored assay, density and restart.
class TQ70DeviceUI : public M17BaseDeviceUI, public TQ70Services
{
    Q_OBJECT
    Q_INTERFACES(TQ70Services)
public:
    // Graph slots (and layers) of the assay spectrum and the dose-rate history.
    static constexpr int AssaySlot = 0;
    static constexpr int DoseSlot = 1;

    // Sends nothing to the probe.
    TQ70DeviceUI(std::shared_ptr<M17Protocol> system, std::shared_ptr<M30Protocol> family);
    ~TQ70DeviceUI() override;

    // Makes DeviceUI::match build this interface for TQ70 probes.
    static void registerWithShell();

    // Builds the panel, reads the probe's summary, sets its event filter and stops a running assay.
    void createUI(DevicePanel& panel) override;
    QString devClass() const override;

    void setDataDir(QString folder) override;
    // Starts an assay when the probe reports itself stabilised; does nothing while one runs.
    void assayStart() override;
    // Stops the probe's assay and has it calculate; nothing is stored.
    void assayStop() override;
    void getCs134(float* value, float* uncertainty, QString* unit) override;
    void getCs137(float* value, float* uncertainty, QString* unit) override;

    // Fixed-point text at least 3 wide; -1 picks 0, 1 or 2 decimals by magnitude.
    static QString formatValue(float value, int decimals = -1);

public slots:
    // The parameter pages; the summary is read again when they were accepted.
    void parameters();

signals:
    // After every refresh of the results table.
    void assayUpdate();
    void densityUpdate(float density);

protected slots:
    void refreshSummary() override;

private slots:
    void assay();
    void density();
    void uploadFirmware();
    // Opens the method workbench on its method list when the probe's method names can be read.
    void methodCalibrations();
    // The workbench asks for another page: a new workbench replaces it.
    void method_calib_page(int page);
    void assaySpectrumData(std::shared_ptr<Spectrum> spectrum);
    void spectrumData(std::shared_ptr<Spectrum> spectrum);
    void assayData(std::shared_ptr<M30_assay_results> results);
    // Not connected: accumulated spectra, pulse data, 20 Hz totals, the accumulated measurement and
    // the record purge.
    void accumulatedSpectrumData(std::shared_ptr<Spectrum> spectrum);
    void pulseData(std::shared_ptr<M30_pulse_data> pulses);
    void total20HzData(int total);
    void startMeasure();
    void stopMeasure();
    void purgeRecords();
    // Not connected: the active method's regions of interest into the graph.
    void loadMethod();
    // The empty table of the active method, at an assay start.
    void prepareTable();
    // corr.txt beside the program; true when it holds a factor for the sample density.
    bool loadCorrTableFromFile();

private:
    struct CsFigure
    {
        float value = 0;
        float uncertainty = 0;
        QString unit;
    };
    struct ActiveMethod
    {
        QString name;
        std::optional<M30_calibration_methods> record;
    };

    // Toward zero, saturated to the int range; NaN gives 0.
    static int truncated(float value);

    void setButtons(bool enabled);
    void setRunning(bool running);
    void replaceWorkbench();
    void showProgress(int actual, int total);
    void addDoseRate(float dose);
    void showDoseRates();
    void saveAssay();
    void letEventsThrough();
    AssayResultFiles::Assay snapshot() const;
    QString recordLabel(const QString& record, std::optional<quint32> storedAt) const;

    ActiveMethod readActiveMethod() const;
    void setResultTable(const M30_assay_results& record, const QString& title, bool empty);
    QString valueText(const M30_assay_results& record, int row) const;
    void updateCsFigures(const M30_assay_results& record, int row);

    std::shared_ptr<M30Protocol> m_family;
    SpecPan* m_specPan = nullptr;
    specGraphWidget* m_graph = nullptr;
    // Truncated dose values, newest first.
    QVector<int> m_doseRates;
    Spectrum m_idleSpectrum;
    bool m_running = false;
    QPushButton* m_assayButton;
    QPushButton* m_parametersButton;
    QPushButton* m_restartButton;
    QPushButton* m_firmwareButton;
    QPushButton* m_methodButton;
    QPushButton* m_densityButton;
    QLabel* m_dataFolderLabel;
    // The method workbench (a window of this panel), replaced at every open and page change.
    QPointer<MethodCalibrationWidget> m_workbench;
    QString m_dataFolder;
    // The probe's serial number as the summary last read it; the result files fall back on it.
    QString m_serial;
    M30_assay_results m_results;
    CsFigure m_cs134;
    CsFigure m_cs137;
    float m_density = 1.0f;
    DensityCorrection m_correction;
    float m_correctionFactor = 1.0f;
};
