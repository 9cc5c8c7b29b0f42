// The TQ70 panel against the simulated probe: what connecting asks, an assay from its start through
// live frames to the stored record and its three result files, and the ways it can fail.
#include "PanelProbe.h"
#include "simmethods.h"

#include "m30records.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTreeWidget>
#include <QtTest>

using namespace paneltest;
using namespace shelltest;
using tq70sim::Bytes;
using tq70sim::CommandRule;

// Lets CommandRule serve as a QTest data column in failedStoreWritesNothing.
Q_DECLARE_METATYPE(tq70sim::CommandRule)

namespace {

const QString Kg = QStringLiteral("Bq/kg");

// The frames of a short assay: results, then the last sample's full spectrum.
void playShortAssay(Probe& probe, int samples = 1)
{
    // Results go first, then a full 1024-channel spectrum whose actual and total sample counts are
    // equal. The tests below rely on this pair ending the assay.
    probe.send(resultsFrame(
        assayResults(QStringLiteral("Food"), {{QStringLiteral("Cs-137"), Kg, 10.0f, 2.0f}}, 1.5f, 85.0f)));
    SpectrumFrame last;
    last.actual = samples;
    last.total = samples;
    // Channel c holds c % 50, so for example channel 120 holds 20.
    last.count = [](int c) { return uint32_t(c % 50); };
    probe.send(spectrumFrame(last));
}

// The label shows the record's local date and its UTC time of day, then the record number.
bool labelNamesRecord(const QString& label, const QString& record, qint64 from, qint64 to)
{
    // The save time is known only to within the window from `from` to `to`, so each second in it
    // is tried. With from 100 and to 102, three candidate texts are compared.
    for (qint64 t = from; t <= to; ++t) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
        // The date comes from the local conversion, but hh:mm:ss comes from the UTC QDateTime
        // itself.
        if (label == at.toLocalTime().date().toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char(' ') +
                         at.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("\nRecord # ") +
                         record)
            return true;
    }
    return false;
}

// Fills the 68-byte request with the words at offsets 0, 4, 8 and onward, and zeros the rest. At
// most 17 words fit. {1, 0, 8, 10000, 0, 0} fills 24 bytes and leaves 44 zero.
Bytes prepareRequest(std::initializer_list<uint32_t> words)
{
    Bytes request(68, 0);
    std::size_t at = 0;
    for (uint32_t word : words) {
        tq70sim::putU32(request, at, word);
        at += 4;
    }
    return request;
}

} // namespace

// Each test builds its own Probe. The tab it holds is deleted when the Probe goes, before the
// simulator.
class AssayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void connectAsksSummaryAndStopsAssay();
    void assayFromStartToResultFiles();
    void notStabilisedSendsNoStart();
    void rejectedStartLeavesPanelIdle();
    void missingCorrTableWarnsAndKeepsFactorOne();
    void manualStopStoresNothing();
    void serialWithPathCharactersStaysInDataFolder();
    void unwritableDataFolderNamesTheFiles();
    void failedStoreWritesNothing_data();
    void failedStoreWritesNothing();
    void noRecordNumberGivesStandIn();
    void serialFromSummaryWhenReadFails();
    void latin1ActiveMethodFillsTheTable();
    void busyRecordListAskedAgain();
    void tabClosedWhileSaving();
    void startWhileSavingKeepsFinishedAssay();
    void methodRegionsAsChannels();
    void purgeAsksFirst();

private:
    bool connectProbe(Probe& probe, const std::string& serial = "C7001234");
    bool startAssay(Probe& probe);

    // Advances with each connection and wraps after 100, so the 101st connection passes 0 to
    // loopbackHost again.
    int m_hosts = 0;
};

void AssayTest::initTestCase()
{
    // Runs once per program: registers the panel and sets the names that QSettings uses.
    initPanelTests();
}

void AssayTest::init()
{
    // Runs before each test: clears the settings and writes the neutral corr.txt "1 1", so values
    // are shown unscaled unless a test writes its own table.
    resetPanelTest();
}

bool AssayTest::connectProbe(Probe& probe, const std::string& serial)
{
    return connectPanel(probe, loopbackHost(m_hosts++ % 100), serial);
}

bool AssayTest::startAssay(Probe& probe)
{
    // Success is judged by whether a button reading "Stop assay" exists once the click returns. No
    // events are waited for.
    probe.button(QStringLiteral("Start assay"))->click();
    return probe.button(QStringLiteral("Stop assay")) != nullptr;
}

void AssayTest::connectAsksSummaryAndStopsAssay()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    const auto entries = probe.sim->log().entries();
    // Guards the loop below. With fewer than five entries, entries.size() - 5 would wrap around as
    // an unsigned value.
    QVERIFY(entries.size() >= 5);
    QList<int> last;
    for (std::size_t i = entries.size() - 5; i < entries.size(); ++i)
        last << entries[i].command;
    QCOMPARE(last, QList<int>({8007, 8001, 8002, 8016, 8310}));
    QCOMPARE(probe.sim->log().entriesFor(8016).back().payload, Bytes({0xFF, 0xFF, 0x00, 0x00}));

    auto* summary = probe.part<QTreeWidget>("device_summary");
    // With the default serial C7001234, the second summary row reads 1234. The data files later
    // carry the same text.
    QCOMPARE(summary->topLevelItem(1)->text(1), QStringLiteral("1234"));
    QCOMPARE(summary->topLevelItem(2)->text(1), QStringLiteral("1.4.2"));
    QVERIFY(QDateTime::fromString(summary->topLevelItem(3)->text(1), Qt::TextDate).isValid());
}

// Density 1.2 with the factor 1.5 in corr.txt. The probe stores records 1 to 3 before, so the assay
// becomes record 4.
void AssayTest::assayFromStartToResultFiles()
{
    // The row for density 1.2 gives the factor 1.5. Cs-137 at 10.0 is therefore shown as 15.0,
    // while its uncertainty of 2.0 stays unscaled.
    writeCorrTable("1.1 1.3\n1.2 1.5\n");
    QSettings().setValue(QStringLiteral("density"), 1.2f);
    Probe probe;
    QVERIFY(connectProbe(probe));
    probe.markLog();
    QVERIFY(startAssay(probe));
    // These are the requests of one start, from the stabilisation query through the method read by
    // name to the start. 8309 appears twice.
    QCOMPARE(probe.commands(), QList<int>({8203, 8309, 8201, 8345, 8346, 8309}));
    QCOMPARE(probe.part<QLabel>("label_method")->text(), QStringLiteral("Food"));
    QCOMPARE(probe.tableLine(1), QStringList({QStringLiteral("Cs-137"), QStringLiteral("-"), Kg}));
    QCOMPARE(probe.tableLine(3),
             QStringList({QStringLiteral("Dose"), QStringLiteral("-"), QStringLiteral("nSv")}));
    QVERIFY(!probe.button(QStringLiteral("Restart"))->isEnabled());
    // Before any sample frame, the dose layer is 300 channels long.
    QCOMPARE(probe.slot(TQ70DeviceUI::DoseSlot)->channels, 300);

    // A kind-1 frame carries only the dose. 12.9 later shows as 12 in the dose layer, so the
    // fraction is dropped, not rounded.
    SpectrumFrame doseFrame;
    doseFrame.kind = 1;
    doseFrame.dose = 12.9f;
    probe.send(spectrumFrame(doseFrame));
    probe.send(resultsFrame(assayResults(QStringLiteral("Food"),
                                         {{QStringLiteral("Cs-134"), Kg, 4.0f, 1.5f, 1},
                                          {QStringLiteral("Cs-137"), Kg, 10.0f, 2.0f},
                                          {QStringLiteral("K-40"), Kg, 350.0f, 40.0f, 0, 1}},
                                         0.5f, 85.0f)));
    SpectrumFrame first;
    first.actual = 1;
    first.total = 2;
    first.clockTime = 30;
    first.liveTime = 29;
    first.count = [](int c) { return uint32_t(c % 97); };
    probe.send(spectrumFrame(first));
    auto* progress = probe.part<QProgressBar>("meas_progress");
    // Frames reach the panel through the simulated link, so the progress text is polled until the
    // panel catches up.
    QTRY_COMPARE_WITH_TIMEOUT(progress->text(), QStringLiteral("1/2"), LinkTimeoutMs);
    // The counts follow c % 97: channel 96 holds 96 and channel 97 wraps to 0.
    QCOMPARE(probe.slot(TQ70DeviceUI::AssaySlot)->counts[96], 96);
    QCOMPARE(probe.slot(TQ70DeviceUI::AssaySlot)->counts[97], 0);
    QCOMPARE(probe.slot(TQ70DeviceUI::DoseSlot)->counts[0], 12);
    QCOMPARE(probe.slot(TQ70DeviceUI::DoseSlot)->channels, 2); // the layer spans the total samples
    // limitFlag 1 turns the row into "< value" with no uncertainty and no scaling.
    QCOMPARE(probe.tableLine(0), QStringList({QStringLiteral("Cs-134"), QStringLiteral("< 4.0"), Kg}));
    QCOMPARE(probe.tableLine(1),
             QStringList({QStringLiteral("Cs-137"), QStringLiteral("  15.0 +/- 2.0"), Kg}));
    // plainFlag 1 keeps the K-40 value at 350, without the 1.5 factor, and shows no decimals.
    QCOMPARE(probe.tableLine(2),
             QStringList({QStringLiteral("K-40"), QStringLiteral("   350 +/- 40.0"), Kg}));
    float cs137 = 0;
    float uncertainty = 0;
    QString unit;
    probe.ui->getCs137(&cs137, &uncertainty, &unit);
    // getCs137 returns the corrected figure: 10 × 1.5 = 15.
    QCOMPARE(cs137, 15.0f);

    // A short spectrum at the last sample does not finish the assay.
    SpectrumFrame shortLast;
    // Counts[1] below still holds 1 from the first frame (1 % 97), not 7. The 256-channel spectrum
    // therefore did not reach the assay layer, and the Stop button stays.
    shortLast.channels = 256;
    shortLast.actual = 2;
    shortLast.total = 2;
    shortLast.count = [](int) { return 7u; };
    probe.send(spectrumFrame(shortLast));
    QTRY_COMPARE_WITH_TIMEOUT(progress->text(), QStringLiteral("2/2"), LinkTimeoutMs);
    QCOMPARE(probe.slot(TQ70DeviceUI::AssaySlot)->counts[1], 1);
    QVERIFY(probe.button(QStringLiteral("Stop assay")));

    // A negative dose is sent as the second dose value. The dose file below reads 0 and 12 in its
    // first two lines.
    doseFrame.dose = -0.7f;
    probe.send(spectrumFrame(doseFrame));
    probe.send(resultsFrame(assayResults(QStringLiteral("Food"),
                                         {{QStringLiteral("Cs-134"), Kg, 4.0f, 1.5f, 1},
                                          {QStringLiteral("Cs-137"), Kg, 20.0f, 3.0f},
                                          {QStringLiteral("K-40"), Kg, 350.0f, 40.0f, 0, 1}},
                                         1.5f, 85.0f)));
    // Copies the first frame, so channels stays 1024 and total stays 2. actual 2 of 2 marks the
    // last sample.
    SpectrumFrame last = first;
    last.actual = 2;
    last.clockTime = 60;
    last.liveTime = 59;
    last.count = [](int c) { return uint32_t(3 * c % 1000); };
    // The mark is set before the last frame, so the commands below are those of the save alone.
    probe.markLog();
    // sent and saved bound the time the record label can name.
    const qint64 sent = QDateTime::currentSecsSinceEpoch();
    probe.send(spectrumFrame(last));
    QTRY_VERIFY_WITH_TIMEOUT(probe.idle(), LinkTimeoutMs);
    const qint64 saved = QDateTime::currentSecsSinceEpoch();

    // The stop comes first. Then come three rounds of 8410, 8411 and 8412: the record list before
    // the store (8313), the record list after it, and the record itself. The serial read 8007
    // comes last.
    QCOMPARE(probe.commands(),
             QList<int>({8310, 8410, 8411, 8412, 8313, 8410, 8411, 8412, 8410, 8411, 8412, 8007}));
    const auto prepares = probe.sim->log().entriesFor(8411);
    QCOMPARE(prepares[prepares.size() - 2].payload, prepareRequest({1, 0, 8, 10000, 0, 0}));
    QCOMPARE(prepares.back().payload, prepareRequest({11, 0, 4, 1, 0, 0}));

    // The files are sorted by name. The two spectrum files carry the serial and record 4, and the
    // results file carries only the serial.
    QCOMPARE(probe.dataFiles(), QStringList({QStringLiteral("1234_4_dose"), QStringLiteral("1234_4_spect"),
                                             QStringLiteral("1234_results")}));
    // The record number 4 leads the line. Cs-137 is 20 × 1.5 = 30.00 with its uncertainty of 3.00
    // unscaled. The Cs-134 limit and K-40 keep their numbers. The dose of 1.50 and the rate of
    // 85.00 come last.
    QCOMPARE(fileContent(probe.dataFile(QStringLiteral("1234_results"))),
             QByteArray("4     Cs-134 <4.00 Bq/kg     Cs-137 30.00 3.00 Bq/kg     K-40 350.00 40.00 Bq/kg"
                        "    1.50 nSv    85.00 nSv/hr\n"));
    // Live time 59, then clock time 60, then channels 0 to 1022 of 3c % 1000. For example, channel
    // 400 gives 1200 % 1000 = 200.
    QByteArray spectrum = "59\n60\n";
    for (int c = 0; c < 1023; ++c)
        spectrum += QByteArray::number(3 * c % 1000) + '\n';
    spectrum += "0\n0 0 3 0"; // the probe's last channel reads 0
    QCOMPARE(fileContent(probe.dataFile(QStringLiteral("1234_4_spect"))), spectrum);
    // Exactly 300 lines: 0, 12, then 298 zeros.
    QCOMPARE(fileContent(probe.dataFile(QStringLiteral("1234_4_dose"))),
             "0\n12\n" + QByteArray("0\n").repeated(298));
    const QList<QLabel*> labels = probe.ui->findChildren<QLabel*>();
    // Some label must name record 4 at a second within the save window.
    QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
        return labelNamesRecord(l->text(), QStringLiteral("4"), sent, saved);
    }));

    // The next start drops the Cs figures to 0.
    QVERIFY(startAssay(probe));
    // A new start zeroes the Cs-137 value, but the unit stays Bq/kg.
    probe.ui->getCs137(&cs137, &uncertainty, &unit);
    QCOMPARE(cs137, 0.0f);
    QCOMPARE(unit, Kg);
}

void AssayTest::notStabilisedSendsNoStart()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    // Only 8203 goes out below: the panel stops after that query and sends no start.
    probe.sim->setStabilised(false);
    probe.markLog();
    MessageLog boxes;
    QVERIFY(!startAssay(probe));
    QCOMPARE(boxes.messages, QStringList{QStringLiteral("System: Unit is not stabilized!!")});
    QCOMPARE(probe.commands(), QList<int>({8203}));
}

void AssayTest::rejectedStartLeavesPanelIdle()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    // The probe rejects the start. The panel shows the database error, sends nothing further, and
    // leaves Restart enabled.
    probe.sim->setRule(8309, CommandRule::reject());
    probe.markLog();
    MessageLog boxes;
    QVERIFY(!startAssay(probe));
    QCOMPARE(boxes.messages, QStringList{QStringLiteral("Database error: Unit did not start the assay!")});
    QCOMPARE(probe.commands(), QList<int>({8203, 8309}));
    QVERIFY(probe.button(QStringLiteral("Restart"))->isEnabled());
}

void AssayTest::missingCorrTableWarnsAndKeepsFactorOne()
{
    // Without corr.txt the factor stays 1, so even with density 1.2 the Cs-137 value of 10.0 is
    // shown as 10.0.
    removeCorrTable();
    QSettings().setValue(QStringLiteral("density"), 1.2f);
    Probe probe;
    QVERIFY(connectProbe(probe));
    MessageLog boxes;
    QVERIFY(startAssay(probe));
    QCOMPARE(boxes.messages, QStringList{QStringLiteral("System: Error while loading corr. table!")});
    probe.send(
        resultsFrame(assayResults(QStringLiteral("Food"), {{QStringLiteral("Cs-137"), Kg, 10.0f, 2.0f}})));
    QTRY_COMPARE_WITH_TIMEOUT(probe.tableLine(0).value(1), QStringLiteral("  10.0 +/- 2.0"), LinkTimeoutMs);
}

// Stop and calculation go out whether or not an assay runs; nothing is stored.
void AssayTest::manualStopStoresNothing()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    probe.markLog();
    // Called with no assay running, the stop still sends 8310 and 8455.
    probe.ui->assayStop();
    QCOMPARE(probe.commands(), QList<int>({8310, 8455}));
    QVERIFY(probe.idle());

    QVERIFY(startAssay(probe));
    // The dose-rate layer spans the total sample count, as far as the graph reaches.
    SpectrumFrame longAssay;
    longAssay.actual = 1;
    // A total of 100000 exceeds the graph, so the dose layer is clamped to GRAPH_MAX_CHANNELS.
    longAssay.total = 100000;
    probe.send(spectrumFrame(longAssay));
    QTRY_COMPARE_WITH_TIMEOUT(probe.part<QProgressBar>("meas_progress")->text(), QStringLiteral("1/100000"),
                              LinkTimeoutMs);
    QCOMPARE(probe.slot(TQ70DeviceUI::DoseSlot)->channels, int(GRAPH_MAX_CHANNELS));
    probe.markLog();
    probe.button(QStringLiteral("Stop assay"))->click();
    QCOMPARE(probe.commands(), QList<int>({8310, 8455}));
    QVERIFY(probe.idle());
    QVERIFY(probe.button(QStringLiteral("Restart"))->isEnabled());
    // The probe's results after the calculation still reach the table.
    QTRY_COMPARE_WITH_TIMEOUT(probe.tableLine(0).value(1), QStringLiteral("< 4.0"), LinkTimeoutMs);
    // A manual stop leaves the data folder empty.
    QVERIFY(probe.dataFiles().isEmpty());
}

void AssayTest::serialWithPathCharactersStaysInDataFolder()
{
    Probe probe;
    // The serial contains "../". The files are named with "x" and stay in the data folder, and the
    // parent folder gets no results file.
    QVERIFY(connectProbe(probe, "C700../x"));
    QVERIFY(startAssay(probe));
    playShortAssay(probe);
    QTRY_VERIFY_WITH_TIMEOUT(probe.idle(), LinkTimeoutMs);
    QCOMPARE(probe.dataFiles(), QStringList({QStringLiteral("x_4_dose"), QStringLiteral("x_4_spect"),
                                             QStringLiteral("x_results")}));
    QDir parent(probe.data.path());
    QVERIFY(parent.cdUp());
    QVERIFY(parent.entryList(QDir::Files).filter(QStringLiteral("_results")).isEmpty());
}

void AssayTest::unwritableDataFolderNamesTheFiles()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    // A plain file is set as the data folder, so every write fails. The message lists all three
    // paths in the order results, spect, dose.
    const QString notAFolder = probe.dataFile(QStringLiteral("plain-file"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    probe.ui->setDataDir(notAFolder);
    MessageLog boxes;
    QVERIFY(startAssay(probe));
    playShortAssay(probe);
    QTRY_VERIFY_WITH_TIMEOUT(probe.idle(), LinkTimeoutMs);
    QCOMPARE(boxes.messages,
             QStringList{QStringLiteral("Save assay: Could not write %1/1234_results, %1/1234_4_spect, "
                                        "%1/1234_4_dose")
                             .arg(notAFolder)});
}

void AssayTest::failedStoreWritesNothing_data()
{
    QTest::addColumn<CommandRule>("store");
    QTest::newRow("store rejected") << CommandRule::reject();
    // Answered, but nothing stored: the record list does not grow.
    QTest::newRow("record list did not grow") << CommandRule::custom({});
}

void AssayTest::failedStoreWritesNothing()
{
    // Each row installs its rule on the store command 8313.
    QFETCH(CommandRule, store);
    Probe probe;
    QVERIFY(connectProbe(probe));
    probe.sim->setRule(8313, store);
    MessageLog boxes;
    QVERIFY(startAssay(probe));
    playShortAssay(probe);
    QTRY_VERIFY_WITH_TIMEOUT(probe.idle(), LinkTimeoutMs);
    QCOMPARE(boxes.messages, QStringList{QStringLiteral(
                                 "Database error: Unit did not store the assay! No result files written.")});
    // Either failure leaves the data folder empty and shows the single database message.
    QVERIFY(probe.dataFiles().isEmpty());
}

// No record list: the record text is "na" and the local date and time, without a slash. A full
// spectrum with both sample counts 0 finishes the assay too.
void AssayTest::noRecordNumberGivesStandIn()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    // With the record-list request 8411 rejected, no 8412 chunk follows it. Only one 8410/8411
    // round comes after the store.
    probe.sim->setRule(8411, CommandRule::reject());
    QVERIFY(startAssay(probe));
    probe.markLog();
    MessageLog boxes;
    // Passing 0 makes both sample counts 0, which still ends the assay.
    playShortAssay(probe, 0);
    QTRY_VERIFY_WITH_TIMEOUT(probe.idle(), LinkTimeoutMs);
    QCOMPARE(probe.commands(), QList<int>({8310, 8410, 8411, 8313, 8410, 8411, 8007}));
    const QStringList files = probe.dataFiles();
    QCOMPARE(files.size(), 3);
    const QRegularExpression standIn(QStringLiteral("^1234_(na-\\d{8}-\\d{6})_dose$"));
    const QRegularExpressionMatch match = standIn.match(files.at(0));
    QVERIFY2(match.hasMatch(), qPrintable(files.join(QLatin1Char(' '))));
    const QString record = match.captured(1);
    QCOMPARE(files.at(1), QStringLiteral("1234_%1_spect").arg(record));
    QVERIFY(fileContent(probe.dataFile(QStringLiteral("1234_results")))
                .startsWith(record.toUtf8() + "     Cs-137 "));
    QCOMPARE(
        boxes.messages,
        QStringList{QStringLiteral("Save assay: Unit did not report the number of the stored record; it is "
                                   "named %1 here.")
                        .arg(record)});
}

// The link goes right after the store: the files carry the serial that the summary read from this probe.
void AssayTest::serialFromSummaryWhenReadFails()
{
    Probe probe;
    QVERIFY(connectProbe(probe, "C7005678"));
    // The serial read after the store fails, so the files take 5678 from the summary read at
    // connect, and no message is shown.
    probe.sim->setRule(8007, CommandRule::reject());
    QVERIFY(startAssay(probe));
    probe.markLog();
    MessageLog boxes;
    playShortAssay(probe);
    QTRY_VERIFY_WITH_TIMEOUT(probe.idle(), LinkTimeoutMs);
    QCOMPARE(probe.commands().last(), 8007);
    QCOMPARE(probe.dataFiles(), QStringList({QStringLiteral("5678_4_dose"), QStringLiteral("5678_4_spect"),
                                             QStringLiteral("5678_results")}));
    QVERIFY(boxes.messages.isEmpty());
}

// The probe lists its active method in Latin-1: the table shows the name decoded, and the method is read
// by the probe's bytes.
void AssayTest::latin1ActiveMethodFillsTheTable()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    const Bytes name{0x42, 0xE9, 0x74, 0x6F, 0x6E};
    // renameMethod reads the stored Food method with 8346 and writes it back with 8349 under the
    // new name bytes.
    probe.sim->editProbe([&](tq70sim::ProbeModel& model) { simmethods::renameMethod(model, "Food", name); });
    probe.markLog();
    QVERIFY(startAssay(probe));
    QCOMPARE(probe.commands(), QList<int>({8203, 8309, 8201, 8345, 8346, 8309}));
    // The method request carries the raw bytes, zero-padded to 16. The label shows them decoded as
    // Latin-1.
    QCOMPARE(probe.sim->log().entriesFor(8346).back().payload, simmethods::nameField(name));
    QCOMPARE(probe.part<QLabel>("label_method")->text(), QString::fromUtf8("Béton"));
    QCOMPARE(probe.tableLine(0), QStringList({QStringLiteral("Cs-134"), QStringLiteral("-"), Kg}));
    QCOMPARE(probe.tableLine(2), QStringList({QStringLiteral("K-40"), QStringLiteral("-"), Kg}));
}

void AssayTest::busyRecordListAskedAgain()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    // The busy reply is word 1 followed by 0xFFFFFFFF. With uses set to 2 on both rules, 8411 is
    // sent 5 times below: the two busy answers plus the three usual requests.
    Bytes busy = prepareRequest({1, 0xFFFFFFFF});
    CommandRule busyList = CommandRule::custom(busy);
    busyList.uses = 2;
    CommandRule emptyChunk = CommandRule::custom(Bytes(8, 0));
    emptyChunk.uses = 2;
    probe.sim->setRule(8411, busyList);
    probe.sim->setRule(8412, emptyChunk);
    QVERIFY(startAssay(probe));
    probe.markLog();
    playShortAssay(probe);
    QTRY_VERIFY_WITH_TIMEOUT(probe.idle(), LinkTimeoutMs);
    QCOMPARE(probe.sim->log().count(8411),
             std::size_t(5)); // twice busy, the list before and after, the record
    QVERIFY(probe.dataFiles().contains(QStringLiteral("1234_4_spect")));
}

// The tab is closed while the panel lets window events through after storing: it goes once the save has
// ended, and the stored record's files are written.
void AssayTest::tabClosedWhileSaving()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    // The tracking pointer goes null when the tab is deleted. Probe's own QPointer to the tab
    // becomes null too, so the later delete does nothing.
    QPointer<DevicePanel> doomed = probe.tab;
    bool startEnabled = true;
    bool stayedForTheSave = false;
    // Runs after the store is answered and queues its check onto the event loop, so it runs while
    // the panel passes events during the save. Deferred deletes are flushed at once, so a tab that
    // stays proves that closeWhenIdle waited.
    probe.sim->setRule(8313, CommandRule::replyThen([&] {
                           QMetaObject::invokeMethod(
                               qApp,
                               [&] {
                                   startEnabled = probe.button(QStringLiteral("Start assay"))->isEnabled();
                                   doomed->closeWhenIdle();
                                   QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                                   stayedForTheSave = !doomed.isNull();
                               },
                               Qt::QueuedConnection);
                       }));
    QVERIFY(startAssay(probe));
    probe.markLog();
    playShortAssay(probe);
    // The tab must go once the save ends.
    QTRY_VERIFY_WITH_TIMEOUT(!doomed, LinkTimeoutMs);
    QVERIFY(!startEnabled);
    QVERIFY(stayedForTheSave);
    // The full save still happens, with the same sequence as an undisturbed assay.
    QCOMPARE(probe.commands(),
             QList<int>({8310, 8410, 8411, 8412, 8313, 8410, 8411, 8412, 8410, 8411, 8412, 8007}));
    QCOMPARE(probe.dataFiles().size(), 3);
}

// The main window's start command reaches the panel while it lets window events through: the new
// assay starts, and the files still hold the finished one.
void AssayTest::startWhileSavingKeepsFinishedAssay()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    // The start is queued from the store's reply, so it reaches the panel in the middle of the
    // save.
    probe.sim->setRule(8313, CommandRule::replyThen([&probe] {
                           QMetaObject::invokeMethod(
                               qApp, [&probe] { probe.ui->assayStart(); }, Qt::QueuedConnection);
                       }));
    QVERIFY(startAssay(probe));
    SpectrumFrame doseFrame;
    doseFrame.kind = 1;
    doseFrame.dose = 33.0f;
    probe.send(spectrumFrame(doseFrame));
    playShortAssay(probe);
    // Waits for both the new assay to be running and the three files of the old one to exist.
    QTRY_VERIFY_WITH_TIMEOUT(probe.button(QStringLiteral("Stop assay")) && probe.dataFiles().size() == 3,
                             LinkTimeoutMs);
    // The file holds the finished assay. The neutral corr.txt keeps Cs-137 at 10.00, and the dose
    // of 1.50 comes from playShortAssay.
    QCOMPARE(fileContent(probe.dataFile(QStringLiteral("1234_results"))),
             QByteArray("4     Cs-137 10.00 2.00 Bq/kg    1.50 nSv    85.00 nSv/hr\n"));
    // The dose of 33 comes from the finished assay's kind-1 frame.
    QVERIFY(fileContent(probe.dataFile(QStringLiteral("1234_4_dose"))).startsWith("33\n0\n"));
    // The table already shows the new assay, with no values yet.
    QCOMPARE(probe.tableLine(0), QStringList({QStringLiteral("Cs-134"), QStringLiteral("-"), Kg}));
}

// Regions of the component rows in channels of 3 keV; empty and reversed regions and those of the
// background row are left out.
void AssayTest::methodRegionsAsChannels()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    M30_calibration_methods method;
    method.setKeyName("Food");
    for (int row = 0; row < M30_calibration_methods::RowCount; ++row)
        method.setMethodName(row, QStringLiteral("Food"));
    // Row 0 is the background row, so its region is left out.
    method.setRoiLow(0, 0, 30.0f);
    method.setRoiHigh(0, 0, 60.0f);
    // 300/3 = 100 and 331.9/3 = 110.63, which is cut to 110.
    method.setRoiLow(1, 0, 300.0f);
    method.setRoiHigh(1, 0, 331.9f);
    // A low of 50 and a high of 40 are reversed, so this region is left out.
    method.setRoiLow(1, 1, 50.0f);
    method.setRoiHigh(1, 1, 40.0f);
    // 1380/3 = 460 and 1540/3 = 513.33, which is cut to 513. Regions left at 0 to 0 are empty, so
    // only 2 remain.
    method.setRoiLow(6, 5, 1380.0f);
    method.setRoiHigh(6, 5, 1540.0f);
    const Bytes record(method.data(), method.data() + method.size());
    // Stores the method in the probe with 8349, as renameMethod does.
    probe.sim->editProbe([&record](tq70sim::ProbeModel& model) { model.handle(8349, record); });

    // The call goes through the meta-object and runs synchronously. It returns false if the method
    // is not invokable.
    QVERIFY(QMetaObject::invokeMethod(probe.ui, "loadMethod", Qt::DirectConnection));
    const graph_rois& rois = probe.ui->findChild<SpecPan*>()->graph()->rois();
    QCOMPARE(rois.count, 2);
    QCOMPARE(rois.rois[0].low, 100.0f);
    QCOMPARE(rois.rois[0].high, 110.0f);
    QCOMPARE(rois.rois[1].low, 460.0f);
    QCOMPARE(rois.rois[1].high, 513.0f);
}

void AssayTest::purgeAsksFirst()
{
    Probe probe;
    QVERIFY(connectProbe(probe));
    {
        // The scope removes the No hook before the Yes log installs its own.
        MessageLog no(QMessageBox::No);
        QVERIFY(QMetaObject::invokeMethod(probe.ui, "purgeRecords", Qt::DirectConnection));
        QCOMPARE(no.messages,
                 QStringList{QStringLiteral("Purge records: Do you really want to purge records?")});
    }
    // Answering No sends no purge.
    QCOMPARE(probe.sim->log().count(8312), std::size_t(0));
    MessageLog yes(QMessageBox::Yes);
    QVERIFY(QMetaObject::invokeMethod(probe.ui, "purgeRecords", Qt::DirectConnection));
    QCOMPARE(yes.messages, QStringList({QStringLiteral("Purge records: Do you really want to purge records?"),
                                        QStringLiteral("Data write protection: Unit restart is required!")}));
    // The Yes answer sends one purge request with this payload, and a second message asks for a
    // restart.
    QCOMPARE(probe.sim->log().entriesFor(8312).back().payload, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}));
}

// Creates the application object the panel widgets need and runs every slot above in order.
QTEST_MAIN(AssayTest)
#include "tst_assay.moc"
