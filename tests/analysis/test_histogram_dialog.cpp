/*
 * Checks HistogramDialog from the outside: its fixed form, the channel table that lists the lowest
 * non-zero channels of the latest data, and the summary tree of times, dead time and counts. Data
 * arrives through two overloads of spectrumData, one for a Spectrum and one for an M24_mca_spect
 * record. The helpers build both from plain numbers and read the widgets back as text by object
 * name. A later data call replaces what the earlier one showed, and a dialog made with zero rows
 * shows nothing.
 */
#include "histogramdialog.h"

#include "m24protocol.h"
#include "m30protocol.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

using Rows = QList<QPair<QString, QString>>;

// The tests find the widgets only by the object names "table" and "spectrum_summary".
QTableWidget* tableOf(HistogramDialog& dialog)
{
    return dialog.findChild<QTableWidget*>(QStringLiteral("table"));
}

QTreeWidget* summaryOf(HistogramDialog& dialog)
{
    return dialog.findChild<QTreeWidget*>(QStringLiteral("spectrum_summary"));
}

// "channel=value" of every filled row of the table, "" for an empty row.
QStringList tableRows(HistogramDialog& dialog)
{
    QTableWidget* table = tableOf(dialog);
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem* channel = table->item(r, 0);
        QTableWidgetItem* value = table->item(r, 1);
        // A row counts as filled only when both its channel and its value item exist.
        rows << (channel && value ? channel->text() + '=' + value->text() : QString());
    }
    return rows;
}

Rows summaryTexts(HistogramDialog& dialog)
{
    QTreeWidget* tree = summaryOf(dialog);
    Rows rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows << qMakePair(tree->topLevelItem(i)->text(0), tree->topLevelItem(i)->text(1));
    return rows;
}

std::shared_ptr<Spectrum> makeSpectrum(const QVector<int>& counts, uint live, uint clock, uint total, uint sequence)
{
    return std::make_shared<Spectrum>(counts, live, clock, total, sequence, 0.0f);
}

// An MCA record of device family 8: total count, live time, clock time, then 512 u16 counts.
std::shared_ptr<M24_mca_spect> makeMca(const QMap<int, quint16>& counts, quint32 live, quint32 clock, quint32 total)
{
    auto record = std::make_shared<M24_mca_spect>();
    record->setU32(0, total);
    record->setU32(4, live);
    record->setU32(8, clock);
    for (auto it = counts.begin(); it != counts.end(); ++it)
        record->setU16(12 + 2 * std::size_t(it.key()), it.value());
    return record;
}

// Twelve non-zero channels spread over 1024.
QVector<int> twelveChannels()
{
    // Channels 10, 47, …, 417 hold 1 to 12, which sum to 78, the total passed with this spectrum
    // below.
    QVector<int> counts(1024, 0);
    for (int i = 0; i < 12; ++i)
        counts[10 + 37 * i] = i + 1;
    return counts;
}

} // namespace

// Lets the pair list serve as a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(Rows)

class TestHistogramDialog : public QObject
{
    Q_OBJECT

private slots:
    void formAndRows();
    void tableListsTheLowestNonZeroChannels();
    void noRowsChangesNothing();
    void summaryRows_data();
    void summaryRows();
    void protocolSignalsReachTheSlots();
};

void TestHistogramDialog::formAndRows()
{
    // Every count, including 0, gives exactly that many table rows.
    for (unsigned rows : {0u, 5u, 20u, 33u}) {
        HistogramDialog dialog(rows);
        QCOMPARE(unsigned(tableOf(dialog)->rowCount()), rows);
    }
    HistogramDialog dialog(20);
    QCOMPARE(dialog.objectName(), QStringLiteral("HistogramDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Histogram"));
    QCOMPARE(dialog.size(), QSize(223, 625));
    QTreeWidget* tree = summaryOf(dialog);
    QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Param"));
    QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Value"));
    QCOMPARE(tree->header()->defaultSectionSize(), 120);
    QTableWidget* table = tableOf(dialog);
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Channel"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Value"));
    QCOMPARE(table->horizontalHeader()->defaultSectionSize(), 70);
    QVERIFY(table->horizontalHeader()->stretchLastSection());
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), 20);
    auto* layout = qobject_cast<QVBoxLayout*>(dialog.layout());
    QCOMPARE(layout->objectName(), QStringLiteral("verticalLayout"));
    QCOMPARE(layout->stretch(0), 2);
    QCOMPARE(layout->stretch(1), 6);
    QCOMPARE(layout->stretch(2), 0);

    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("button_box"));
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::StandardButtons(QDialogButtonBox::Ok));
    QVERIFY(buttons->centerButtons());
    dialog.show();
    // The OK button accepts and hides the shown dialog.
    buttons->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

// Five rows for twelve non-zero channels: the five lowest; a later spectrum with fewer non-zero
// channels empties the rows after its last one.
void TestHistogramDialog::tableListsTheLowestNonZeroChannels()
{
    HistogramDialog dialog(5);
    dialog.spectrumData(makeSpectrum(twelveChannels(), 1000, 1000, 78, 1));
    QCOMPARE(tableRows(dialog), (QStringList{"10=1", "47=2", "84=3", "121=4", "158=5"}));

    QVector<int> two(1024, 0);
    // A negative count is non-zero and is listed as it stands; channel 1023 is the last of 1024.
    two[3] = -7;
    two[1023] = 2;
    dialog.spectrumData(makeSpectrum(two, 1000, 1000, 0, 2));
    QCOMPARE(tableRows(dialog), (QStringList{"3=-7", "1023=2", "", "", ""}));

    // 65535 is shown unsigned, and channel 511 is the last of the 512 counts of an MCA record.
    dialog.spectrumData(makeMca({{0, 65535}, {511, 1}}, 0, 0, 0));
    QCOMPARE(tableRows(dialog), (QStringList{"0=65535", "511=1", "", "", ""}));
}

void TestHistogramDialog::noRowsChangesNothing()
{
    // With zero rows neither kind of data fills the summary, and the table stays at zero rows.
    HistogramDialog dialog(0);
    dialog.spectrumData(makeSpectrum(twelveChannels(), 5000, 6000, 78, 1));
    dialog.spectrumData(makeMca({{3, 9}}, 5000, 6000, 9));
    QCOMPARE(summaryOf(dialog)->topLevelItemCount(), 0);
    QCOMPARE(tableOf(dialog)->rowCount(), 0);
}

void TestHistogramDialog::summaryRows_data()
{
    QTest::addColumn<std::shared_ptr<Spectrum>>("spectrum");
    QTest::addColumn<std::shared_ptr<M24_mca_spect>>("mca");
    QTest::addColumn<Rows>("rows");

    const std::shared_ptr<M24_mca_spect> noMca;
    const std::shared_ptr<Spectrum> noSpectrum;
    QVector<int> signedCounts(256, 0);
    signedCounts[0] = 100;
    signedCounts[7] = -30;
    signedCounts[255] = 5;
    // Times are the raw values divided by 1000 and truncated: 999 gives 0, 1999 gives 1. Dead time
    // is (clock − live) / clock in percent: 1000 / 1999 gives 50.03. Spec count is the signed sum
    // 100 − 30 + 5 = 75, apart from the given total 80.
    QTest::newRow("spectrum") << makeSpectrum(signedCounts, 999, 1999, 80, 42) << noMca
                              << Rows{{"Live time", "0 [ms]"},   {"Clock time", "1 [ms]"},
                                      {"Dead time", "50.03 [%]"}, {"Total count", "80"},
                                      {"Spec count", "75"},       {"Sequence number", "42"}};
    // Equal live and clock times give 0.00 %, and sixteen ones give a spec count of 16.
    QTest::newRow("no dead time") << makeSpectrum(QVector<int>(16, 1), 123456, 123456, 16, 0) << noMca
                                  << Rows{{"Live time", "123 [ms]"},  {"Clock time", "123 [ms]"},
                                          {"Dead time", "0.00 [%]"},  {"Total count", "16"},
                                          {"Spec count", "16"},       {"Sequence number", "0"}};
    // A clock time of 0 shows "-" instead of a percentage.
    QTest::newRow("clock time 0") << makeSpectrum(QVector<int>(4, 0), 5000, 0, 0, 7) << noMca
                                  << Rows{{"Live time", "5 [ms]"},  {"Clock time", "0 [ms]"}, {"Dead time", "-"},
                                          {"Total count", "0"},     {"Spec count", "0"},
                                          {"Sequence number", "7"}};
    // Values above 2^31 stay unsigned: (4000000000 − 3000000000) / 4000000000 gives 25.00 %, and
    // 4294967295 is printed as it is.
    QTest::newRow("times above 2^31") << makeSpectrum(QVector<int>(4, 0), 3000000000u, 4000000000u, 4294967295u,
                                                      4294967295u)
                                      << noMca
                                      << Rows{{"Live time", "3000000 [ms]"}, {"Clock time", "4000000 [ms]"},
                                              {"Dead time", "25.00 [%]"},    {"Total count", "4294967295"},
                                              {"Spec count", "0"},           {"Sequence number", "4294967295"}};
    // 65535 + 40000 + 2 = 105537 exceeds a 16-bit count, so the sum is kept wider; (1000 − 750) /
    // 1000 gives 25.00 %; only five rows, with no sequence number.
    QTest::newRow("mca record") << noSpectrum << makeMca({{0, 65535}, {100, 40000}, {511, 2}}, 750, 1000, 12)
                                << Rows{{"Live time", "0 [ms]"},   {"Clock time", "1 [ms]"},
                                        {"Dead time", "25.00 [%]"}, {"Total count", "12"},
                                        {"Spec count", "105537"}};
    QTest::newRow("mca clock time 0") << noSpectrum << makeMca({}, 0, 0, 0)
                                      << Rows{{"Live time", "0 [ms]"}, {"Clock time", "0 [ms]"}, {"Dead time", "-"},
                                              {"Total count", "0"},    {"Spec count", "0"}};
}

// The summary replaces the rows of the spectrum before: a record of family 8 has no sequence row.
void TestHistogramDialog::summaryRows()
{
    QFETCH(std::shared_ptr<Spectrum>, spectrum);
    QFETCH(std::shared_ptr<M24_mca_spect>, mca);
    QFETCH(Rows, rows);
    HistogramDialog dialog(20);
    // This first spectrum leaves six summary rows, so an MCA case that expects five also shows
    // that the rows are replaced, not appended.
    dialog.spectrumData(makeSpectrum(twelveChannels(), 1, 2, 3, 4));
    if (spectrum)
        dialog.spectrumData(spectrum);
    else
        dialog.spectrumData(mca);
    QCOMPARE(summaryTexts(dialog), rows);
}

// The slots take the spectrum signals of the protocol objects.
void TestHistogramDialog::protocolSignalsReachTheSlots()
{
    HistogramDialog dialog(3);
    M24Protocol mca;
    M30Protocol flagship;
    // qOverload picks the spectrumData overload whose argument matches each signal; connect fails
    // when the types do not fit.
    QVERIFY(connect(&mca, &M24Protocol::spectrumData, &dialog,
                    qOverload<std::shared_ptr<M24_mca_spect>>(&HistogramDialog::spectrumData)));
    QVERIFY(connect(&flagship, &M30Protocol::spectrumData, &dialog,
                    qOverload<std::shared_ptr<Spectrum>>(&HistogramDialog::spectrumData)));

    // One non-zero channel fills one of the three rows and empties the other two; the record gives
    // five summary rows and the later Spectrum gives six.
    emit mca.spectrumData(makeMca({{9, 3}}, 2000, 4000, 3));
    QCOMPARE(tableRows(dialog), (QStringList{"9=3", "", ""}));
    QCOMPARE(summaryOf(dialog)->topLevelItemCount(), 5);
    emit flagship.spectrumData(makeSpectrum(twelveChannels(), 2000, 4000, 78, 5));
    QCOMPARE(tableRows(dialog), (QStringList{"10=1", "47=2", "84=3"}));
    QCOMPARE(summaryOf(dialog)->topLevelItemCount(), 6);
}

QTEST_MAIN(TestHistogramDialog)
#include "test_histogram_dialog.moc"
