/*
 * Runs the built simulator program as a child process and checks its command line. Listening on
 * TCP, it must print the chosen port as its first output line. With --pty it must print the
 * pseudo-terminal path instead. A script with an unknown action must stop it with a nonzero exit
 * and an error naming the line. Each test starts the simulator, reads that first line with
 * firstLine, talks to it, and then calls finish, which requires a clean exit.
 */
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class SimCliTest : public QObject
{
    Q_OBJECT

private:
    // Returns an empty array when a ten-second wait passes with no complete line, so the caller's
    // toInt then fails.
    static QByteArray firstLine(QProcess& sim)
    {
        while (!sim.canReadLine())
            if (!sim.waitForReadyRead(10000))
                return {};
        return sim.readLine().trimmed();
    }

    static void finish(QProcess& sim)
    {
        // On Unix terminate sends SIGTERM, so the simulator must treat that signal as a normal
        // stop to exit with code 0.
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitCode(), 0);
    }

private slots:
    void printsThePortFirst()
    {
        QTemporaryDir dir;
        QFile script(dir.filePath("probe.script"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("8203 reject\nrestart stay\n");
        script.close();
        QProcess sim;
        // Port 0 lets the system pick a free port, which is why the test has to read the port back
        // from the first line.
        sim.start(TQ70_SIM_PATH, {"--listen", "127.0.0.4:0", "--serial", "X1234567", "--script",
                                  script.fileName(), "--log", dir.filePath("probe.log")});
        QVERIFY(sim.waitForStarted());
        bool ok = false;
        const int port = firstLine(sim).toInt(&ok);
        QVERIFY(ok);
        QVERIFY(port > 0);

        // 8203 with word 1000 is rejected by the script; 8007 answers the serial given.
        QTcpSocket link;
        link.connectToHost("127.0.0.4", quint16(port));
        QVERIFY(link.waitForConnected(10000));
        link.write(QByteArray::fromHex("514952540b200100e80300df00"));
        link.write(QByteArray::fromHex("51495254471f01006400002300"));
        QByteArray received;
        // 13 bytes are the reject frame, and 21 are the serial answer: a 12-byte header, the
        // 8-byte serial and one check byte.
        while (received.size() < 13 + 21 && link.waitForReadyRead(10000))
            received += link.readAll();
        QCOMPARE(received.left(13), QByteArray::fromHex("51495254023001000000002d00"));
        QCOMPARE(received.mid(13 + 12, 8), QByteArray("X1234567"));
        finish(sim);

        QFile log(dir.filePath("probe.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Each log line is command, word and payload hex; with empty payloads the hex is empty,
        // which leaves the trailing space before each newline.
        QCOMPARE(log.readAll(), QByteArray("8203 1000 \n8007 100 \n"));
    }

    void printsThePtyPathFirst()
    {
        QProcess sim;
        sim.start(TQ70_SIM_PATH, {"--pty"});
        QVERIFY(sim.waitForStarted());
        const QByteArray path = firstLine(sim);
        // Passing the path as the message shows what was printed when the check fails.
        QVERIFY2(path.startsWith("/dev/pts/"), path.constData());
        finish(sim);
    }

    void rejectsABadScript()
    {
        QTemporaryDir dir;
        QFile script(dir.filePath("bad.script"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("8203 sing\n");
        script.close();
        QProcess sim;
        sim.start(TQ70_SIM_PATH, {"--listen", "127.0.0.4:0", "--script", script.fileName()});
        QVERIFY(sim.waitForFinished(10000));
        QVERIFY(sim.exitCode() != 0);
        // "sing" is no known action, so the error must point at the script's first line.
        QVERIFY(sim.readAllStandardError().contains("line 1"));
    }
};

QTEST_GUILESS_MAIN(SimCliTest)
#include "SimCliTest.moc"
