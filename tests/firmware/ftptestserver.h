// Runs tests/firmware/ftpserver.py (pyftpdlib) on a free loopback port for the life of the object.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class FtpTestServer
{
public:
    // Serves root to the user; extra arguments go to the script (e.g. "--masquerade", address).
    FtpTestServer(const QString& root, const QString& user, const QString& password,
                  const QStringList& extra = QStringList());
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Starts the server and waits until it listens; false (with the reason in error()) when it does not.
    bool start();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

    // Whether the machine can listen on ::1.
    static bool hasIpv6Loopback();

    // Everything the server logged so far.
    QString log() const;
    // The command lines it received, in order (a password shows as "PASS ******").
    QStringList commands() const;
    // Waits until the server has received the command, counting from the from-th command.
    bool waitForCommand(const QString& command, qsizetype from = 0, int timeoutMs = 5000) const;

private:
    void stop();

    QString m_root;
    QStringList m_arguments;
    QTemporaryDir m_logDir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
