#pragma once

#include "m30records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The result files of one stored assay in the data folder D, for the probe id I and the record text R:
// D/I_results gets one line per assay appended (on a line of its own after a cut last line), D/I_R_spect
// holds the assay spectrum and D/I_R_dose the newest 300 dose rates. Each file is written whole or not at
// all; what the results file held before is never cut.
class AssayResultFiles
{
public:
    static constexpr int SpectrumChannels = 1024;
    static constexpr int DoseLines = 300;

    // What the panel showed when the finishing frame arrived.
    struct Assay
    {
        M30_assay_results results;
        float correctionFactor = 1.0f;
        qint64 liveTime = 0;
        qint64 clockTime = 0;
        QVector<int> counts;    // the first 1024 are written; missing ones as 0
        QVector<int> doseRates; // newest first; the first 300 are written; missing ones as 0
    };

    // The four characters of the serial from its fifth, letters and digits only.
    static QString probeId(const QString& serial);

    // R, then per row "     nuclide value uncertainty unit" (a limit as "     nuclide <value unit"),
    // then the dose and the dose rate; Cs-134 and Cs-137 values (of any letter case) corrected.
    static QByteArray resultsLine(const QString& record, const M30_assay_results& results,
                                  float correctionFactor);
    // Live time, clock time, 1024 counts, then "0 0 3 0" without a line end.
    static QByteArray spectrumText(qint64 liveTime, qint64 clockTime, const QVector<int>& counts);
    static QByteArray doseText(const QVector<int>& doseRates);

    // Writes the three files; returns the paths of those that could not be written.
    static QStringList write(const QString& folder, const QString& probeId, const QString& record,
                             const Assay& assay);
};

// "Cs-134" or "Cs-137" in the given letter case.
bool isCesium(const QString& nuclide, Qt::CaseSensitivity caseSensitivity);
