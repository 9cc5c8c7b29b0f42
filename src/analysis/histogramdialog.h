#pragma once

#include "m24records.h"
#include "spectrum.h"

#include <QDialog>

#include <memory>

class Ui_HistogramDialog;

// Shows one spectrum as numbers: a summary of its times and counts and a table of its non-zero
// channels. Its slots match the spectrum signals of the protocol objects.
class HistogramDialog : public QDialog
{
    Q_OBJECT
public:
    // The channel table gets exactly `rows` rows.
    explicit HistogramDialog(unsigned int rows, QWidget* parent = nullptr);
    ~HistogramDialog() override;

public slots:
    void spectrumData(std::shared_ptr<Spectrum> spectrum);
    void spectrumData(std::shared_ptr<M24_mca_spect> spectrum);

private:
    // Times and counts are unsigned 32-bit, as every source holds them; sequence null means none.
    template <typename T>
    void updateHistogram(const T* values, unsigned int count, quint32 liveTime, quint32 clockTime,
                         quint32 totalCount, const quint32* sequence);
    void addSummaryRow(const QString& label, const QString& value);

    Ui_HistogramDialog* m_ui;
};
