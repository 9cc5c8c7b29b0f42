// The FTP client against a real FTP server on loopback: the queue, the transfer and every failure road.
#include "containerbytes.h"
#include "ftpclient.h"
#include "ftptestserver.h"
#include "stallingftppeer.h"
#include "testwait.h"

#include <QBuffer>
#include <QDir>
#include <QTcpServer>
#include <QTest>

#include <memory>

using fwtest::pattern;
using fwtest::StallingFtpPeer;

namespace {

// The same User and Password build the shared test server and log every client in, so only an
// explicit wrong password can fail login; the server's command log shows PASS masked as "******",
// which the expected lists below rely on.
const QString User = QStringLiteral("probe");
const QString Password = QStringLiteral("s3cret");
// The time-out of the tests with a silent server.
constexpr int ShortTimeoutMs = 300;

// One commandFinished report, with the command the client still called current while it emitted
// the signal; operator== lets QCOMPARE compare whole lists of reports.
struct Finished
{
    int id;
    bool error;
    FtpClient::Command command;
    bool operator==(const Finished& o) const { return id == o.id && error == o.error && command == o.command; }
};

} // namespace

// Registers Finished with Qt's meta-type system.
Q_DECLARE_METATYPE(Finished)

namespace QTest {
// Lets QCOMPARE print a mismatching Finished as, for example, "3 failed 4", with the command shown
// as its enum number; QTest takes the qstrdup'ed text and frees it with delete[].
template <>
char* toString(const Finished& f)
{
    return qstrdup(QByteArray::number(f.id) + (f.error ? " failed " : " ok ") + QByteArray::number(f.command));
}
} // namespace QTest

// What a client reports, in order.
class Recorder : public QObject
{
public:
    // The connections are made in the constructor, so the recorder must exist before the event
    // loop runs any queued command; currentCommand() is read inside the slot, while the client
    // still reports the command that is finishing.
    explicit Recorder(FtpClient& client)
        : m_client(client)
    {
        connect(&client, &FtpClient::commandFinished, this,
                [this](int id, bool error) { finished.append({id, error, m_client.currentCommand()}); });
        // Only the latest progress pair is kept; -1 in both means no progress signal was ever
        // seen.
        connect(&client, &FtpClient::dataTransferProgress, this, [this](qint64 done, qint64 total) {
            lastDone = done;
            lastTotal = total;
        });
    }

    // Polls through fwtest::waitUntil until some recorded report carries id, or the time-out (10 s
    // by default) runs out; a queued command dropped after an earlier failure never reports, so
    // waiting on its id only times out.
    bool waitFor(int id, int timeoutMs = 10000)
    {
        return fwtest::waitUntil(
            [&] { return std::any_of(finished.begin(), finished.end(), [id](const Finished& f) { return f.id == id; }); },
            timeoutMs);
    }

    QList<Finished> finished;
    qint64 lastDone = -1;
    qint64 lastTotal = -1;

private:
    // Held by reference, so the client must outlive the recorder.
    FtpClient& m_client;
};

// One client with its recorder and a download target.
struct Session
{
    // The buffer is opened for writing up front, so get() can append to it; its data stays empty
    // until a transfer writes.
    Session() { file.open(QIODevice::WriteOnly); }
    // Declared before seen, so the client is built before the recorder binds to it and destroyed
    // after the recorder.
    FtpClient client;
    Recorder seen{client};
    QBuffer file;
};

class TestFtpClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // One server serves all test functions; a test that checks the server's command log first
    // takes its size as mark and looks only at what came after it.
    std::unique_ptr<FtpTestServer> m_server;
    // 300 KiB plus 7 bytes, 307207 in all; m_cut is served from fw/cut.bin, the file
    // transferCutHalfWayFails expects to break off.
    QByteArray m_big;
    QByteArray m_cut;

    // Connects and logs in; the ids of both.
    QPair<int, int> open(FtpClient& client, quint16 port, const QString& password = Password)
    {
        const int c = client.connectToHost(QStringLiteral("127.0.0.1"), port);
        return {c, client.login(User, password)};
    }

private slots:
    void initTestCase()
    {
        // The temporary directory becomes the server's root, and its fw folder holds every file
        // the tests fetch or check.
        QDir(m_root.path()).mkpath(QStringLiteral("fw"));
        m_big = pattern(300 * 1024 + 7);
        m_cut = pattern(200000, 2);
        QVERIFY(fwtest::writeFile(m_root.filePath(QStringLiteral("fw/big.bin")), m_big));
        QVERIFY(fwtest::writeFile(m_root.filePath(QStringLiteral("fw/cut.bin")), m_cut));
        QVERIFY(fwtest::writeFile(m_root.filePath(QStringLiteral("fw/current")), "version:1.7\n"));
        // Started only after the files exist, so the server finds them from its first session.
        m_server = std::make_unique<FtpTestServer>(m_root.path(), User, Password);
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    }

    void cleanupTestCase() { m_server.reset(); }

    void happyPathRunsTheQueueInOrder()
    {
        // Every command logged before this mark belongs to earlier tests on the shared server.
        const qsizetype mark = m_server->commands().size();
        Session s;
        auto& [client, seen, file] = s;
        const auto [c, l] = open(client, m_server->port());
        const int cd = client.cd(QStringLiteral("fw"));
        const int get = client.get(QStringLiteral("big.bin"), &file);
        const int close = client.close();
        // Ids come at once, before anything ran.
        QVERIFY(seen.finished.isEmpty());
        // Ids rise strictly in the order the commands were queued.
        QVERIFY(c < l && l < cd && cd < get && get < close);

        // Close is queued last, so its report means every earlier command has already reported.
        QVERIFY(seen.waitFor(close));
        QCOMPARE(seen.finished, (QList<Finished>{{c, false, FtpClient::ConnectToHost},
                                                 {l, false, FtpClient::Login},
                                                 {cd, false, FtpClient::Cd},
                                                 {get, false, FtpClient::Get},
                                                 {close, false, FtpClient::Close}}));
        QCOMPARE(file.data(), m_big);
        // Progress ends with done and total both equal to the file's size.
        QCOMPARE(seen.lastDone, qint64(m_big.size()));
        QCOMPARE(seen.lastTotal, qint64(m_big.size()));
        // With the queue drained the client reports no current command.
        QCOMPARE(client.currentCommand(), FtpClient::None);
        QVERIFY(m_server->waitForCommand(QStringLiteral("QUIT"), mark));
        // On the wire, Get becomes TYPE I, SIZE, PASV and RETR, in that order, and Close becomes
        // QUIT.
        QCOMPARE(m_server->commands().mid(mark),
                 (QStringList{"USER probe", "PASS ******", "CWD fw", "TYPE I", "SIZE big.bin", "PASV",
                              "RETR big.bin", "QUIT"}));
    }

    void wrongLoginClearsTheQueue()
    {
        const qsizetype mark = m_server->commands().size();
        Session s;
        auto& [client, seen, file] = s;
        const auto [c, l] = open(client, m_server->port(), QStringLiteral("wrong"));
        client.cd(QStringLiteral("fw"));
        client.get(QStringLiteral("big.bin"), &file);
        // Login reports an error; Cd and Get behind it are dropped without any report.
        QVERIFY(seen.waitFor(l));
        QVERIFY(!client.hasPendingCommands());
        QVERIFY(!client.errorString().isEmpty());
        // Anything queued now runs next: the dropped commands never report.
        const int close = client.close();
        QVERIFY(seen.waitFor(close));
        QCOMPARE(seen.finished, (QList<Finished>{{c, false, FtpClient::ConnectToHost},
                                                 {l, true, FtpClient::Login},
                                                 {close, false, FtpClient::Close}}));
        QVERIFY(file.data().isEmpty());
        QVERIFY(m_server->waitForCommand(QStringLiteral("QUIT"), mark));
        // Neither CWD nor RETR reached the server, so the dropped commands were never sent.
        QCOMPARE(m_server->commands().mid(mark), (QStringList{"USER probe", "PASS ******", "QUIT"}));
    }

    void missingFolderOrFileFails_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::newRow("CWD 550") << QStringLiteral("nowhere") << QStringLiteral("big.bin");
        QTest::newRow("RETR 550") << QStringLiteral("fw") << QStringLiteral("missing.bin");
    }

    void missingFolderOrFileFails()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        Session s;
        auto& [client, seen, target] = s;
        open(client, m_server->port());
        const int cd = client.cd(folder);
        const int get = client.get(file, &target);
        // With the folder "fw" the change succeeds and RETR is refused, so Get fails; with
        // "nowhere" Cd fails, Get is dropped and the last report is the Cd.
        const int failing = folder == QLatin1String("fw") ? get : cd;
        QVERIFY(seen.waitFor(failing));
        QVERIFY(seen.finished.last().error);
        QCOMPARE(seen.finished.last().id, failing);
        QVERIFY(target.data().isEmpty());
        // The connection stays usable after a refused command.
        const int again = client.cd(QStringLiteral("/fw"));
        QVERIFY(seen.waitFor(again));
        QVERIFY(!seen.finished.last().error);
    }

    void passiveReplyNamingAnotherHostIsNotFollowed()
    {
        // This server names another address in its 227 reply.
        FtpTestServer liar(m_root.path(), User, Password, {QStringLiteral("--masquerade"), QStringLiteral("192.0.2.7")});
        QVERIFY2(liar.start(), qPrintable(liar.error()));
        Session s;
        auto& [client, seen, file] = s;
        open(client, liar.port());
        client.cd(QStringLiteral("fw"));
        const int get = client.get(QStringLiteral("big.bin"), &file);
        // The download still succeeds and is complete, so the data connection was not made to the
        // address the server named.
        QVERIFY(seen.waitFor(get));
        QVERIFY(!seen.finished.last().error);
        QCOMPARE(file.data(), m_big);
        QVERIFY(liar.log().contains(QLatin1String("227 Entering passive mode (192,0,2,7,")));
    }

    void transferCutHalfWayFails()
    {
        Session s;
        auto& [client, seen, file] = s;
        open(client, m_server->port());
        client.cd(QStringLiteral("fw"));
        const int get = client.get(QStringLiteral("cut.bin"), &file);
        QVERIFY(seen.waitFor(get));
        // The transfer that breaks off makes Get fail.
        QCOMPARE(seen.finished.last(), (Finished{get, true, FtpClient::Get}));
        QVERIFY(file.data().size() < m_cut.size());
        // What did arrive is kept in the buffer and matches the start of the file.
        QVERIFY(m_cut.startsWith(file.data()));
    }

    void sizeCapRefusesALargerFile()
    {
        const qsizetype mark = m_server->commands().size();
        Session s;
        auto& [client, seen, file] = s;
        open(client, m_server->port());
        client.cd(QStringLiteral("fw"));
        // The third argument caps the size at one byte under the file's 307207.
        const int get = client.get(QStringLiteral("big.bin"), &file, m_big.size() - 1);
        QVERIFY(seen.waitFor(get));
        QVERIFY(seen.finished.last().error);
        QVERIFY(file.data().isEmpty());
        const QStringList commands = m_server->commands().mid(mark);
        QVERIFY(commands.contains(QStringLiteral("SIZE big.bin")));
        // SIZE was sent and RETR was not, so the cap is applied to the SIZE reply before any data
        // is fetched.
        QVERIFY(!commands.contains(QStringLiteral("RETR big.bin")));
    }

    void lineBreaksAndZerosAreNeverSent_data()
    {
        QTest::addColumn<QString>("folder");
        // Each row hides a second command after a line break or a NUL in the folder name.
        QTest::newRow("CR LF") << QStringLiteral("fw\r\nDELE current");
        QTest::newRow("LF") << QStringLiteral("fw\nDELE current");
        QTest::newRow("NUL") << QStringLiteral("fw") + QChar(0) + QStringLiteral("DELE current");
    }

    void lineBreaksAndZerosAreNeverSent()
    {
        QFETCH(QString, folder);
        const qsizetype mark = m_server->commands().size();
        Session s;
        auto& [client, seen, file] = s;
        open(client, m_server->port());
        const int cd = client.cd(folder);
        // The file name of the Get also carries CR LF and a second command.
        client.get(QStringLiteral("current\r\nDELE current"), &file);
        QVERIFY(seen.waitFor(cd));
        // The Cd fails without reaching the server, and the Get behind it is dropped.
        QCOMPARE(seen.finished.last(), (Finished{cd, true, FtpClient::Cd}));
        QVERIFY(!client.hasPendingCommands());
        const int close = client.close();
        QVERIFY(seen.waitFor(close));
        QVERIFY(m_server->waitForCommand(QStringLiteral("QUIT"), mark));
        // The server saw only the login and QUIT, so neither name was sent in whole or in part.
        QCOMPARE(m_server->commands().mid(mark), (QStringList{"USER probe", "PASS ******", "QUIT"}));
        QVERIFY(!m_server->log().contains(QLatin1String("DELE")));
        // The file the smuggled DELE would have removed is still there.
        QVERIFY(QFile::exists(m_root.filePath(QStringLiteral("fw/current"))));
    }

    void refusedConnectionFails()
    {
        // Listening and then closing at once leaves a loopback port where nothing listens, so the
        // connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();

        FtpClient client;
        Recorder seen(client);
        const auto [c, l] = open(client, port);
        client.cd(QStringLiteral("fw"));
        QVERIFY(seen.waitFor(c));
        // Only the connection reports; the Login and Cd queued behind it are dropped.
        QCOMPARE(seen.finished, (QList<Finished>{{c, true, FtpClient::ConnectToHost}}));
        QVERIFY(!client.hasPendingCommands());
        QVERIFY(client.errorString().contains(QLatin1String("refused"), Qt::CaseInsensitive));
    }

    // A server that goes silent at some point of a session: the command waiting on it fails after the
    // time-out, the rest of the queue is dropped, and the client starts afresh on its next connection.
    void silentServerIsGivenUp_data()
    {
        QTest::addColumn<int>("silence");
        QTest::addColumn<QByteArray>("at");
        QTest::addColumn<int>("failing"); // 0 connection, 1 login, 2 folder change, 3 transfer
        QTest::addColumn<bool>("halfReceived");
        // Each row silences the peer at a different point; for example "no reply to CWD" lets the
        // connection and login succeed and makes the Cd, at index 2, fail.
        QTest::newRow("no greeting") << int(StallingFtpPeer::Silence::Greeting) << QByteArray() << 0 << false;
        QTest::newRow("no reply to USER") << int(StallingFtpPeer::Silence::Command) << QByteArray("USER") << 1 << false;
        QTest::newRow("no reply to CWD") << int(StallingFtpPeer::Silence::Command) << QByteArray("CWD") << 2 << false;
        QTest::newRow("no reply to PASV") << int(StallingFtpPeer::Silence::Command) << QByteArray("PASV") << 3 << false;
        QTest::newRow("no data after RETR") << int(StallingFtpPeer::Silence::Command) << QByteArray("RETR") << 3
                                            << false;
        // The peer sends half of big.bin and then goes quiet.
        QTest::newRow("data stops half-way") << int(StallingFtpPeer::Silence::Transfer) << QByteArray("big.bin") << 3
                                             << true;
    }

    void silentServerIsGivenUp()
    {
        QFETCH(int, silence);
        QFETCH(QByteArray, at);
        QFETCH(int, failing);
        QFETCH(bool, halfReceived);
        StallingFtpPeer peer(StallingFtpPeer::Silence(silence), at);
        peer.files["big.bin"] = m_big;
        QVERIFY(peer.listen());
        Session s;
        auto& [client, seen, file] = s;
        // 300 ms, so each row gives up quickly.
        client.setTimeout(ShortTimeoutMs);
        const auto [c, l] = open(client, peer.port());
        // Same order as the failing column: 0 connection, 1 login, 2 folder change, 3 transfer.
        const int ids[] = {c, l, client.cd(QStringLiteral("fw")), client.get(QStringLiteral("big.bin"), &file)};
        const FtpClient::Command commands[] = {FtpClient::ConnectToHost, FtpClient::Login, FtpClient::Cd,
                                               FtpClient::Get};
        QVERIFY(seen.waitFor(ids[failing]));
        QList<Finished> expected;
        // Every command before the failing one reports success, the failing one reports an error,
        // and nothing queued after it reports.
        for (int i = 0; i <= failing; ++i)
            expected.append({ids[i], i == failing, commands[i]});
        QCOMPARE(seen.finished, expected);
        QVERIFY2(client.timedOut(), qPrintable(client.errorString()));
        // The 300 ms time-out appears in the message as 0.3 s.
        QCOMPARE(client.errorString(), QStringLiteral("The server sent nothing for 0.3 s"));
        QVERIFY(!client.hasPendingCommands());
        // Half rounded up: (307207 + 1) / 2 = 153604 bytes arrived before the silence.
        QCOMPARE(file.data(), halfReceived ? m_big.left((m_big.size() + 1) / 2) : QByteArray());

        // The same client connects to the working server, so a time-out leaves it reusable.
        const int again = client.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
        const int close = client.close();
        QVERIFY(seen.waitFor(close));
        QCOMPARE(seen.finished.mid(failing + 1),
                 (QList<Finished>{{again, false, FtpClient::ConnectToHost}, {close, false, FtpClient::Close}}));
        // The new session clears the time-out flag left by the failed one.
        QVERIFY(!client.timedOut());
    }

    // QUIT ends the session whatever the server makes of it: the close succeeds and the connection is gone.
    void quitEndsTheSessionWhateverTheServerAnswers_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QByteArray>("reply"); // empty: the server closes without a reply
        QTest::newRow("no reply") << true << QByteArray();
        QTest::newRow("closed without a reply") << false << QByteArray();
        QTest::newRow("refused") << false << QByteArray("500 Not now");
        QTest::newRow("malformed reply") << false << QByteArray("Bye");
        QTest::newRow("221") << false << QByteArray("221 Bye");
    }

    void quitEndsTheSessionWhateverTheServerAnswers()
    {
        QFETCH(bool, silent);
        QFETCH(QByteArray, reply);
        // Only the silent row stops the peer at QUIT; every other row answers QUIT with quitReply.
        StallingFtpPeer peer(silent ? StallingFtpPeer::Silence::Command : StallingFtpPeer::Silence::None, "QUIT");
        peer.files["big.bin"] = m_big;
        peer.quitReply = reply;
        QVERIFY(peer.listen());
        Session s;
        auto& [client, seen, file] = s;
        client.setTimeout(ShortTimeoutMs);
        const auto [c, l] = open(client, peer.port());
        const int get = client.get(QStringLiteral("big.bin"), &file);
        const int close = client.close();
        // Close succeeds in every row, even when QUIT gets no answer before the 300 ms time-out.
        QVERIFY(seen.waitFor(close));
        QCOMPARE(seen.finished, (QList<Finished>{{c, false, FtpClient::ConnectToHost},
                                                 {l, false, FtpClient::Login},
                                                 {get, false, FtpClient::Get},
                                                 {close, false, FtpClient::Close}}));
        QCOMPARE(file.data(), m_big);
        QCOMPARE(peer.commands.last(), QStringLiteral("QUIT"));
        // A QUIT left unanswered does not count as a time-out and leaves no error text.
        QVERIFY(!client.timedOut());
        QCOMPARE(client.errorString(), QString());
        QVERIFY(fwtest::waitUntil([&] { return peer.sessionEnded; }));
        // Once the peer has seen the session end, the client has reported nothing more, so a late
        // failure would show up here.
        QCOMPARE(seen.finished.size(), 4);
    }

    // The time-out counts from the last bytes received, not from the start of the transfer.
    void slowButMovingTransferIsKept()
    {
        StallingFtpPeer peer(StallingFtpPeer::Silence::None);
        peer.files["big.bin"] = m_big;
        // Eight chunks with 200 ms pauses take about 1.6 s, longer than the 1000 ms time-out; the
        // transfer can only succeed if the time-out restarts whenever bytes arrive, since no
        // single gap reaches 1000 ms.
        peer.chunks = 8;
        peer.pauseMs = 200;
        QVERIFY(peer.listen());
        Session s;
        auto& [client, seen, file] = s;
        client.setTimeout(1000);
        open(client, peer.port());
        const int get = client.get(QStringLiteral("big.bin"), &file);
        // A longer wait than the default 10 s, to allow for the paused transfer.
        QVERIFY(seen.waitFor(get, 30000));
        QCOMPARE(seen.finished.last(), (Finished{get, false, FtpClient::Get}));
        QCOMPARE(file.data(), m_big);
    }

    // On IPv6 the data port comes from EPSV; PASV can name only an IPv4 address.
    void downloadOverIpv6UsesExtendedPassiveMode()
    {
        // The test is skipped when the machine has no IPv6 loopback.
        if (!FtpTestServer::hasIpv6Loopback())
            QSKIP("this machine has no IPv6 loopback");
        // A server of its own on ::1, so its command log holds only this session and needs no
        // mark.
        FtpTestServer server(m_root.path(), User, Password, {QStringLiteral("--listen"), QStringLiteral("::1")});
        QVERIFY2(server.start(), qPrintable(server.error()));
        Session s;
        auto& [client, seen, file] = s;
        client.connectToHost(QStringLiteral("::1"), server.port());
        client.login(User, Password);
        client.cd(QStringLiteral("fw"));
        const int get = client.get(QStringLiteral("big.bin"), &file);
        QVERIFY(seen.waitFor(get));
        QCOMPARE(seen.finished.last(), (Finished{get, false, FtpClient::Get}));
        QCOMPARE(file.data(), m_big);
        QVERIFY(seen.waitFor(client.close()));
        QVERIFY(server.waitForCommand(QStringLiteral("QUIT")));
        // EPSV replaces PASV; the rest of the sequence matches the IPv4 happy path.
        QCOMPARE(server.commands(), (QStringList{"USER probe", "PASS ******", "CWD fw", "TYPE I", "SIZE big.bin",
                                                 "EPSV", "RETR big.bin", "QUIT"}));
    }

    void extendedPassiveReplies_data()
    {
        QTest::addColumn<QByteArray>("text");
        // A row with no port expects the parser to return nothing.
        QTest::addColumn<int>("port"); // 0: no port
        QTest::newRow("RFC 2428 example") << QByteArray("Entering Extended Passive Mode (|||6446|)") << 6446;
        // Any delimiter character is accepted if all four are the same.
        QTest::newRow("another delimiter") << QByteArray("Entering Extended Passive Mode (!!!21!)") << 21;
        QTest::newRow("highest port") << QByteArray("(|||65535|)") << 65535;
        // Port 0 is rejected, and so is anything above 65535.
        QTest::newRow("port 0") << QByteArray("(|||0|)") << 0;
        QTest::newRow("port above 65535") << QByteArray("(|||65536|)") << 0;
        QTest::newRow("six digits") << QByteArray("(|||100000|)") << 0;
        QTest::newRow("no port") << QByteArray("(||||)") << 0;
        QTest::newRow("two delimiters") << QByteArray("(||6446|)") << 0;
        QTest::newRow("mixed delimiters") << QByteArray("(|!|6446|)") << 0;
        // A digit cannot serve as the delimiter.
        QTest::newRow("digit as delimiter") << QByteArray("(1116441)") << 0;
        QTest::newRow("not closed") << QByteArray("(|||6446|") << 0;
        // The reply needs both parentheses around the delimited field.
        QTest::newRow("no parenthesis") << QByteArray("Entering Extended Passive Mode |||6446|") << 0;
    }

    void extendedPassiveReplies()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, port);
        // parseExtendedPassivePort is tested on its own here, with no connection.
        const std::optional<quint16> parsed = parseExtendedPassivePort(text);
        QCOMPARE(parsed.has_value(), port != 0);
        if (port)
            QCOMPARE(int(*parsed), port);
    }
};

// A Qt application without a GUI gives the sockets and the server the event loop they need.
QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
