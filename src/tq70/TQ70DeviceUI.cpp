/*
 * Builds and runs the TQ70 panel outside its assay. The constructor only creates widgets. createUI
 * lays out the command column and the spectrum panel with its two layers, wires the buttons and
 * the probe's frame signals, reads the summary and the settings, and stops any running assay. The
 * buttons lead to density, the parameter pages, the firmware wizard and the method workbench,
 * which is rebuilt at each open or page change. m_serial, m_dataFolder and m_density are kept here
 * for the assay code to use.
 */
#include "TQ70DeviceUI.h"
#include "ui_DevicePanel.h"

#include "Dialogs.h"
#include "MainWindow.h"
#include "ModalScope.h"
#include "TQ70Params.h"
#include "methodcalibrationwidget.h"
#include "m17protocol.h"
#include "m30protocol.h"
#include "specgraphwidget.h"
#include "specpan.h"
#include "upg_firmware_wizard.h"

#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include <climits>
#include <cmath>

namespace {

// Shown when the data folder is empty, which also turns off writing result files.
const char* const NotSavingText = "Not saving!\nPlease specify save data folder.";
const char* const DensityKey = "density";
constexpr int EventFilterAll = 0xffff;
// Sizes the idle spectrum, the starting dose history and both graph layers.
constexpr int PanelChannels = 1024;

// A new line is made at each call, as a widget can sit in only one layout place.
QFrame* separator()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

DeviceUI* buildTQ70DeviceUI(std::shared_ptr<M17Protocol> system, std::shared_ptr<M30Protocol> family)
{
    return new TQ70DeviceUI(std::move(system), std::move(family));
}

} // namespace

// The buttons and the label get this panel as parent at once, so they are freed even when createUI
// never runs.
TQ70DeviceUI::TQ70DeviceUI(std::shared_ptr<M17Protocol> system, std::shared_ptr<M30Protocol> family)
    : M17BaseDeviceUI(std::move(system)), m_family(std::move(family)), m_doseRates(PanelChannels, 0),
      m_idleSpectrum(QVector<int>(PanelChannels, 0), 0, 0, 0, 0, 0.0f),
      m_assayButton(new QPushButton(QStringLiteral("Start assay"), this)),
      m_parametersButton(new QPushButton(QStringLiteral("Parameters"), this)),
      m_restartButton(new QPushButton(QStringLiteral("Restart"), this)),
      m_firmwareButton(new QPushButton(QStringLiteral("Upgrade firmware"), this)),
      m_methodButton(new QPushButton(QStringLiteral("Method calibration"), this)),
      m_densityButton(new QPushButton(QStringLiteral("Set density"), this)),
      m_dataFolderLabel(new QLabel(QLatin1String(NotSavingText), this))
{
}

// The protocols outlive the panel: the device holds them too.
TQ70DeviceUI::~TQ70DeviceUI()
{
    // Cut first, so no frame from the shared protocol reaches the slots during teardown.
    disconnect(m_family.get(), nullptr, this, nullptr);
    writeSettings();
    // The spectrum panel has no parent until the splitter takes it. Deleting it here takes it out
    // of the splitter before the children go, and does nothing when createUI never ran.
    delete m_specPan;
}

void TQ70DeviceUI::registerWithShell()
{
    DeviceUI::setTQ70Builder(&buildTQ70DeviceUI);
}

QString TQ70DeviceUI::devClass() const
{
    return QStringLiteral("TQ-70");
}

void TQ70DeviceUI::createUI(DevicePanel&)
{
    Ui_DevicePanel& ui = form();
    ui.setupUi(this);

    auto* commands = new QGridLayout(ui.commands_box);
    const QList<QWidget*> rows = {m_dataFolderLabel,  m_assayButton,   separator(),
                                  m_parametersButton, m_restartButton, m_firmwareButton,
                                  m_methodButton,     separator(),     m_densityButton};
    // The rows start at grid row 1 and span both columns.
    for (int i = 0; i < rows.size(); ++i)
        commands->addWidget(rows.at(i), i + 1, 0, 1, 2);
    connect(m_assayButton, &QPushButton::clicked, this, &TQ70DeviceUI::assay);
    // qOverload picks the plain restart, as the name alone is overloaded.
    connect(m_restartButton, &QPushButton::clicked, this, qOverload<>(&M17BaseDeviceUI::restart));
    connect(m_parametersButton, &QPushButton::clicked, this, &TQ70DeviceUI::parameters);
    connect(m_firmwareButton, &QPushButton::clicked, this, &TQ70DeviceUI::uploadFirmware);
    connect(m_methodButton, &QPushButton::clicked, this, &TQ70DeviceUI::methodCalibrations);
    connect(m_densityButton, &QPushButton::clicked, this, &TQ70DeviceUI::density);
    connect(ui.refresh_button, &QPushButton::clicked, this, &TQ70DeviceUI::refreshSummary);

    m_specPan = new SpecPan(nullptr, 1, PanelChannels, QString(), false, 2, true);
    m_specPan->addNamedLayer(QStringLiteral("Assay 1024 channel spectrum"), AssaySlot, PanelChannels, 0,
                             false);
    m_specPan->addNamedLayer(QStringLiteral("Dose Rate"), DoseSlot, PanelChannels, 0, true);
    m_graph = m_specPan->graph();
    m_graph->setYCaption(QStringLiteral("cnts"), AssaySlot);
    m_graph->setXCaption(QString(), DoseSlot);
    m_specPan->switchToLayer(AssaySlot);
    ui.splitter->addWidget(m_specPan);

    ui.summary_tab_widget->removeTab(1); // the spectrum summary
    refreshSummary();
    // Read after the spectrum panel joins the splitter, so the stored or default sizes cover it
    // too.
    readSettings();
    ui.meas_progress->setValue(0);
    // A maximum of 1 with the value 0 shows an idle bar as 0/1.
    ui.meas_progress->setMaximum(1);
    ui.meas_progress->setFormat(QStringLiteral("%v/%m"));
    m_dataFolderLabel->setAlignment(Qt::AlignHCenter);
    ui.label_method->setTextFormat(Qt::PlainText);

    // Connected only once the graph exists; the slots still test for it.
    connect(m_family.get(), &M30Protocol::spectrumData, this, &TQ70DeviceUI::spectrumData);
    connect(m_family.get(), &M30Protocol::assaySpectrumData, this, &TQ70DeviceUI::assaySpectrumData);
    connect(m_family.get(), &M30Protocol::assayResultsData, this, &TQ70DeviceUI::assayData);
    m_family->setEventFilter(EventFilterAll);
    m_family->stopAssay();
    // Defaults to 1.0 until the density dialog has stored a value.
    m_density = QSettings().value(QLatin1String(DensityKey), 1.0f).toFloat();
}

// Serial number, firmware version and clock; a request without answer leaves its value empty.
void TQ70DeviceUI::refreshSummary()
{
    const QString probeSerial = system()->getSerial();
    // Only a non-empty answer replaces m_serial, so a lost link keeps the last serial for the
    // result files.
    if (!probeSerial.isEmpty())
        m_serial = probeSerial;
    // Characters five to eight: ABCD1234XY shows 1234, and an empty serial gives an empty cell.
    const QString serial = probeSerial.mid(4, 4);
    M30_versions versions;
    m_family->getVersions(versions);
    QDateTime clock;
    system()->getTime(clock);

    QTreeWidget* summary = form().device_summary;
    // Cleared first, so each refresh replaces the rows instead of adding to them.
    summary->clear();
    const QList<QStringList> rows = {{QStringLiteral("Model"), devClass()},
                                     {QStringLiteral("Serial no."), serial},
                                     {QStringLiteral("FW version"), versions.firmwareVersion()},
                                     {QStringLiteral("Time"), clock.toString(Qt::TextDate)}};
    for (const QStringList& row : rows)
        summary->addTopLevelItem(new QTreeWidgetItem(row));
}

void TQ70DeviceUI::setDataDir(QString folder)
{
    m_dataFolder = folder;
    m_dataFolderLabel->setText(folder.isEmpty() ? QLatin1String(NotSavingText)
                                                : QStringLiteral("Data directory:\n%1").arg(folder));
}

void TQ70DeviceUI::density()
{
    bool accepted = false;
    // Offered from 0.5 to 3.0 with two decimals, starting at the current density; a cancel leaves
    // both the density and the setting as they were.
    const double value = Dialogs::getDouble(this, tr("Density"), tr("Insert density value"), m_density, 0.5,
                                            3.0, 2, &accepted);
    if (!accepted)
        return;
    m_density = float(value);
    QSettings().setValue(QLatin1String(DensityKey), m_density);
    emit densityUpdate(m_density);
}

// The pages' dialog and boxes have no parent: the scope keeps the tab while they run.
void TQ70DeviceUI::parameters()
{
    const ModalScope scope(this);
    TQ70Params pages(system(), m_family, perm());
    if (pages.show(devClass()))
        refreshSummary();
}

void TQ70DeviceUI::uploadFirmware()
{
    UploadFirmwareWizard wizard(this, system(), QStringLiteral("tq70.kfw"), 12u, 0xffffffffu, devClass(), 1, 64);
    const ModalScope scope(this);
    wizard.exec();
}

void TQ70DeviceUI::methodCalibrations()
{
    replaceWorkbench();
    M30_calibration_method_name names;
    int status = 0;
    // The names only test the link. The workbench has already been replaced, so on failure a new
    // one is left unshown.
    if (!m_family->getCalibrationMethodNames(names, status)) {
        Dialogs::critical(this, tr("Database error"), tr("Could not read from unit!\n Please wait..."));
        return;
    }
    m_workbench->showPage(1);
    m_workbench->show();
}

void TQ70DeviceUI::method_calib_page(int page)
{
    replaceWorkbench();
    m_workbench->showPage(page);
    m_workbench->show();
}

// The workbench being replaced may be the sender of the signal being handled: it goes once control is
// back in the event loop.
void TQ70DeviceUI::replaceWorkbench()
{
    if (m_workbench) {
        // Cutting its connections stops the old workbench from asking for more pages; the QPointer
        // clears when it is deleted.
        m_workbench->disconnect(this);
        m_workbench->hide();
        m_workbench->deleteLater();
    }
    m_workbench = new MethodCalibrationWidget(m_family, this);
    connect(m_workbench, &MethodCalibrationWidget::method_calib, this, &TQ70DeviceUI::method_calib_page);
}

void TQ70DeviceUI::setButtons(bool enabled)
{
    // The assay button is left out, so a running assay can still be stopped.
    for (QPushButton* button :
         {m_parametersButton, m_restartButton, m_firmwareButton, m_methodButton, m_densityButton})
        button->setEnabled(enabled);
}

QString TQ70DeviceUI::formatValue(float value, int decimals)
{
    return MainWindow::formatValue(value, decimals);
}

int TQ70DeviceUI::truncated(float value)
{
    if (std::isnan(value))
        return 0;
    // 2147483520 is the largest float below 2^31, and converting anything above the int range to
    // int is undefined. Infinities land in these branches. 12.9 gives 12, and -12.9 gives -12.
    if (value >= 2147483520.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int(value);
}
