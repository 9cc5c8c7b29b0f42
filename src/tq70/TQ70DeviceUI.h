#pragma once

#include "M17BaseDeviceUI.h"
#include "TQ70Services.h"

#include <QString>

#include <memory>

class M30Protocol;
class QLabel;
class QPushButton;
class QTreeWidget;
class Spectrum;
struct M30_assay_results;

// The interface of a connected TQ70 probe: its summary, assay start and stop, the results of the
// running assay with the Cs figures that the main window averages, density and restart.
class TQ70DeviceUI : public M17BaseDeviceUI, public TQ70Services
{
    Q_OBJECT
    Q_INTERFACES(TQ70Services)
public:
    // Sends nothing to the probe.
    TQ70DeviceUI(std::shared_ptr<M17Protocol> system, std::shared_ptr<M30Protocol> family);
    ~TQ70DeviceUI() override;

    // Makes DeviceUI::match build this interface for TQ70 probes.
    static void registerWithShell();

    void createUI(DevicePanel& panel) override;
    QString devClass() const override;

    void setDataDir(QString folder) override;
    void assayStart() override;
    void assayStop() override;
    void getCs134(float* value, float* uncertainty, QString* unit) override;
    void getCs137(float* value, float* uncertainty, QString* unit) override;

signals:
    void assayUpdate();
    void densityUpdate(float density);

protected slots:
    void refreshSummary() override;

private slots:
    void assay();
    void density();
    void assaySpectrumData(std::shared_ptr<Spectrum> spectrum);
    void assayData(std::shared_ptr<M30_assay_results> results);

private:
    struct CsFigure
    {
        float value = 0;
        float uncertainty = 0;
        QString unit;
    };

    QWidget* buildCommands();
    QWidget* buildSummary();
    QWidget* buildResults();
    void setButtons(bool enabled);
    void setRunning(bool running);
    void prepareTable();
    void setResultTable(const M30_assay_results& record, const QString& title, bool empty);

    std::shared_ptr<M30Protocol> m_family;
    QPushButton* m_assayButton;
    QPushButton* m_parametersButton;
    QPushButton* m_restartButton;
    QPushButton* m_firmwareButton;
    QPushButton* m_methodButton;
    QPushButton* m_densityButton;
    QLabel* m_dataFolderLabel;
    QTreeWidget* m_summary = nullptr;
    QTreeWidget* m_results = nullptr;
    QLabel* m_methodLabel = nullptr;
    QString m_connString;
    QString m_dataFolder;
    bool m_running = false;
    CsFigure m_cs134;
    CsFigure m_cs137;
    float m_density = 1.0f;
};
