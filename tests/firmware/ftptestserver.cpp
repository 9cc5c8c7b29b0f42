/*
 * Runs the Python FTP server script as a child process, learns its port from the first line it
 * prints, and reads the log file the script writes into a temporary folder. start() must succeed
 * before port() means anything. The destructor always stops the process, first with SIGTERM, then
 * with SIGKILL if it lingers. commands() and waitForCommand() re-read the whole log on each call,
 * so their index counts from the first command the server ever logged, not from the current test.
 */
#include "ftptestserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <csignal>
#include <sys/types.h>

FtpTestServer::FtpTestServer(const QString& root, const QString& user, const QString& password,
                             const QStringList& extra)
    : m_root(root)
{
    // The script takes the root, user, password and log path in that order, then any extra
    // options.
    m_arguments = QStringList{QStringLiteral(TQ70_FTPSERVER_SCRIPT), root, user, password,
                              m_logDir.filePath(QStringLiteral("ftpserver.log"))} +
                  extra;
}

FtpTestServer::~FtpTestServer()
{
    stop();
}

bool FtpTestServer::hasIpv6Loopback()
{
    QTcpServer probe;
    // Listening succeeds only if ::1 exists. The probe socket closes when it goes out of scope.
    return probe.listen(QHostAddress::LocalHostIPv6);
}

bool FtpTestServer::start()
{
    // Stderr goes to the test's own stderr, so stdout carries only the port line read below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(TQ70_PYTHON), m_arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(15000);
    QByteArray line;
    // The line may arrive in pieces, so reads accumulate until a newline comes or 15 s pass in
    // all.
    while (!line.endsWith('\n') && !deadline.hasExpired()) {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        line += m_process.readLine();
    }
    if (!line.startsWith("PORT ")) {
        m_error = QStringLiteral("the FTP server did not start: ") + QString::fromUtf8(line);
        return false;
    }
    // "PORT 2121\n" gives 2121. A non-numeric port parses as 0 and start() reports failure.
    m_port = quint16(line.mid(5).trimmed().toUInt());
    return m_port != 0;
}

void FtpTestServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // Waits 5 s after SIGTERM before falling back to SIGKILL.
    if (!m_process.waitForFinished(5000)) {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }
}

QString FtpTestServer::log() const
{
    QFile file(m_logDir.filePath(QStringLiteral("ftpserver.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList FtpTestServer::commands() const
{
    QStringList received;
    const QStringList lines = log().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Only log lines with " <- " are received commands. The text after that marker is kept.
        const qsizetype at = line.indexOf(QLatin1String(" <- "));
        if (at >= 0)
            received << line.mid(at + 4);
    }
    return received;
}

bool FtpTestServer::waitForCommand(const QString& command, qsizetype from, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return commands().mid(from).contains(command); }, timeoutMs);
}
