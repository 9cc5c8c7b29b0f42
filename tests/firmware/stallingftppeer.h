// An FTP server in the test's own event loop that serves files from memory and falls silent where told:
// before its greeting, on a command, or half-way through a file's data. A file goes out in chunks with a
// pause between them. Its answer to QUIT can be set.
#pragma once

#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace fwtest {

class StallingFtpPeer : public QObject
{
public:
    enum class Silence { None, Greeting, Command, Transfer };

    // at: the verb that gets no reply (Command) or the file whose data stops half-way (Transfer).
    explicit StallingFtpPeer(Silence silence, QByteArray at = {})
        : m_silence(silence)
        , m_at(std::move(at))
    {
        connect(&m_control, &QTcpServer::newConnection, this, [this] { greet(); });
        connect(&m_data, &QTcpServer::newConnection, this, [this] {
            m_dataSocket = m_data.nextPendingConnection();
            sendWhenReady();
        });
        m_pause.setSingleShot(true);
        connect(&m_pause, &QTimer::timeout, this, [this] { sendChunk(); });
    }

    bool listen() { return m_control.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_control.serverPort(); }

    QMap<QByteArray, QByteArray> files;
    int chunks = 2;
    int pauseMs = 0;
    QStringList commands; // the command lines received
    // The reply to QUIT; empty: the peer closes the connection without one.
    QByteArray quitReply = "221 Bye";
    bool sessionEnded = false; // the control connection closed, from either side

private:
    void greet()
    {
        m_session = m_control.nextPendingConnection();
        connect(m_session, &QTcpSocket::disconnected, this, [this] { sessionEnded = true; });
        connect(m_session, &QTcpSocket::readyRead, this, [this] {
            while (m_session->canReadLine())
                answer(m_session->readLine().trimmed());
        });
        if (m_silence != Silence::Greeting)
            say("220 Ready");
    }

    void answer(const QByteArray& line)
    {
        commands << QString::fromLatin1(line);
        const qsizetype blank = line.indexOf(' ');
        const QByteArray verb = blank < 0 ? line : line.left(blank);
        const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1);
        if (m_silence == Silence::Command && verb == m_at)
            return;
        if (verb == "USER")
            return say("331 Password please");
        if (verb == "PASS")
            return say("230 Logged in");
        if (verb == "CWD")
            return say("250 Folder changed");
        if (verb == "TYPE")
            return say("200 Binary");
        if (verb == "SIZE")
            return say(files.contains(argument) ? "213 " + QByteArray::number(files[argument].size())
                                                : QByteArray("550 No such file"));
        if (verb == "PASV" && (m_data.isListening() || m_data.listen(QHostAddress::LocalHost)))
            return say("227 Entering Passive Mode (127,0,0,1," + QByteArray::number(m_data.serverPort() >> 8) + ',' +
                       QByteArray::number(m_data.serverPort() & 0xFF) + ')');
        if (verb == "RETR" && files.contains(argument)) {
            m_sending = argument;
            m_sent = 0;
            say("150 Opening data connection");
            return sendWhenReady();
        }
        if (verb == "QUIT")
            return quitReply.isEmpty() ? m_session->disconnectFromHost() : say(quitReply);
        say("550 Not here");
    }

    void say(const QByteArray& reply) { m_session->write(reply + "\r\n"); }

    void sendWhenReady()
    {
        if (m_dataSocket && !m_sending.isEmpty())
            sendChunk();
    }

    void sendChunk()
    {
        const QByteArray& file = files[m_sending];
        const bool stalls = m_silence == Silence::Transfer && m_sending == m_at;
        if (stalls && m_sent >= chunks / 2)
            return; // the connection stays open and nothing more comes
        const qsizetype size = (file.size() + chunks - 1) / chunks;
        m_dataSocket->write(file.mid(m_sent * size, size));
        if (++m_sent < chunks || stalls)
            return m_pause.start(pauseMs);
        m_dataSocket->disconnectFromHost();
        m_dataSocket = nullptr;
        m_sending.clear();
        say("226 Transfer complete");
    }

    Silence m_silence;
    QByteArray m_at;
    QTcpServer m_control;
    QTcpServer m_data;
    QPointer<QTcpSocket> m_session;
    QPointer<QTcpSocket> m_dataSocket;
    QTimer m_pause;
    QByteArray m_sending;
    int m_sent = 0;
};

} // namespace fwtest
