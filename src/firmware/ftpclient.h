// A small FTP client: the commands the firmware download uses, queued the way QFtp queues them.
// Transfers are binary and passive (EPSV on IPv6, PASV on IPv4); the data connection always goes to the
// control connection's peer. A command whose server stays silent for the time-out fails; close() alone
// never fails on the server's account, since the connection ends either way.
#pragma once

#include "ftpreplyparser.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <optional>

class QIODevice;
class QTcpSocket;

class FtpClient : public QObject
{
    Q_OBJECT

public:
    enum Command { None, ConnectToHost, Login, Close, Cd, Get };
    Q_ENUM(Command)

    static constexpr int DefaultTimeoutMs = 30000;

    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    // How long a running command waits for the server to connect, answer or move data (tests shorten it).
    void setTimeout(int ms);

    // Each returns the command's id at once. Commands run one after the other in the order queued and
    // commandFinished(id, error) reports each end; a failed command drops every command still pending.
    // An argument holding CR, LF or NUL is never sent: its command fails.
    int connectToHost(const QString& host, quint16 port = 21);
    int login(const QString& user, const QString& password);
    int cd(const QString& dir);
    // Writes the file into device (open for writing); a maxBytes above 0 fails a larger file.
    int get(const QString& file, QIODevice* device, qint64 maxBytes = 0);
    int close();

    // Drops the pending commands and the connection; a running command finishes with an error at once.
    void abort();

    // The running command; while commandFinished is emitted, the one that finished.
    Command currentCommand() const;
    bool hasPendingCommands() const;
    // Why the last command failed, as the socket or the server said it.
    QString errorString() const;
    // Whether the last command failed because the server went silent.
    bool timedOut() const;

signals:
    void commandFinished(int id, bool error);
    void dataTransferProgress(qint64 done, qint64 total);

private:
    struct Request
    {
        int id = 0;
        Command command = None;
        QStringList args;
        QPointer<QIODevice> device;
        qint64 maxBytes = 0;
    };
    enum class Step { Idle, Greeting, User, Password, Cwd, Type, Size, Passive, DataConnecting, Retrieve, Quit };

    int enqueue(Command command, const QStringList& args, QIODevice* device = nullptr, qint64 maxBytes = 0);
    void scheduleNext();
    void startNext();
    void start();
    bool connected() const;
    bool extendedPassive() const;
    void send(const char* verb, const QString& argument = QString());

    void controlReadyRead();
    void controlLost(const QString& reason);
    void reply(const FtpReply& reply);
    void replyToTransfer(const FtpReply& reply);
    void openDataConnection(const FtpReply& reply);
    void dataReadyRead();
    void dataClosed();
    void finishTransferWhenDone();
    void keepWaiting();
    void giveUp();

    void succeed();
    void fail(const QString& error);
    void endSession();
    void finish(bool error);
    void dropControl();
    void dropData();
    void dropSocket(QTcpSocket*& socket);

    QList<Request> m_pending;
    std::optional<Request> m_current;
    Command m_finishing = None; // reported by currentCommand() while commandFinished is emitted
    int m_lastId = 0;
    bool m_startQueued = false;
    QString m_error;
    bool m_timedOut = false;
    QTimer m_silence; // runs while a command waits on the server

    QTcpSocket* m_control = nullptr;
    QTcpSocket* m_data = nullptr;
    FtpReplyParser m_parser;
    Step m_step = Step::Idle;
    bool m_replyOwed = false; // a command was sent and its final reply has not come

    qint64 m_total = -1; // the file's size when the server told it
    qint64 m_done = 0;
    bool m_transferReplied = false;
    bool m_dataClosed = false;
};
