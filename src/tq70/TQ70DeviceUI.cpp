#include "TQ70DeviceUI.h"

#include "DevicePanel.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "m17protocol.h"
#include "m30protocol.h"
#include "m30records.h"
#include "spectrum.h"

#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char* const NotSavingText = "Not saving!\nPlease specify save data folder.";
constexpr int EventFilterAll = 0xffff;
constexpr int SpectrumChannels = 1024;

// Assay results record: row count, method, dose, dose rate, then 20 rows of 32 bytes.
constexpr int MaxResultRows = 20;
constexpr std::size_t MethodAt = 2;
constexpr std::size_t MethodWidth = 16;
constexpr std::size_t DoseAt = 28;
constexpr std::size_t DoseRateAt = 32;
constexpr std::size_t RowsAt = 36;
constexpr std::size_t RowSize = 32;

struct ResultRow
{
    QString nuclide;
    QString unit;
    float value;
    float uncertainty;
    qint32 limitFlag;
};

ResultRow resultRow(const M30_assay_results& record, int index)
{
    const std::size_t at = RowsAt + RowSize * std::size_t(index);
    return {record.latin1Text(at, 8), record.latin1Text(at + 8, 8), record.f32(at + 16), record.f32(at + 20),
            record.i32(at + 24)};
}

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

TQ70DeviceUI::TQ70DeviceUI(std::shared_ptr<M17Protocol> system, std::shared_ptr<M30Protocol> family)
    : M17BaseDeviceUI(std::move(system))
    , m_family(std::move(family))
    , m_assayButton(new QPushButton(QStringLiteral("Start assay"), this))
    , m_parametersButton(new QPushButton(QStringLiteral("Parameters"), this))
    , m_restartButton(new QPushButton(QStringLiteral("Restart"), this))
    , m_firmwareButton(new QPushButton(QStringLiteral("Upgrade firmware"), this))
    , m_methodButton(new QPushButton(QStringLiteral("Method calibration"), this))
    , m_densityButton(new QPushButton(QStringLiteral("Set density"), this))
    , m_dataFolderLabel(new QLabel(QLatin1String(NotSavingText), this))
{
}

TQ70DeviceUI::~TQ70DeviceUI()
{
    disconnect(m_family.get(), nullptr, this, nullptr);
}

void TQ70DeviceUI::registerWithShell()
{
    DeviceUI::setTQ70Builder(&buildTQ70DeviceUI);
}

QString TQ70DeviceUI::devClass() const
{
    return QStringLiteral("TQ-70");
}

void TQ70DeviceUI::createUI(DevicePanel& panel)
{
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildCommands());
    auto* data = new QVBoxLayout;
    data->addWidget(buildSummary());
    data->addWidget(buildResults(), 1);
    layout->addLayout(data, 1);

    m_connString = panel.connString();
    refreshSummary();
    connect(m_family.get(), &M30Protocol::assaySpectrumData, this, &TQ70DeviceUI::assaySpectrumData);
    connect(m_family.get(), &M30Protocol::assayResultsData, this, &TQ70DeviceUI::assayData);
    m_family->setEventFilter(EventFilterAll);
    m_family->stopAssay();
    m_density = QSettings().value(QStringLiteral("density"), 1.0f).toFloat();
}

QWidget* TQ70DeviceUI::buildCommands()
{
    auto* box = new QGroupBox(QStringLiteral("Commands"), this);
    auto* grid = new QGridLayout(box);
    m_dataFolderLabel->setAlignment(Qt::AlignHCenter);
    int row = 1;
    for (QWidget* widget : std::initializer_list<QWidget*>{m_dataFolderLabel, m_assayButton, separator(),
                                                           m_parametersButton, m_restartButton, m_firmwareButton,
                                                           m_methodButton, separator(), m_densityButton})
        grid->addWidget(widget, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    setCommandsBox(box);

    connect(m_assayButton, &QPushButton::clicked, this, &TQ70DeviceUI::assay);
    connect(m_restartButton, &QPushButton::clicked, this, qOverload<>(&M17BaseDeviceUI::restart));
    connect(m_densityButton, &QPushButton::clicked, this, &TQ70DeviceUI::density);
    // The parameter pages, the firmware wizard and the method workbench come with the full panel.
    for (QPushButton* button : {m_parametersButton, m_firmwareButton, m_methodButton})
        button->setEnabled(false);
    return box;
}

QWidget* TQ70DeviceUI::buildSummary()
{
    auto* box = new QGroupBox(QStringLiteral("Device summary"), this);
    auto* layout = new QVBoxLayout(box);
    m_summary = new QTreeWidget(box);
    m_summary->setHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
    m_summary->setRootIsDecorated(false);
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), box);
    connect(refresh, &QPushButton::clicked, this, &TQ70DeviceUI::refreshSummary);
    layout->addWidget(m_summary);
    layout->addWidget(refresh, 0, Qt::AlignRight);
    return box;
}

QWidget* TQ70DeviceUI::buildResults()
{
    auto* box = new QGroupBox(QStringLiteral("Assay results"), this);
    auto* layout = new QVBoxLayout(box);
    auto* methodRow = new QHBoxLayout;
    m_methodLabel = new QLabel(box);
    methodRow->addWidget(new QLabel(QStringLiteral("Method:"), box));
    methodRow->addWidget(m_methodLabel, 1);
    m_results = new QTreeWidget(box);
    m_results->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Units")});
    m_results->setRootIsDecorated(false);
    layout->addLayout(methodRow);
    layout->addWidget(m_results);
    return box;
}

// Serial number, firmware version, clock and the active method of the parameter block.
void TQ70DeviceUI::refreshSummary()
{
    const QString serial = system()->getSerial().mid(4, 4);
    M30_versions versions;
    const QString firmware = m_family->getVersions(versions) ? versions.firmwareVersion() : QString();
    QDateTime clock;
    const QString time = system()->getTime(clock) ? clock.toString(Qt::TextDate) : QString();
    M30_params params;
    const QString method = m_family->getParams(params) ? QString::number(params.activeMethod()) : QString();

    m_summary->clear();
    const QList<QStringList> rows = {{QStringLiteral("Model"), devClass()},
                                     {QStringLiteral("Serial no."), serial},
                                     {QStringLiteral("FW version"), firmware},
                                     {QStringLiteral("Time"), time},
                                     {QStringLiteral("Active method"), method}};
    for (const QStringList& row : rows)
        m_summary->addTopLevelItem(new QTreeWidgetItem(row));
}

void TQ70DeviceUI::setDataDir(QString folder)
{
    m_dataFolder = folder;
    m_dataFolderLabel->setText(folder.isEmpty() ? QLatin1String(NotSavingText)
                                                : QStringLiteral("Data directory:\n%1").arg(folder));
}

void TQ70DeviceUI::setButtons(bool enabled)
{
    for (QPushButton* button : {m_restartButton, m_densityButton})
        button->setEnabled(enabled);
}

void TQ70DeviceUI::setRunning(bool running)
{
    m_running = running;
    m_assayButton->setText(running ? QStringLiteral("Stop assay") : QStringLiteral("Start assay"));
    setButtons(!running);
}

void TQ70DeviceUI::assay()
{
    if (m_running)
        assayStop();
    else
        assayStart();
}

void TQ70DeviceUI::assayStart()
{
    if (m_running)
        return;
    M30_status status;
    if (!m_family->getStatus(status) || !status.stabilised()) {
        Dialogs::warning(this, tr("System"), tr("Unit is not stabilized!!"));
        return;
    }
    m_family->startAssay();
    setButtons(false);
    prepareTable();
    setRunning(true);
}

void TQ70DeviceUI::assayStop()
{
    m_family->stopAssay();
    m_family->assayCalculation();
    if (m_running)
        setRunning(false);
}

// The probe reports the last sample: the assay has ended.
void TQ70DeviceUI::assaySpectrumData(std::shared_ptr<Spectrum> spectrum)
{
    if (!m_running || !spectrum || spectrum->channels() != SpectrumChannels)
        return;
    if (spectrum->actSample() == spectrum->totalSample()) {
        m_family->stopAssay();
        setRunning(false);
    }
}

void TQ70DeviceUI::assayData(std::shared_ptr<M30_assay_results> results)
{
    if (results)
        setResultTable(*results, results->latin1Text(MethodAt, MethodWidth), false);
}

void TQ70DeviceUI::prepareTable()
{
    setResultTable(M30_assay_results(), QString(), true);
}

void TQ70DeviceUI::setResultTable(const M30_assay_results& record, const QString& title, bool empty)
{
    m_methodLabel->setText(title);
    m_results->clear();
    const int rows = qMin<int>(record.u16(0), MaxResultRows);
    for (int i = 0; i < rows; ++i) {
        const ResultRow row = resultRow(record, i);
        QString value = QStringLiteral("-");
        if (!empty && row.limitFlag == 1)
            value = QStringLiteral("< %1").arg(MainWindow::formatValue(row.value));
        else if (!empty)
            value = QStringLiteral("%1 +/- %2")
                        .arg(MainWindow::formatValue(row.value), 6)
                        .arg(MainWindow::formatValue(row.uncertainty));
        m_results->addTopLevelItem(new QTreeWidgetItem(QStringList{row.nuclide, value, row.unit}));

        CsFigure* figure = nullptr;
        if (row.nuclide.compare(QLatin1String("Cs-134"), Qt::CaseInsensitive) == 0)
            figure = &m_cs134;
        else if (row.nuclide.compare(QLatin1String("Cs-137"), Qt::CaseInsensitive) == 0)
            figure = &m_cs137;
        if (figure) {
            const bool limit = row.limitFlag == 1;
            *figure = {limit ? 0.0f : row.value, limit ? 0.0f : row.uncertainty, row.unit};
        }
    }
    const auto doseText = [&](std::size_t at) {
        return empty ? QStringLiteral("-") : MainWindow::formatValue(record.f32(at), 1);
    };
    m_results->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Dose"), doseText(DoseAt),
                                                               QStringLiteral("nSv")}));
    m_results->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Dose Rate"),
                                                               doseText(DoseRateAt), QStringLiteral("nSv/hr")}));
    emit assayUpdate();
}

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

void TQ70DeviceUI::density()
{
    bool accepted = false;
    const double value =
        Dialogs::getDouble(this, tr("Density"), tr("Insert density value"), m_density, 0.5, 3.0, 2, &accepted);
    if (!accepted)
        return;
    m_density = float(value);
    QSettings().setValue(QStringLiteral("density"), m_density);
    emit densityUpdate(m_density);
}
