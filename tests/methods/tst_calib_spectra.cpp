// Calibration spectra against the simulated probe: the upload record, the download file, the round trip
// of both, the unit background's indices, Show, and the refusals.

#include "editpagefixture.h"
#include "graphspectrum.h"
#include "specgraphwidget.h"
#include "specwidget.h"

#include "comm.h"

#include <QFile>
#include <QTest>

using tq70sim::Bytes;
using tq70sim::CommandRule;
using methodtest::readFile;
using methodtest::writeFile;

namespace {

// Live time, clock time and the counts (channel c holds c * 7 + 1) of a spectrum file.
QByteArray spectrumText(int countLines)
{
    // Every line, the last one included, ends in a newline. For countLines 3 the text is the two
    // times followed by 1, 8 and 15, so splitting at newlines gives countLines + 3 pieces.
    QByteArray text = "5000000000\n6000000000\n";
    for (int c = 0; c < countLines; ++c)
        text += QByteArray::number(c * 7 + 1) + '\n';
    return text;
}

// The upload record of spectrumText(channels), transcribed from its layout.
Bytes uploadRecord(uint16_t index, const std::string& name, uint32_t type, int channels)
{
    // 4270 bytes is the 174-byte header plus 1024 four-byte counts (174 + 4096). A 256-channel
    // record leaves its tail zero. The file's first time goes to offset 164 and its second to 156,
    // the reverse of the file's order.
    Bytes b(4270, 0);
    tq70sim::putU16(b, 0, index);
    tq70sim::putText(b, 2, 16, name);
    tq70sim::putU32(b, 18, type);
    tq70sim::putU32(b, 50, uint32_t(channels));
    tq70sim::putU64(b, 156, 6000000000ull);
    tq70sim::putU64(b, 164, 5000000000ull);
    for (int c = 0; c < channels; ++c)
        tq70sim::putU32(b, 174 + 4 * std::size_t(c), uint32_t(c * 7 + 1));
    return b;
}

Bytes downloadRequest(uint16_t index, uint16_t methodIndex, uint16_t type)
{
    // Spectrum index at 0, method index at 18 and type at 20; bytes 2 to 17 stay zero.
    Bytes b(22, 0);
    tq70sim::putU16(b, 0, index);
    tq70sim::putU16(b, 18, methodIndex);
    tq70sim::putU16(b, 20, type);
    return b;
}

} // namespace

class TestCalibSpectra : public EditPageFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(methodtest::startApplication()); }
    // Shuts down the transport library that startApplication started, once after all tests.
    void cleanupTestCase() { comm_shut(); }

    // The edit page of the probe's method 1, "Food", which holds the 1024-channel spectrum of row 2.
    void init() { QVERIFY(openEditPage()); }
    void cleanup() { closeEditPage(); }

    void uploadSendsEveryChannel_data()
    {
        // Each row gives the upload button, the index and name the record must carry (65000 and an
        // empty name for the unit background), the type (0 for 1024 channels, 1 for 256), and the
        // buttons an upload must enable.
        QTest::addColumn<QString>("upload");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("row 1") << "btn_upload1" << 1 << 0 << "Food" << QStringList{"btn_show1", "btn_download1"};
        QTest::newRow("row 3") << "btn_upoad3" << 3 << 0 << "Food" << QStringList{"btn_show3", "btn_download3"};
        QTest::newRow("background, 256") << "btn_upload256_0" << 0 << 1 << "Food"
                                         << QStringList{"btn_show256_0", "btn_download256_0"};
        QTest::newRow("unit background") << "btn_upload_u_bg" << 65000 << 0 << ""
                                         << QStringList{"btn_show_u_bg", "btn_download_u_bg"};
        QTest::newRow("unit background, 256") << "btn_upload_u_bg_256" << 65000 << 1 << ""
                                              << QStringList{"btn_show_u_bg_256", "btn_download_u_bg256"};
    }

    void uploadSendsEveryChannel()
    {
        QFETCH(QString, upload);
        QFETCH(int, index);
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QStringList, enabled);

        const int channels = type == 0 ? 1024 : 256;
        // These buttons must start disabled, so the later check shows that the upload itself
        // turned them on.
        for (const QString& other : enabled)
            QVERIFY(!button(other)->isEnabled());
        clickWithFile(upload, writeFile(path("upload.spc"), spectrumText(channels)));
        QCOMPARE(m_dialogs->messages.size(), 0);
        QCOMPARE(m_dialogs->fileRequests[0].caption, QStringLiteral("Upload calib spectrum file"));
        QCOMPARE(m_dialogs->fileRequests[0].filter, QStringLiteral("spectrum files (*.spc)"));
        // Exactly one upload command reaches the probe, and its payload must equal the transcribed
        // record byte for byte, zero tail included.
        QCOMPARE(m_probe->sent(8352).size(), std::size_t(1));
        QCOMPARE(m_probe->sent(8352)[0], uploadRecord(uint16_t(index), name.toStdString(), uint32_t(type), channels));
        for (const QString& other : enabled)
            QVERIFY(button(other)->isEnabled());
        // The row-1 Show of the other channel count stays off, so the upload enabled no buttons
        // beyond its own listed ones.
        QVERIFY(!button(type == 0 ? "btn_show256_1" : "btn_show1")->isEnabled());
    }

    // A downloaded file has N + 2 lines and uploads back to the same spectrum.
    void downloadThenUpload()
    {
        clickWithFile("btn_download2", path("row2.spc"));
        QCOMPARE(m_dialogs->messages.size(), 0);
        QCOMPARE(m_dialogs->fileRequests[0].caption, QStringLiteral("Save a spectrum file"));
        QCOMPARE(m_dialogs->fileRequests[0].filter, QStringLiteral("Spectrum files (*.spc)"));
        // Row 2 of method 1 with type 0, the 1024-channel spectrum.
        QCOMPARE(m_probe->sent(8353).back(), downloadRequest(2, 1, 0));
        const QByteArray downloaded = readFile(path("row2.spc"));
        const QList<QByteArray> lines = downloaded.split('\n');
        // 1024 count lines, the two time lines, and the empty piece after the final newline.
        QCOMPARE(lines.size(), 1024 + 3);
        QCOMPARE(lines[0], QByteArray("3540000"));
        QCOMPARE(lines[1], QByteArray("3600000"));

        clickWithFile("btn_upload2", path("row2.spc"));
        const Bytes sent = m_probe->sent(8352).back();
        QCOMPARE(tq70sim::getU32(sent, 50), 1024u);
        QCOMPARE(tq70sim::getU32(sent, 164), 3540000u);
        QCOMPARE(tq70sim::getU32(sent, 156), 3600000u);
        for (int c = 0; c < 1024; ++c)
            QCOMPARE(QByteArray::number(tq70sim::getU32(sent, 174 + 4 * std::size_t(c))), lines[c + 2]);

        clickWithFile("btn_download2", path("again.spc"));
        // A second download must match the first byte for byte, so the round trip loses nothing.
        QCOMPARE(readFile(path("again.spc")), downloaded);
        QCOMPARE(m_dialogs->messages.size(), 0);
    }

    // Download asks for the unit background with method index 0, Show with the current method index.
    void unitBackgroundIndices()
    {
        clickWithFile("btn_upload_u_bg_256", writeFile(path("unit.spc"), spectrumText(256)));
        clickWithFile("btn_download_u_bg256", path("unit-back.spc"));
        // Download asks for method index 0 while Show asks for method 1, yet the file read back
        // equals the uploaded text.
        QCOMPARE(m_probe->sent(8353).back(), downloadRequest(65000, 0, 1));
        QCOMPARE(readFile(path("unit-back.spc")), spectrumText(256));
        button("btn_show_u_bg_256")->click();
        QCOMPARE(m_probe->sent(8353).back(), downloadRequest(65000, 1, 1));
        QCOMPARE(m_dialogs->messages.size(), 0);
    }

    void showPutsTheSpectrumInTheWindow()
    {
        clickWithFile("btn_upload256_4", writeFile(path("row4.spc"), spectrumText(256)));
        SpecWidget* window = m_workbench->spectrumWindow();
        // The preview window exists before any Show, hidden.
        QVERIFY(!window->isVisible());
        button("btn_show256_4")->click();
        QCOMPARE(m_probe->sent(8353).back(), downloadRequest(4, 1, 1));
        QVERIFY(window->isVisible());
        // The preview is its own top-level window but stays a child of the workbench, so it is
        // deleted with it.
        QVERIFY(window->isWindow());
        QCOMPARE(window->parent(), m_workbench.get());
        const TGraphSpectrum* shown = window->graph()->spectrum(0);
        QCOMPARE(shown->channels, 256);
        for (int c = 0; c < 256; ++c)
            QCOMPARE(shown->counts[c], c * 7 + 1);

        // Its Cancel hides the preview only, not the workbench.
        window->findChild<QPushButton*>(QStringLiteral("btn_cancel"))->click();
        QVERIFY(!window->isVisible());
        QVERIFY(m_workbench->isVisible());
        // With reads refused, Show of row 2 reports the error and stays hidden. The graph still
        // holds the earlier 256-channel spectrum, so a failed read leaves the preview's contents
        // alone.
        m_probe->sim().setRule(8353, CommandRule::reject());
        button("btn_show2")->click();
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Database error|Could not read spectrum!"});
        QVERIFY(!window->isVisible());
        QCOMPARE(window->graph()->spectrum(0)->channels, 256);
    }

    void uploadRefusals()
    {
        // A file of 1023 counts and a file that does not exist are each refused with a warning;
        // the missing file's message has an empty text.
        clickWithFile("btn_upload1", writeFile(path("short.spc"), spectrumText(1023)));
        clickWithFile("btn_upload1", path("missing.spc"));
        QCOMPARE(m_dialogs->messageTexts(),
                 (QStringList{"File open error|File must have 1027 or 1028 lines!", "File open error|"}));
        QVERIFY(m_dialogs->messages[0].kind == Dialogs::MessageKind::Warning);
        // A click with no file queued stands for a cancelled dialog. None of the three clicks
        // sends anything to the probe.
        button("btn_upload1")->click(); // cancelled
        QVERIFY(m_probe->sent(8352).empty());

        m_dialogs->clear();
        // A refused upload reports the error and leaves Show of the row disabled.
        m_probe->sim().setRule(8352, CommandRule::reject());
        clickWithFile("btn_upload1", writeFile(path("whole.spc"), spectrumText(1024)));
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Database error|Could not upload spectrum!\n"});
        QVERIFY(!button("btn_show1")->isEnabled());
    }

    void downloadFailures()
    {
        button("btn_download2")->click(); // cancelled: nothing asked of the probe
        QVERIFY(m_probe->sent(8353).empty());

        // The directory does not exist, so the file cannot be written, and the save error is
        // reported.
        clickWithFile("btn_download2", m_dir.filePath(QStringLiteral("missing/row2.spc")));
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Save spectrum|Can't save spectrum to file."});

        m_dialogs->clear();
        // With reads refused the download fails before any file is created.
        m_probe->sim().setRule(8353, CommandRule::reject());
        clickWithFile("btn_download2", path("failed.spc"));
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Database error|Could not save spectrum!"});
        QVERIFY(!QFile::exists(path("failed.spc")));
    }
};

// QTEST_MAIN creates the application object and runs each private slot in turn. The moc include
// supplies the Q_OBJECT code for a class defined in this file.
QTEST_MAIN(TestCalibSpectra)
#include "tst_calib_spectra.moc"
