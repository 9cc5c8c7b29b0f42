// Shared by the TQ70 panel tests: corr.txt beside the test program, message boxes answered and
// collected, assay results records and the probe's spectrum and results frames.
#pragma once

#include "Dialogs.h"
#include "SimFrameCodec.h"
#include "m30records.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace paneltest {

// The panel's command button with the text, or null.
inline QPushButton* commandButton(const QWidget* ui, const QString& text)
{
    for (QPushButton* button : ui->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Name, value and unit of a line of the results table; empty past its end.
inline QStringList resultsLine(const QWidget* ui, int row)
{
    const QTreeWidgetItem* item =
        ui->findChild<QTreeWidget*>(QStringLiteral("assay_results_table"))->topLevelItem(row);
    return item ? QStringList{item->text(0), item->text(1), item->text(2)} : QStringList();
}

inline QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline QString corrTablePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corr.txt");
}

inline void writeCorrTable(const QByteArray& text)
{
    QFile file(corrTablePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

inline void removeCorrTable()
{
    QFile::remove(corrTablePath());
}

// Every message box is answered with the given button and noted as "title: text".
class MessageLog
{
public:
    explicit MessageLog(QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        Dialogs::setMessageHook([this, answer](const Dialogs::Message& message) {
            messages << message.title + QStringLiteral(": ") + message.text;
            shown << message;
            return answer;
        });
    }
    ~MessageLog() { Dialogs::setMessageHook({}); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    QStringList messages;
    QList<Dialogs::Message> shown;
};

struct ResultRow
{
    QString nuclide;
    QString unit;
    float value;
    float uncertainty;
    qint32 limitFlag = 0;
    qint32 plainFlag = 0;
};

inline M30_assay_results assayResults(const QString& method, const QList<ResultRow>& rows, float dose = 0,
                                      float doseRate = 0)
{
    M30_assay_results record;
    record.setRowCount(quint16(rows.size()));
    record.setMethod(method);
    record.setDose(dose);
    record.setDoseRate(doseRate);
    for (int i = 0; i < rows.size(); ++i) {
        const ResultRow& row = rows.at(i);
        record.setNuclide(i, row.nuclide);
        record.setUnit(i, row.unit);
        record.setValue(i, row.value);
        record.setUncertainty(i, row.uncertainty);
        record.setLimitFlag(i, row.limitFlag);
        record.setPlainFlag(i, row.plainFlag);
    }
    return record;
}

inline tq70sim::SimFrame resultsFrame(const M30_assay_results& record)
{
    return {10014, 0, 0, tq70sim::Bytes(record.data(), record.data() + record.size())};
}

struct SpectrumFrame
{
    uint16_t kind = 3; // 1 spectrum with the dose, 3 assay spectrum
    uint32_t channels = 1024;
    int32_t actual = 0;
    int32_t total = 0;
    float dose = 0;
    uint64_t clockTime = 0;
    uint64_t liveTime = 0;
    std::function<uint32_t(int)> count = [](int) { return 0u; };
};

// Frame 10002: the kind, then the spectrum body with the given channels.
inline tq70sim::SimFrame spectrumFrame(const SpectrumFrame& s)
{
    using namespace tq70sim;
    Bytes payload(2 + 124 + 4 * std::size_t(s.channels), 0);
    putU16(payload, 0, s.kind);
    Bytes::iterator body = payload.begin() + 2;
    Bytes spectrum(body, payload.end());
    putU32(spectrum, 0, s.channels);
    putF32(spectrum, 12, s.dose);
    putU32(spectrum, 50, uint32_t(s.actual));
    putU32(spectrum, 54, uint32_t(s.total));
    putU64(spectrum, 106, s.clockTime);
    putU64(spectrum, 114, s.liveTime);
    for (uint32_t c = 0; c < s.channels; ++c)
        putU32(spectrum, 124 + 4 * std::size_t(c), s.count(int(c)));
    std::copy(spectrum.begin(), spectrum.end(), body);
    return {10002, 0, 0, payload};
}

} // namespace paneltest
