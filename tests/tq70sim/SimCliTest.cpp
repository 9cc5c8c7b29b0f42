#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class SimCliTest : public QObject
{
    Q_OBJECT

private:
    static QByteArray firstLine(QProcess &sim)
    {
        while (!sim.canReadLine())
            if (!sim.waitForReadyRead(10000))
                return {};
        return sim.readLine().trimmed();
    }

    static void finish(QProcess &sim)
    {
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
        sim.start(TQ70_SIM_PATH, {"--listen", "127.0.0.4:0", "--serial", "X1234567", "--script", script.fileName(),
                                  "--log", dir.filePath("probe.log")});
        QVERIFY(sim.waitForStarted());
        bool ok = false;
        const int port = firstLine(sim).toInt(&ok);
        QVERIFY(ok);
        QVERIFY(port > 0);
        finish(sim);
    }

    void printsThePtyPathFirst()
    {
        QProcess sim;
        sim.start(TQ70_SIM_PATH, {"--pty"});
        QVERIFY(sim.waitForStarted());
        const QByteArray path = firstLine(sim);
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
        QVERIFY(sim.readAllStandardError().contains("line 1"));
    }
};

QTEST_GUILESS_MAIN(SimCliTest)
#include "SimCliTest.moc"
