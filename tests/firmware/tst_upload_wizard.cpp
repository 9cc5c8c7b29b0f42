// The upgrade wizard's file road and upload against the simulated probe: checks, erase, block writes,
// retries, the question, the flash and every way the upload ends.
#include "containerbytes.h"
#include "testwait.h"
#include "wizardtestsupport.h"

#include "Permissions.h"
#include "comm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

using namespace fwtest;
using tq70sim::CommandRule;
using tq70sim::ProbeModel;

namespace {

struct Write
{
    int block;
    QByteArray data;
};

// Collects every packet sent with command 8102, in send order, as a block number and its payload.
// The first two bytes form a little-endian 16-bit block number, and the rest is the data. For
// example, bytes 0x07 0x00 followed by 64 bytes give block 7 with 64 bytes of data.
QList<Write> writes(const SimProbeLink& probe)
{
    QList<Write> out;
    for (const auto& p : probe.sent(8102)) {
        // Shift binds tighter than bitwise or, so this is p[0] plus p[1] times 256; the payload
        // copy skips those two bytes.
        out.append({int(p[0] | p[1] << 8), QByteArray(reinterpret_cast<const char*>(p.data()) + 2, qsizetype(p.size()) - 2)});
    }
    return out;
}

// Copies a simulator byte buffer into a QByteArray so QCOMPARE can compare it with the container's
// bytes.
QByteArray bytesOf(const tq70sim::Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

} // namespace

class TestUploadWizard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Rebuilt in init() and destroyed in cleanup(), so each test function and each data row talks
    // to a fresh simulator with an empty command log.
    std::unique_ptr<SimProbeLink> m_probe;

    // Writes the container's encoded bytes into the temporary directory under the given name,
    // replacing any earlier file of that name, and returns the full path.
    QString container(const QString& name, const Container& c)
    {
        const QString path = m_dir.filePath(name);
        writeFile(path, c.bytes());
        return path;
    }

    // Decodes the container on page 1 and goes on to the upload; true once the wizard has closed.
    bool upload(UploadFirmwareWizard& wizard, ScriptedDialogs& dialogs, const QString& file)
    {
        enterPageOne(wizard, false);
        browse(wizard, dialogs, file);
        // If Browse refused the file, the forward button stays disabled; returning false makes the
        // caller's QVERIFY fail instead of waiting 30 s.
        if (!forward(wizard)->isEnabled())
            return false;
        // The spy is created before the click because the upload and its answered dialogs may run
        // inside click() and finish the wizard there.
        QSignalSpy finished(&wizard, &QDialog::finished);
        forward(wizard)->click();
        // wait() only notices a new emission, so the second check accepts a finished signal that
        // was already recorded before waiting began.
        return finished.wait(30000) || !finished.isEmpty();
    }

    // Reads the image the simulated probe holds after a flash through editProbe's callback. The
    // tests expect it to be empty when no flash was accepted.
    QByteArray installedImage() const
    {
        QByteArray image;
        m_probe->sim().editProbe([&](ProbeModel& p) { image = bytesOf(p.installedImage()); });
        return image;
    }

private slots:
    // The device layer is started once for the whole run and must report 0; cleanupTestCase shuts
    // it down after the last test.
    void initTestCase() { QCOMPARE(comm_init(), 0); }
    void cleanupTestCase() { comm_shut(); }

    void init()
    {
        m_probe = std::make_unique<SimProbeLink>();
        QVERIFY(m_probe->open(SimProbeLink::Protocols::SystemOnly));
        // A preferred block size of 0 keeps the default 64-byte blocks, as the "0 keeps 64" row of
        // eraseReplyChoosesTheBlockSize shows.
        m_probe->sim().setPreferredBlockSize(0);
    }
    void cleanup() { m_probe.reset(); }

    void uploadWritesBlocksThenFlashes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QList<int>>("lengths");
        // 1000 bytes in 64-byte blocks: 15 full blocks cover 960 bytes, which leaves a 40-byte
        // tail block.
        QList<int> fifteenAndTail(15, 64);
        fifteenAndTail << 40;
        QTest::newRow("1000 bytes, masked") << 1000 << true << fifteenAndTail;
        QTest::newRow("1000 bytes, plain") << 1000 << false << fifteenAndTail;
        // 1024 is exactly 16 × 64, so every block is full and no short block follows.
        QTest::newRow("1024 bytes, no tail") << 1024 << true << QList<int>(16, 64);
    }

    void uploadWritesBlocksThenFlashes()
    {
        QFETCH(int, size);
        QFETCH(bool, masked);
        QFETCH(QList<int>, lengths);
        Container c;
        c.plain = pattern(size);
        c.masked = masked;
        const QString file = container(QStringLiteral("fw.kfw"), c);

        ScriptedDialogs dialogs;
        logtest::LogCapture log;
        auto wizard = tq70Wizard(*m_probe);
        QList<QPair<int, int>> progress;
        auto* bar = part<QProgressBar>(*wizard, "progress_bar_upload");
        connect(bar, &QProgressBar::valueChanged, this, [&](int v) { progress.append({v, bar->maximum()}); });
        QVERIFY(upload(*wizard, dialogs, file));

        const auto all = m_probe->sim().log().entries();
        QCOMPARE(all.front().command, 8100); // before any write
        const QList<Write> written = writes(*m_probe);
        QCOMPARE(written.size(), lengths.size());
        QByteArray image;
        for (int i = 0; i < written.size(); ++i) {
            // Blocks must arrive numbered consecutively from 0 with no repeats, since no write
            // fails here.
            QCOMPARE(written[i].block, i);
            QCOMPARE(written[i].data.size(), lengths[i]);
            image += written[i].data;
        }
        // The payloads joined in order must equal the container's stored form. The image installed
        // after the flash (checked below) must equal the plain image.
        QCOMPARE(image, c.stored());

        const auto flash = m_probe->sent(8103);
        QCOMPARE(flash.size(), std::size_t(1));
        // Exactly one flash packet: a little-endian 32-bit 1 or 0 for masked or plain, followed by
        // the 32-bit wordXor of the plain image.
        QCOMPARE(bytesOf(flash[0]), le32(masked ? 1 : 0) + le32(wordXor(c.plain)));
        QCOMPARE(installedImage(), c.plain);

        // Progress rises over 0 .. blocks + 1 while writing (redrawn at most every 40 ms), then the flash.
        const int range = size / 64 + 1;
        // For 1000 bytes, range is 1000/64 + 1 = 16; for 1024 it is 17. end is the first time the
        // bar shows full.
        const qsizetype end = progress.indexOf({range, range});
        QVERIFY(end >= 0);
        for (qsizetype i = 0; i < end; ++i) {
            QCOMPARE(progress[i].second, range);
            QVERIFY(progress[i].first >= 0 && progress[i].first < range);
            // Values must rise strictly but may skip steps, because redraws are throttled.
            QVERIFY(i == 0 || progress[i].first > progress[i - 1].first);
        }
        // After the full bar, exactly two changes follow: a reset to 0 on the old range, then 1 of
        // 1 for the flash.
        QCOMPARE(progress.mid(end + 1), (QList<QPair<int, int>>{{0, range}, {1, 1}}));
        // The default answer Yes to the question lets the flash go ahead; success is then reported
        // as information.
        QCOMPARE(dialogs.messages,
                 (QStringList{"question|Firmware uploaded.|Do you really want to install the new firmware?",
                              "information|Firmware install|Firmware install: SUCCESS"}));
        QCOMPARE(part<QLabel>(*wizard, "upload_label")->text(), QStringLiteral("Firmware install: SUCCESS"));
        // On success only Finish remains usable, and the dialog ends accepted.
        QVERIFY(wizard->button(QWizard::FinishButton)->isEnabled());
        QVERIFY(!wizard->button(QWizard::CancelButton)->isEnabled());
        QCOMPARE(wizard->result(), int(QDialog::Accepted));
        QCOMPARE(logLines(log),
                 (QStringList{"DEVICES|Erasing external flash.\n", "DEVICES|Writing firmware to device.\n",
                              "DEVICES|Starting memory flashing process ...\n", "DEVICES|Firmware install: SUCCESS\n"}));
    }

    void eraseReplyChoosesTheBlockSize_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("blockSize");
        // The word the probe returns in its erase reply; in these rows any value of 64 or below
        // leaves the block size at 64.
        QTest::newRow("0 keeps 64") << 0 << 64;
        QTest::newRow("32 keeps 64") << 32 << 64;
        QTest::newRow("64 keeps 64") << 64 << 64;
        QTest::newRow("512") << 512 << 512;
        // Anything above 48000 is clamped. For 60000, the 50000-byte image becomes one 48000-byte
        // block plus a 2000-byte tail.
        QTest::newRow("60000 capped at 48000") << 60000 << 48000;
    }

    void eraseReplyChoosesTheBlockSize()
    {
        QFETCH(int, word);
        QFETCH(int, blockSize);
        // 50000 is not a multiple of 64, 512 or 48000, so every row has a non-empty tail and the
        // count is size / blockSize + 1. With 64-byte blocks that is 781 full blocks plus a
        // 16-byte tail.
        constexpr int size = 50000;
        m_probe->sim().setPreferredBlockSize(uint16_t(word));
        Container c;
        c.plain = pattern(size, 3);
        ScriptedDialogs dialogs;
        auto wizard = tq70Wizard(*m_probe);
        QVERIFY(upload(*wizard, dialogs, container(QStringLiteral("big.kfw"), c)));
        const QList<Write> written = writes(*m_probe);
        QCOMPARE(written.size(), size / blockSize + 1);
        QCOMPARE(written.first().data.size(), blockSize);
        QCOMPARE(written.last().data.size(), size % blockSize);
        QCOMPARE(installedImage(), c.plain);
    }

    void failingBlockEndsTheUpload()
    {
        // Going by this test and fourFailuresAreRetried, block 7's writes fail five times here,
        // which is more than the wizard will retry.
        m_probe->sim().editProbe([](ProbeModel& p) { p.failFlashWrites(7, 5); });
        Container c;
        c.plain = pattern(1000);
        ScriptedDialogs dialogs;
        logtest::LogCapture log;
        auto wizard = tq70Wizard(*m_probe);
        QVERIFY(upload(*wizard, dialogs, container(QStringLiteral("fw.kfw"), c)));
        QList<int> blocks;
        for (const Write& w : writes(*m_probe))
            blocks << w.block;
        // Block 7 is sent five times in all, one try plus four retries, before the upload gives up
        // without flashing.
        QCOMPARE(blocks, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 7}));
        QVERIFY(m_probe->sent(8103).empty());
        QCOMPARE(dialogs.messages, QStringList{"critical|Firmware upload error|Error while writing firmware to device!"});
        QVERIFY(logLines(log).contains("DEVICES|Firmware upload: FAILURE\n"));
        QCOMPARE(part<QLabel>(*wizard, "upload_label")->text(), QStringLiteral("Error while writing firmware to device!"));
    }

    void fourFailuresAreRetried()
    {
        // Block 3 fails four times; the fifth attempt succeeds, so 16 blocks need 20 writes and
        // the image still installs.
        m_probe->sim().editProbe([](ProbeModel& p) { p.failFlashWrites(3, 4); });
        Container c;
        c.plain = pattern(1000);
        ScriptedDialogs dialogs;
        auto wizard = tq70Wizard(*m_probe);
        QVERIFY(upload(*wizard, dialogs, container(QStringLiteral("fw.kfw"), c)));
        QCOMPARE(writes(*m_probe).size(), 16 + 4);
        QCOMPARE(installedImage(), c.plain);
    }

    void endsWithoutFlashing_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("writes");
        QTest::addColumn<int>("flashes");
        const QString question = QStringLiteral("question|Firmware uploaded.|Do you really want to install the new firmware?");
        // Nothing is rejected and the question is answered No: all 16 blocks are written, but no
        // flash is sent.
        QTest::newRow("No to the question") << 0 << QStringList{question} << 16 << 0;
        // A rejected erase stops everything before the first block write.
        QTest::newRow("erase refused")
            << 8100 << QStringList{"critical|Firmware upload error|Error while erasing external flash!"} << 0 << 0;
        // A rejected flash is still sent once after Yes, and the failure is reported as critical.
        QTest::newRow("flash refused") << 8103
                                       << QStringList{question, "critical|Firmware upload error|Firmware install: FAILURE"}
                                       << 16 << 1;
    }

    void endsWithoutFlashing()
    {
        QFETCH(int, failing);
        QFETCH(QStringList, messages);
        QFETCH(int, writes);
        QFETCH(int, flashes);
        if (failing)
            m_probe->sim().setRule(uint16_t(failing), CommandRule::reject());
        Container c;
        c.plain = pattern(1000);
        ScriptedDialogs dialogs;
        // Only the row with no rejected command answers No; the other rows must say Yes so the
        // flash row reaches command 8103.
        dialogs.answer = failing ? QMessageBox::Yes : QMessageBox::No;
        auto wizard = tq70Wizard(*m_probe);
        QVERIFY(upload(*wizard, dialogs, container(QStringLiteral("fw.kfw"), c)));
        QCOMPARE(dialogs.messages, messages);
        // The leading :: reaches the file-level writes() helper, because the local int writes
        // hides it.
        QCOMPARE(int(::writes(*m_probe).size()), writes);
        QCOMPARE(int(m_probe->sent(8103).size()), flashes);
        // In every row the probe ends without an installed image.
        QVERIFY(installedImage().isEmpty());
    }

    void imageNeedingMoreBlockNumbersIsRefusedBeforeErasing()
    {
        Container c;
        // 65536 full 64-byte blocks use block numbers 0 to 65535, so the 4-byte tail would need
        // number 65536, which the two-byte block field cannot hold.
        c.plain = pattern(65536 * 64 + 4);
        ScriptedDialogs dialogs;
        auto wizard = tq70Wizard(*m_probe);
        QVERIFY(upload(*wizard, dialogs, container(QStringLiteral("huge.kfw"), c)));
        QCOMPARE(dialogs.messages, QStringList{"critical|Firmware upload error|Firmware image is too large for the device!"});
        // The size is refused before the erase, so neither erase nor write reaches the probe.
        QVERIFY(m_probe->sent(8100).empty());
        QVERIFY(m_probe->sent(8102).empty());
    }

    // Hiding (Cancel), deleting and going back while blocks are written.
    void interruptedUpload_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("completes");
        QTest::newRow("cancel stops at the next block") << "cancel" << false;
        QTest::newRow("deleted") << "delete" << false;
        QTest::newRow("back and forward run nothing twice") << "back" << true;
    }

    void interruptedUpload()
    {
        QFETCH(QString, action);
        QFETCH(bool, completes);
        Container c;
        c.plain = pattern(1000);
        ScriptedDialogs dialogs;
        // Released from the unique_ptr so the "delete" row can destroy it; the QPointer then reads
        // null for the later checks.
        QPointer<UploadFirmwareWizard> wizard = tq70Wizard(*m_probe).release();
        // Fires in every pause between blocks; acts once three blocks are in.
        QTimer between;
        std::size_t writtenThen = 0;
        bool backEnabled = true;
        connect(&between, &QTimer::timeout, this, [&] {
            // Counts from the simulator's own log how many writes the probe has received so far.
            writtenThen = m_probe->sim().log().count(8102);
            if (writtenThen < 3)
                return;
            between.stop();
            // Records Back at the moment of the interruption; it must be disabled while blocks are
            // being written.
            backEnabled = wizard->button(QWizard::BackButton)->isEnabled();
            if (action == QLatin1String("cancel")) {
                // Hiding the wizard stops the upload: no block follows the ones already counted,
                // and no dialog is shown.
                wizard->reject();
            } else if (action == QLatin1String("delete")) {
                delete wizard;
            } else {
                // Back then Next during the upload must not restart it: one erase, 16 writes and
                // one flash in total.
                wizard->back();
                wizard->next();
            }
        });
        enterPageOne(*wizard, false);
        browse(*wizard, dialogs, container(QStringLiteral("fw.kfw"), c));
        // A zero interval fires each time control returns to the event loop, so the timer runs
        // between block writes during the upload that the click starts.
        between.start(0);
        forward(*wizard)->click();
        QVERIFY(waitUntil([&] { return !wizard || !wizard->isVisible(); }, 30000));
        QVERIFY(!backEnabled);
        QCOMPARE(m_probe->sent(8100).size(), std::size_t(1));
        QCOMPARE(m_probe->sent(8102).size(), completes ? std::size_t(16) : writtenThen);
        QCOMPARE(m_probe->sent(8103).size(), std::size_t(completes ? 1 : 0));
        // Cancel and delete end silently; the completed run shows the question and the success
        // message.
        QCOMPARE(dialogs.messages.size(), completes ? 2 : 0);
        // In the "delete" row the pointer is already null, and deleting null does nothing.
        delete wizard;
    }

    void eachContainerIsTakenAtItsOwnSize()
    {
        Container small;
        small.plain = pattern(1000);
        Container large;
        large.plain = pattern(2000, 5);
        // Identical to small except for device code 7, which this wizard refuses as unsuitable.
        Container other = small;
        other.deviceCode = 7;
        ScriptedDialogs dialogs;
        logtest::LogCapture log;
        auto wizard = tq70Wizard(*m_probe);
        enterPageOne(*wizard, false);
        // The file request the wizard makes: caption, default path under the current directory,
        // and the container filter.
        const QStringList offered{"Choose firmware to upload|" + QDir::currentPath() + "/tq70.kfw|Kalvenor firmware (*.kfw)"};

        // A file that does not exist is refused with the same message as a malformed one.
        browse(*wizard, dialogs, m_dir.filePath(QStringLiteral("missing.kfw")));
        // 71 bytes is one byte short of the 72 bytes an empty container takes, so it cannot even
        // hold the header.
        browse(*wizard, dialogs, writeRawFile(QStringLiteral("short.kfw"), QByteArray(71, 'x')));
        QCOMPARE(dialogs.messages, QStringList(2, "critical|Wrong firmware|Wrong firmware file!"));
        QCOMPARE(dialogs.fileRequests, QStringList(2, offered.first()));
        QVERIFY(!forward(*wizard)->isEnabled());

        browse(*wizard, dialogs, container(QStringLiteral("small.kfw"), small));
        QVERIFY(forward(*wizard)->isEnabled());
        // A refused file after an accepted one disables the way forward again.
        browse(*wizard, dialogs, container(QStringLiteral("other.kfw"), other));
        QVERIFY(!forward(*wizard)->isEnabled());
        QCOMPARE(dialogs.messages.last(), QStringLiteral("critical|Firmware upload error|Firmware is not suitable for this kind of device!"));
        QVERIFY(logLines(log).contains("DEVICES|Firmware is not suitable for this kind of device!\n"));

        // A larger container after a smaller one, then the file changed on disk: the decoded bytes go out.
        const QString largeFile = container(QStringLiteral("large.kfw"), large);
        browse(*wizard, dialogs, largeFile);
        QVERIFY(forward(*wizard)->isEnabled());
        // The file on disk is replaced after it was chosen; the installed image below still equals
        // large.plain.
        writeFile(largeFile, small.bytes());
        QSignalSpy finished(wizard.get(), &QDialog::finished);
        forward(*wizard)->click();
        QVERIFY(finished.wait(30000));
        QCOMPARE(installedImage(), large.plain);
    }

    // A container with an image size of 0: refused when chosen, so the probe is never erased.
    void emptyContainerIsRefusedWhenChosen_data()
    {
        QTest::addColumn<uint>("imageSize");
        // 0xffffffff is the value tq70Wizard passes; per the row name, it means the image size is
        // taken from the file.
        QTest::newRow("size taken from the file") << 0xffffffffu;
        QTest::newRow("size fixed by the caller") << 1000u;
    }

    void emptyContainerIsRefusedWhenChosen()
    {
        QFETCH(uint, imageSize);
        const Container empty;
        // An empty container is the 72-byte header alone, the same offset at which the payload
        // starts in the raw-image test.
        QCOMPARE(empty.bytes().size(), 72);
        ScriptedDialogs dialogs;
        UploadFirmwareWizard wizard(nullptr, m_probe->system(), QStringLiteral("tq70.kfw"), 12u, imageSize,
                                    QStringLiteral("TQ-70"), 1, 64);
        enterPageOne(wizard, false);
        browse(wizard, dialogs, container(QStringLiteral("empty.kfw"), empty));
        QCOMPARE(dialogs.messages, QStringList{"critical|Wrong firmware|Wrong firmware file!"});
        QVERIFY(!forward(wizard)->isEnabled());
        // A refused file leaves the details list hidden.
        QVERIFY(part<QWidget>(wizard, "details_tree")->isHidden());

        // Even pushed on to the upload page, nothing reaches the probe.
        QSignalSpy finished(&wizard, &QDialog::finished);
        // next() skips the disabled button and pushes the wizard onto the upload page anyway. The
        // erase error is reported, but no erase or write is sent.
        wizard.next();
        QVERIFY(finished.wait(30000) || !finished.isEmpty());
        QCOMPARE(dialogs.messages.last(),
                 QStringLiteral("critical|Firmware upload error|Error while erasing external flash!"));
        QVERIFY(m_probe->sent(8100).empty());
        QVERIFY(m_probe->sent(8102).empty());
    }

    void detailsOfTheContainer()
    {
        Container c;
        c.plain = pattern(100);
        c.masked = true;
        ScriptedDialogs dialogs;
        auto wizard = tq70Wizard(*m_probe);
        enterPageOne(*wizard, false);
        QVERIFY(part<QWidget>(*wizard, "details_tree")->isHidden());
        QCOMPARE(part<QLabel>(*wizard, "label_title")->text(), QStringLiteral("Select firmware file for device upgrade"));
        browse(*wizard, dialogs, container(QStringLiteral("fw.kfw"), c));
        QVERIFY(!part<QWidget>(*wizard, "details_tree")->isHidden());
        // Encrypted shows Yes because the container is masked; the other rows come from
        // Container's defaults.
        QCOMPARE(detailRows(*wizard), (QStringList{"Description:|TQ-70", "Version:|1.5", "Create date:|1.12 2014",
                                                   "Create time:| 9: 5: 3", "Encrypted:|Yes"}));

        // Back to page 0 and forward again: a cleared list and no way on.
        wizard->back();
        // Re-entering page 1 from page 0 drops the file chosen earlier.
        forward(*wizard)->click();
        QCOMPARE(detailRows(*wizard), QStringList());
        QVERIFY(!forward(*wizard)->isEnabled());
    }

    void overseerMakesContainersFromRawImages_data()
    {
        QTest::addColumn<QString>("rawName");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("fw.bin made into a container") << "fw.bin" << true << QStringList();
        // Cancelling the create dialog leaves the raw file itself, which fails as a container.
        QTest::newRow("cancelled: the raw file itself") << "fw.bin" << false
                                                        << QStringList{"critical|Wrong firmware|Wrong firmware file!"};
        // Only names ending in lower-case .bin get the dialog scheduled here, and the upper-case
        // file is refused as a wrong container.
        QTest::newRow("FW.BIN is no raw image") << "FW.BIN" << true
                                                << QStringList{"critical|Wrong firmware|Wrong firmware file!"};
    }

    void overseerMakesContainersFromRawImages()
    {
        QFETCH(QString, rawName);
        QFETCH(bool, accept);
        QFETCH(QStringList, messages);
        const QByteArray raw = pattern(3000, 9);
        const QString rawFile = writeRawFile(rawName, raw);
        const QString made = m_dir.filePath(QStringLiteral("made.kfw"));
        // Removing the output first keeps a file left over from an earlier row from passing the
        // checks.
        QFile::remove(made);

        QWidget panel;
        // Overseer permission, read from the parent panel's "perm" property, adds the raw-binary
        // road; without it the plain tq70Wizard offers only containers.
        panel.setProperty("perm", QVariant::fromValue(Permissions(Permissions::Overseer)));
        ScriptedDialogs dialogs;
        logtest::LogCapture log;
        auto wizard = tq70Wizard(*m_probe, &panel);
        QString proposed;
        // The dialog runs modally inside Browse; its event loop fires the timer.
        if (rawName.endsWith(QLatin1String(".bin")))
            QTimer::singleShot(0, this, [&] { fillCreateDialog(accept, made, proposed); });
        enterPageOne(*wizard, false);
        browse(*wizard, dialogs, rawFile);
        // With Overseer permission the filter gains the raw binary entry after the container one.
        QVERIFY(dialogs.fileRequests.first().endsWith(
            QLatin1String("Kalvenor firmware (*.kfw);;Kalvenor raw binary firmware (*.*)")));
        QCOMPARE(dialogs.messages, messages);
        if (!messages.isEmpty())
            return;
        // The proposed output name is the raw file's name with .kfw, in the same directory: fw.bin
        // becomes fw.kfw.
        QCOMPARE(proposed, m_dir.filePath(QStringLiteral("fw.kfw")));
        // Matches the log text exactly as the wizard writes it, spelling included.
        QVERIFY(logLines(log).contains("DEVICES|Firmware succesfully created."));
        QCOMPARE(wizard->containerFile(), made);
        // Version 1.5 comes from the spin boxes set in fillCreateDialog.
        QCOMPARE(detailRows(*wizard).mid(1, 1), QStringList{"Version:|1.5"});
        QCOMPARE(detailRows(*wizard).last(), QStringLiteral("Encrypted:|Yes"));
        const QByteArray bytes = readFile(made);
        // A 72-byte header plus the 3000 raw bytes makes 3072; the payload after the header is the
        // masked raw image.
        QCOMPARE(bytes.size(), 72 + raw.size());
        QCOMPARE(bytes.mid(72), masked(raw));
    }

private:
    // A parameter editor of the dialog by its title (its object name ends with the title).
    template <typename T>
    static T* editor(QDialog& dialog, const char* title)
    {
        // Returns the first child whose object name ends with the title, or nullptr if there is
        // none.
        for (T* each : dialog.findChildren<T*>())
            if (each->objectName().endsWith(QLatin1String(title)))
                return each;
        return nullptr;
    }

    // Writes the bytes unchanged, without any container header, and returns the path.
    QString writeRawFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // Answers the "Create KFW from binary" dialog.
    void fillCreateDialog(bool accept, const QString& output, QString& proposed)
    {
        // The create dialog is modal inside Browse, so it is the active modal widget when the
        // zero-delay timer fires. A failing QVERIFY here returns only from this helper.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* name = editor<QLineEdit>(*dialog, "KFW file name");
        QVERIFY(name);
        proposed = name->text();
        name->setText(output);
        // Encryption is expected to be on by default, which is why the made container reports
        // Encrypted: Yes.
        QVERIFY(editor<QCheckBox>(*dialog, "Encrypt file")->isChecked());
        editor<QSpinBox>(*dialog, "Major version:")->setValue(1);
        editor<QSpinBox>(*dialog, "Minor version:")->setValue(5);
        // Accepting or rejecting ends the dialog's modal loop and returns control to Browse.
        accept ? dialog->accept() : dialog->reject();
    }
};

// Creates the application object that the wizard widgets need and runs every private slot as a
// test.
QTEST_MAIN(TestUploadWizard)
#include "tst_upload_wizard.moc"
