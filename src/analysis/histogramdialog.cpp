/*
 * Fills the dialog from either spectrum type through one template. Both overloads pass a pointer
 * to the counts, their length and the times, and only the generic spectrum supplies a sequence
 * number. The table lists the first non-zero channels, up to its row count. The summary sums every
 * channel and shows the times divided by 1000 as milliseconds, next to dead time and totals.
 */
#include "histogramdialog.h"
#include "ui_histogramdialog.h"

HistogramDialog::HistogramDialog(unsigned int rows, QWidget* parent)
    : QDialog(parent), m_ui(new Ui_HistogramDialog)
{
    m_ui->setupUi(this);
    QTableWidget* table = m_ui->table;
    // Rows are added or removed at the top until exactly `rows` remain; 0 leaves the table empty,
    // which later makes every update return at once.
    while (unsigned(table->rowCount()) < rows)
        table->insertRow(0);
    while (unsigned(table->rowCount()) > rows)
        table->removeRow(0);
}

HistogramDialog::~HistogramDialog()
{
    delete m_ui;
}

void HistogramDialog::spectrumData(std::shared_ptr<Spectrum> spectrum)
{
    const Spectrum::DataType& data = spectrum->data();
    const quint32 sequence = spectrum->sequenceNumber();
    updateHistogram(data.constData(), unsigned(data.size()), spectrum->liveTime(), spectrum->clockTime(),
                    spectrum->totalCount(), &sequence);
}

void HistogramDialog::spectrumData(std::shared_ptr<M24_mca_spect> spectrum)
{
    // Bound to a local so the pointer passed below stays valid for the whole call, whatever
    // counts() returns.
    const auto counts = spectrum->counts();
    updateHistogram(counts.data(), unsigned(counts.size()), spectrum->liveTime(), spectrum->clockTime(),
                    spectrum->totalCount(), nullptr);
}

template <typename T>
void HistogramDialog::updateHistogram(const T* values, unsigned int count, quint32 liveTime, quint32 clockTime,
                                      quint32 totalCount, const quint32* sequence)
{
    QTableWidget* table = m_ui->table;
    const int rows = table->rowCount();
    if (rows == 0)
        return;

    table->clearContents();
    int row = 0;
    qint64 sum = 0;
    for (unsigned int channel = 0; channel < count; ++channel) {
        sum += values[channel];
        // The sum is taken before this check, so zero channels and channels beyond the table's
        // capacity still count toward Spec count.
        if (values[channel] == 0 || row == rows)
            continue;
        table->setItem(row, 0, new QTableWidgetItem(QString::number(channel)));
        table->setItem(row, 1, new QTableWidgetItem(QString::number(values[channel])));
        ++row;
    }

    // Without a clock time there is no dead time to show.
    const QString deadTime = clockTime == 0
        ? QStringLiteral("-")
        : QString::number(float((1.0 - double(liveTime) / clockTime) * 100.0), 'f', 2) + QStringLiteral(" [%]");

    m_ui->spectrum_summary->clear();
    // Integer division truncates, so 2500 shows as 2 [ms].
    addSummaryRow(tr("Live time"), QString::number(liveTime / 1000) + QStringLiteral(" [ms]"));
    addSummaryRow(tr("Clock time"), QString::number(clockTime / 1000) + QStringLiteral(" [ms]"));
    addSummaryRow(tr("Dead time"), deadTime);
    addSummaryRow(tr("Total count"), QString::number(totalCount));
    addSummaryRow(tr("Spec count"), QString::number(sum));
    if (sequence)
        addSummaryRow(tr("Sequence number"), QString::number(*sequence));
    m_ui->spectrum_summary->resizeColumnToContents(0);
    m_ui->spectrum_summary->resizeColumnToContents(1);
}

void HistogramDialog::addSummaryRow(const QString& label, const QString& value)
{
    m_ui->spectrum_summary->addTopLevelItem(new QTreeWidgetItem(QStringList{label, value}));
}
