// The wizard's firmware server road: the folder table, the information file, the download and its failures,
// against the simulated probe and a real FTP server on loopback.
#include "containerbytes.h"
#include "ftptestserver.h"
#include "stallingftppeer.h"
#include "testwait.h"
#include "wizardtestsupport.h"

#include "comm.h"
#include "logcapture.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QSettings>
#include <QTcpServer>

using namespace fwtest;

namespace {

// Used as the FTP user name, the password and the default login setting.
const QString Word = QStringLiteral("fwdownload");

} // namespace

// Drives the upload wizard's server path against one shared FTP server, started once per run, and
// a fresh simulated probe per test.
class TestFirmwareServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<SimProbeLink> m_probe;
    Container m_offered;

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server->port()); }

    // QSettings picks up the organisation and application names set in initTestCase. Settings
    // persist between tests, which is why init() writes them again.
    void configure(const QString& host, const QString& login = Word)
    {
        QSettings settings;
        settings.setValue(QStringLiteral("FirmwareServer/host"), host);
        settings.setValue(QStringLiteral("FirmwareServer/login"), login);
    }

    void serve(const QString& file, const QByteArray& bytes)
    {
        // Parent folders are created so that nested paths such as rv88v2/fw/current can be
        // written.
        const QString path = m_root.filePath(file);
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(writeFile(path, bytes));
    }

    // A linked probe (identified as a TQ70) that then answers with this serial number and firmware version.
    void probe(const char* serial, const char* firmware)
    {
        // Replaces any earlier probe. cleanup() drops it after each test.
        m_probe = std::make_unique<SimProbeLink>();
        QVERIFY(m_probe->open(SimProbeLink::Protocols::SystemOnly));
        m_probe->sim().editProbe([&](tq70sim::ProbeModel& p) {
            p.setSerial(serial);
            p.setFirmwareVersion(firmware);
        });
    }

    // A linked probe at firmware 1.5, the server offering it the information file, and the probe's wizard.
    std::unique_ptr<UploadFirmwareWizard> offeredWizard(const QByteArray& current,
                                                        const char* serial = "A1234567")
    {
        // Overwrites the information file that probes with serials starting with A or a reach. The
        // probe is at 1.5, so "version:1.7" counts as newer.
        serve(QStringLiteral("rv88v2/fw/current"), current);
        probe(serial, "1.5");
        return tq70Wizard(*m_probe);
    }

    // Enters page 1 on the server road and waits until the inquiry has shown something or decoded.
    void inquire(UploadFirmwareWizard& wizard, ScriptedDialogs& dialogs, qsizetype messages = 1)
    {
        enterPageOne(wizard, true);
        // With messages at 0 there is no wait, for cases that end with no dialog and no enabled
        // Next button.
        if (messages > 0)
            QVERIFY(waitUntil(
                [&] { return dialogs.messages.size() >= messages || forward(wizard)->isEnabled(); }, 10000));
    }

    QString label(const UploadFirmwareWizard& wizard) const { return part<QLabel>(wizard, "label_title")->text(); }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
        QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
        QCOMPARE(comm_init(), 0);
        // Masked, so the stored image differs from plain. The probe later receiving plain shows
        // the image was unmasked on the way.
        m_offered.plain = pattern(3000, 4);
        m_offered.masked = true;
        m_offered.version = 0x0107;
        // Each folder gets an information file at version 0.1, older than every probe version used
        // here, so any folder reached without an override ends at "No new firmware".
        for (const char* folder : {"rv88v2/fw", "pw25/fw", "rv88/fw", "rv88/fw2", "kv41x/fw/beta"})
            serve(QString::fromLatin1(folder) + QLatin1String("/current"), "version:0.1\nfile:none.kfw\n");
        serve(QStringLiteral("rv88v2/fw/fw17.kfw"), m_offered.bytes());
        // cut.kfw holds the same container bytes as fw17.kfw.
        serve(QStringLiteral("rv88v2/fw/cut.kfw"), m_offered.bytes());
        // The shared server accepts Word as both user name and password.
        m_server = std::make_unique<FtpTestServer>(m_root.path(), Word, Word);
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    }

    void cleanupTestCase()
    {
        m_server.reset();
        comm_shut();
    }

    // Some tests configure another host or login, so each test starts again from the shared
    // server's address.
    void init() { configure(address()); }
    void cleanup() { m_probe.reset(); }

    void probesWithoutAFolderNeverConnect_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::newRow("TQ70") << QByteArray("C7001234");
        QTest::newRow("no serial number") << QByteArray("");
    }

    void probesWithoutAFolderNeverConnect()
    {
        QFETCH(QByteArray, serial);
        probe(serial.constData(), "1.5");
        // The server's log covers the whole run, so only commands after this mark belong to this
        // test.
        const qsizetype mark = m_server->commands().size();
        ScriptedDialogs dialogs;
        auto wizard = tq70Wizard(*m_probe);
        inquire(*wizard, dialogs);
        QCOMPARE(dialogs.messages, QStringList{"warning|Error|Couldn't find firmware for this device!"});
        QCOMPARE(dialogs.parents, QList<QWidget*>{wizard.get()});
        QCOMPARE(label(*wizard), "Connecting " + address());
        QVERIFY(!forward(*wizard)->isEnabled());
        QTest::qWait(50); // a connection, had one been opened, would be logged by now
        QCOMPARE(m_server->commands().mid(mark), QStringList());
        // Nothing was sent to the probe on channel 8001 either.
        QVERIFY(m_probe->sent(8001).empty());
    }

    void newerFirmwareIsDownloadedAndDecoded()
    {
        ScriptedDialogs dialogs;
        auto wizard = offeredWizard("# offered\nversion:1.7\nfile:fw17.kfw\n");
        const qsizetype mark = m_server->commands().size();
        inquire(*wizard, dialogs);
        QCOMPARE(dialogs.messages, QStringList());
        QVERIFY(forward(*wizard)->isEnabled());
        QCOMPARE(label(*wizard), QStringLiteral("Downloaded new firmware."));
        const QString file = wizard->containerFile();
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("new_firmware"));
        QCOMPARE(readFile(file), m_offered.bytes());
        // A private folder of its own, not the shared temporary folder.
        const QFileInfo folder(QFileInfo(file).path());
        QVERIFY(folder.absoluteFilePath() != QFileInfo(QDir::tempPath()).absoluteFilePath());
        // Group read, other read and other write must all be clear on the download folder.
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
        // Only the second detail row is compared.
        QCOMPARE(detailRows(*wizard).mid(1, 1), QStringList{"Version:|1.7"});
        auto* bar = part<QProgressBar>(*wizard, "progress_bar");
        // The bar counts container bytes: a 72-byte header plus the 3000-byte image gives 3072 for
        // both the value and the maximum.
        QCOMPARE(bar->value(), int(m_offered.bytes().size()));
        QCOMPARE(bar->maximum(), int(m_offered.bytes().size()));

        QVERIFY(m_server->waitForCommand(QStringLiteral("QUIT"), mark));
        // Each file is fetched with TYPE I, SIZE, PASV and RETR in turn. The password is logged
        // masked.
        QCOMPARE(m_server->commands().mid(mark),
                 (QStringList{"USER " + Word, "PASS ******", "CWD /rv88v2/fw", "TYPE I", "SIZE current", "PASV",
                              "RETR current", "TYPE I", "SIZE fw17.kfw", "PASV", "RETR fw17.kfw", "QUIT"}));

        QSignalSpy finished(wizard.get(), &QDialog::finished);
        forward(*wizard)->click();
        QVERIFY(finished.wait(30000));
        QByteArray installed;
        m_probe->sim().editProbe([&](tq70sim::ProbeModel& p) {
            installed = QByteArray(reinterpret_cast<const char*>(p.installedImage().data()),
                                   qsizetype(p.installedImage().size()));
        });
        // The probe holds the unmasked image, not the container's stored bytes.
        QCOMPARE(installed, m_offered.plain);
        wizard.reset();
        // Destroying the wizard removes its download folder.
        QVERIFY(!QFileInfo::exists(folder.absoluteFilePath()));
    }

    void informationFileDecides_data()
    {
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("label");
        const QString none = QStringLiteral("warning|No new firmware|No new firmware version available!");
        const QString invalid = QStringLiteral("warning|Inportant|Invalid information file");
        QTest::newRow("same version") << QByteArray("version:1.5\nfile:fw17.kfw\n") << none << "Inquiry finished";
        // Both entries sit on one line, separated by a space, and still yield "No new firmware"
        // rather than an invalid file.
        QTest::newRow("older version") << QByteArray("version:1.4 file:fw17.kfw") << none << "Inquiry finished";
        // These rows reject the file, and the label stays at the inquiry text.
        QTest::newRow("letters") << QByteArray("version:abc\nfile:fw17.kfw\n") << invalid << "Inquiring for new firmware...";
        QTest::newRow("no minor") << QByteArray("version:2\nfile:fw17.kfw\n") << invalid << "Inquiring for new firmware...";
        QTest::newRow("no file name") << QByteArray("version:1.7\nfile:  \n") << invalid << "Inquiring for new firmware...";
        QTest::newRow("no file entry") << QByteArray("version:1.7\n") << invalid << "Inquiring for new firmware...";
        QTest::newRow("file name too long") << "version:1.7\nfile:" + QByteArray(1024, 'f') << invalid
                                            << "Inquiring for new firmware...";
    }

    void informationFileDecides()
    {
        QFETCH(QByteArray, current);
        QFETCH(QString, message);
        QFETCH(QString, label);
        ScriptedDialogs dialogs;
        // A lower-case a still reaches the rv88v2 folder, because the rows with an invalid file
        // can only come from the file served there.
        auto wizard = offeredWizard(current, "a7654321");
        const qsizetype mark = m_server->commands().size();
        inquire(*wizard, dialogs);
        QCOMPARE(dialogs.messages, QStringList{message});
        // These messages have no parent widget, unlike the connection and folder messages.
        QCOMPARE(dialogs.parents, QList<QWidget*>{nullptr});
        QCOMPARE(this->label(*wizard), label);
        QVERIFY(!forward(*wizard)->isEnabled());
        QVERIFY(!m_server->commands().mid(mark).contains(QStringLiteral("RETR fw17.kfw")));
    }

    void folderTable_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QByteArray>("firmware");
        QTest::addColumn<QStringList>("folders");
        // The first character of the serial picks the folder. For 5 the firmware decides: 0.22
        // goes to rv88/fw, while 0.23 and 1.0 go to rv88/fw2. For 2 the operator is prompted, and
        // the answer "beta" becomes a relative CWD.
        QTest::newRow("3") << QByteArray("3000001") << QByteArray("1.5") << QStringList{"CWD /pw25/fw"};
        QTest::newRow("A") << QByteArray("A000001") << QByteArray("1.5") << QStringList{"CWD /rv88v2/fw"};
        QTest::newRow("5 at 0.23") << QByteArray("5000001") << QByteArray("0.23") << QStringList{"CWD /rv88/fw2"};
        QTest::newRow("5 at 0.22") << QByteArray("5000001") << QByteArray("0.22") << QStringList{"CWD /rv88/fw"};
        QTest::newRow("5 at 1.0") << QByteArray("5000001") << QByteArray("1.0") << QStringList{"CWD /rv88/fw2"};
        QTest::newRow("2 with a sub-folder") << QByteArray("2000001") << QByteArray("1.5")
                                             << QStringList{"CWD /kv41x/fw", "CWD beta"};
    }

    void folderTable()
    {
        QFETCH(QByteArray, serial);
        QFETCH(QByteArray, firmware);
        QFETCH(QStringList, folders);
        // Version 0.1 is older than any probe here, so every row ends at "No new firmware". Later
        // tests serve their own file again through offeredWizard.
        serve(QStringLiteral("rv88v2/fw/current"), "version:0.1\n");
        probe(serial.constData(), firmware.constData());
        const qsizetype mark = m_server->commands().size();
        ScriptedDialogs dialogs;
        dialogs.textAnswer = QStringLiteral("beta");
        auto wizard = tq70Wizard(*m_probe);
        inquire(*wizard, dialogs);
        QCOMPARE(dialogs.messages, QStringList{"warning|No new firmware|No new firmware version available!"});
        // Only serials starting with 2 prompt for text.
        QCOMPARE(dialogs.prompts, serial.startsWith('2') ? QStringList{"Ftp server|Enter password|password"}
                                                         : QStringList());
        QStringList changes;
        for (const QString& c : m_server->commands().mid(mark))
            if (c.startsWith(QLatin1String("CWD")))
                changes << c;
        QCOMPARE(changes, folders);
    }

    void inquiryFailures_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("answerPrompt");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("session");
        // The host values "server" and "refused" are placeholders, replaced at the start of the
        // test.
        QTest::newRow("no server set up") << QByteArray("A1") << "" << Word << true
                                          << "warning|Error|No firmware server is configured!" << false;
        QTest::newRow("malformed port") << QByteArray("A1") << "127.0.0.1:http" << Word << true
                                        << "warning|Error|No firmware server is configured!" << false;
        QTest::newRow("sub-folder prompt cancelled") << QByteArray("2000001") << "server" << Word << false << "" << false;
        // %1 in a message becomes the configured address. Only the start is compared, since the
        // rest is the connection's own error text.
        QTest::newRow("wrong login word") << QByteArray("A1") << "server" << "nobody" << true
                                          << "warning|FTP|Login to %1 failed: " << true;
        QTest::newRow("missing sub-folder") << QByteArray("2000001") << "server" << Word << true
                                            << "critical|Firmaware|No new firmware for your device" << true;
        QTest::newRow("connection refused") << QByteArray("A1") << "refused" << Word << true
                                            << "warning|FTP|Connection to %1 failed: " << false;
    }

    void inquiryFailures()
    {
        QFETCH(QByteArray, serial);
        QFETCH(QString, host);
        QFETCH(QString, login);
        QFETCH(bool, answerPrompt);
        QFETCH(QString, message);
        QFETCH(bool, session);
        // Binding and then closing the port leaves a loopback port where nothing listens, so a
        // connection there is expected to be refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString refused = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        const QString configured = host == QLatin1String("server")    ? address()
                                   : host == QLatin1String("refused") ? refused
                                                                      : host;
        configure(configured, login);
        probe(serial.constData(), "1.5");
        const qsizetype mark = m_server->commands().size();
        ScriptedDialogs dialogs;
        if (answerPrompt)
            dialogs.textAnswer = QStringLiteral("missing");
        auto wizard = tq70Wizard(*m_probe);
        // The cancelled prompt shows no message, so there is nothing to wait for.
        inquire(*wizard, dialogs, message.isEmpty() ? 0 : 1);
        if (message.isEmpty()) {
            QCOMPARE(dialogs.messages, QStringList());
        } else {
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY2(dialogs.messages.first().startsWith(message.arg(configured)), qPrintable(dialogs.messages.first()));
        }
        QVERIFY(!forward(*wizard)->isEnabled());
        QTest::qWait(50); // a session, had one been opened, would be logged by now
        // The session column tells whether the shared server logged any command for this test.
        QCOMPARE(!m_server->commands().mid(mark).isEmpty(), session);
        if (message.contains(QLatin1String("Firmaware")))
            QCOMPARE(label(*wizard), QStringLiteral("No new firmware."));
    }

    // Runs the inquiry three times by going back and forward. A reply handled more than once would
    // show up as extra messages.
    void eachInquiryHandlesEachReplyOnce()
    {
        ScriptedDialogs dialogs;
        auto wizard = offeredWizard("version:1.5\nfile:fw17.kfw\n");
        inquire(*wizard, dialogs);
        for (int round = 2; round <= 3; ++round) {
            wizard->back();
            forward(*wizard)->click();
            QVERIFY(waitUntil([&] { return dialogs.messages.size() >= round; }, 10000));
        }
        // A second handling of one reply would come within the same signal, before the wait returns.
        QCOMPARE(dialogs.messages, QStringList(3, "warning|No new firmware|No new firmware version available!"));
    }

    void downloadCutHalfWayLeavesNothing()
    {
        ScriptedDialogs dialogs;
        auto wizard = offeredWizard("version:1.7\nfile:cut.kfw\n");
        enterPageOne(*wizard, true);
        QVERIFY(waitUntil([&] { return label(*wizard) == QLatin1String("Download error."); }, 10000));
        QCOMPARE(dialogs.messages, QStringList());
        QVERIFY(!forward(*wizard)->isEnabled());
        const QString file = wizard->containerFile();
        QVERIFY(!QFile::exists(file));
        // Hidden files count too, so no partial download may remain under any name.
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void silentServerIsReportedLikeAFailedConnection_data()
    {
        QTest::addColumn<int>("silence");
        QTest::addColumn<QByteArray>("at");
        // In these rows the peer goes silent at a different point of the session.
        QTest::addColumn<QString>("label"); // %1: the server's address
        QTest::newRow("no greeting") << int(StallingFtpPeer::Silence::Greeting) << QByteArray() << "Connected to %1";
        QTest::newRow("no reply to the folder change") << int(StallingFtpPeer::Silence::Command) << QByteArray("CWD")
                                                       << "Connected to %1";
        QTest::newRow("information file stops half-way") << int(StallingFtpPeer::Silence::Transfer)
                                                         << QByteArray("current") << "Download error.";
        QTest::newRow("download stops half-way") << int(StallingFtpPeer::Silence::Transfer) << QByteArray("fw17.kfw")
                                                 << "Download error.";
    }

    void silentServerIsReportedLikeAFailedConnection()
    {
        QFETCH(int, silence);
        QFETCH(QByteArray, at);
        QFETCH(QString, label);
        StallingFtpPeer peer(StallingFtpPeer::Silence(silence), at);
        peer.files["current"] = "version:1.7\nfile:fw17.kfw\n";
        peer.files["fw17.kfw"] = m_offered.bytes();
        QVERIFY(peer.listen());
        const QString server = QStringLiteral("127.0.0.1:%1").arg(peer.port());
        configure(server);
        probe("A1234567", "1.5");
        ScriptedDialogs dialogs;
        auto wizard = tq70Wizard(*m_probe);
        // With a 300 ms time-out, the message reads "0.3 s".
        wizard->setFtpTimeout(300);
        inquire(*wizard, dialogs);
        QCOMPARE(dialogs.messages,
                 QStringList{"warning|FTP|Connection to " + server + " failed: The server sent nothing for 0.3 s"});
        QCOMPARE(dialogs.parents, QList<QWidget*>{wizard.get()});
        QCOMPARE(this->label(*wizard), label.arg(server));
        QVERIFY(!forward(*wizard)->isEnabled());
        const QString file = wizard->containerFile();
        // Only when the container download stalls is the folder checked for leftovers.
        if (at == "fw17.kfw") {
            QVERIFY(!QFile::exists(file));
            QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }

    // The container is whole before QUIT: a server that never answers QUIT changes nothing the operator sees.
    void silenceAtQuitAfterTheDownloadIsQuiet()
    {
        // The peer stays silent only when it receives QUIT, after both files have been sent in
        // full.
        StallingFtpPeer peer(StallingFtpPeer::Silence::Command, "QUIT");
        peer.files["current"] = "version:1.7\nfile:fw17.kfw\n";
        peer.files["fw17.kfw"] = m_offered.bytes();
        QVERIFY(peer.listen());
        configure(QStringLiteral("127.0.0.1:%1").arg(peer.port()));
        probe("A1234567", "1.5");
        // Created before the wizard so that it catches every line the back end logs during the
        // session.
        logtest::LogCapture log;
        ScriptedDialogs dialogs;
        auto wizard = tq70Wizard(*m_probe);
        wizard->setFtpTimeout(300);
        inquire(*wizard, dialogs);
        QVERIFY(forward(*wizard)->isEnabled());
        // The wizard drops the connection once the time-out for QUIT has passed.
        QVERIFY(waitUntil([&] { return peer.sessionEnded; }, 10000));
        QCOMPARE(peer.commands.last(), QStringLiteral("QUIT"));
        QCOMPARE(dialogs.messages, QStringList());
        for (const logtest::CapturedLine& line : log.lines())
            QVERIFY2(line.text.find("failed") == std::string::npos, line.text.c_str());
        QCOMPARE(label(*wizard), QStringLiteral("Downloaded new firmware."));
        QVERIFY(forward(*wizard)->isEnabled());
        QCOMPARE(readFile(wizard->containerFile()), m_offered.bytes());
        QCOMPARE(detailRows(*wizard).mid(1, 1), QStringList{"Version:|1.7"});
    }

    void downloadFromAnIpv6Server()
    {
        if (!FtpTestServer::hasIpv6Loopback())
            QSKIP("this machine has no IPv6 loopback");
        FtpTestServer server(m_root.path(), Word, Word, {QStringLiteral("--listen"), QStringLiteral("::1")});
        QVERIFY2(server.start(), qPrintable(server.error()));
        // An IPv6 address goes in brackets before the port.
        configure(QStringLiteral("[::1]:%1").arg(server.port()));
        ScriptedDialogs dialogs;
        auto wizard = offeredWizard("version:1.7\nfile:fw17.kfw\n");
        inquire(*wizard, dialogs);
        QCOMPARE(dialogs.messages, QStringList());
        QVERIFY(forward(*wizard)->isEnabled());
        QCOMPARE(label(*wizard), QStringLiteral("Downloaded new firmware."));
        QCOMPARE(readFile(wizard->containerFile()), m_offered.bytes());
        QVERIFY(server.waitForCommand(QStringLiteral("QUIT")));
        // Over IPv6 each of the two downloads uses EPSV, and PASV never appears.
        QCOMPARE(server.commands().count(QStringLiteral("EPSV")), 2);
        QVERIFY(!server.commands().contains(QStringLiteral("PASV")));
    }
};

QTEST_MAIN(TestFirmwareServer)
#include "tst_firmware_server.moc"
