/*
 * Runs FTP commands one at a time from a queue. Each call returns an id, startNext takes the head
 * from the event loop, start sends the first verb, and reply() advances the Step until succeed or
 * fail. Both go through finish, which emits commandFinished and schedules the next command. A get
 * walks TYPE, SIZE, passive mode, the data connection and RETR, and ends only once both the final
 * reply and the data socket's close have come. One single-shot timer, restarted whenever the
 * server is heard from, fails a silent command; a failure empties the queue and drops the control
 * connection while a reply is still owed.
 */
#include "ftpclient.h"

#include <QIODevice>
#include <QMetaObject>
#include <QTcpSocket>

namespace {

bool sendable(const QString& argument)
{
    // A CR or LF would split the command line in two; start() fails such a command before anything
    // is written.
    return !argument.contains(QLatin1Char('\r')) && !argument.contains(QLatin1Char('\n')) &&
           !argument.contains(QChar(0));
}

int replyClass(const FtpReply& reply)
{
    // Only the first digit counts: 331 gives 3, 150 gives 1, a preliminary reply.
    return reply.code / 100;
}

QString replyText(const FtpReply& reply)
{
    return QString::fromUtf8(reply.text).trimmed();
}

} // namespace

FtpClient::FtpClient(QObject* parent)
    : QObject(parent)
{
    // Fires once per silence; keepWaiting restarts it and finish stops it.
    m_silence.setSingleShot(true);
    m_silence.setInterval(DefaultTimeoutMs);
    connect(&m_silence, &QTimer::timeout, this, &FtpClient::giveUp);
}

FtpClient::~FtpClient()
{
    // The sockets go with their parent; nothing they report reaches this half-destroyed object.
    if (m_control)
        m_control->disconnect(this);
    if (m_data)
        m_data->disconnect(this);
}

void FtpClient::setTimeout(int ms)
{
    m_silence.setInterval(ms);
}

int FtpClient::connectToHost(const QString& host, quint16 port)
{
    return enqueue(ConnectToHost, {host, QString::number(port)});
}

int FtpClient::login(const QString& user, const QString& password)
{
    return enqueue(Login, {user, password});
}

int FtpClient::cd(const QString& dir)
{
    return enqueue(Cd, {dir});
}

int FtpClient::get(const QString& file, QIODevice* device, qint64 maxBytes)
{
    return enqueue(Get, {file}, device, maxBytes);
}

int FtpClient::close()
{
    return enqueue(Close, {});
}

void FtpClient::abort()
{
    // A time-out from before the abort is no longer reported, and the queue is emptied first so
    // that finish schedules nothing.
    m_timedOut = false;
    m_pending.clear();
    dropData();
    dropControl();
    // Only a running command reports; with nothing running, the queue is emptied without a signal.
    if (m_current) {
        m_error = tr("Aborted");
        finish(true);
    }
}

FtpClient::Command FtpClient::currentCommand() const
{
    return m_current ? m_current->command : m_finishing;
}

bool FtpClient::hasPendingCommands() const
{
    return !m_pending.isEmpty();
}

QString FtpClient::errorString() const
{
    return m_error;
}

bool FtpClient::timedOut() const
{
    return m_timedOut;
}

int FtpClient::enqueue(Command command, const QStringList& args, QIODevice* device, qint64 maxBytes)
{
    Request request;
    // Ids start at 1 and increase with each call.
    request.id = ++m_lastId;
    request.command = command;
    request.args = args;
    request.device = device;
    request.maxBytes = maxBytes;
    m_pending.append(request);
    scheduleNext();
    return request.id;
}

// Commands start from the event loop, so every id is known before any command reports.
void FtpClient::scheduleNext()
{
    // m_startQueued keeps a single startNext in flight; while a command runs, finish schedules the
    // next one instead.
    if (m_startQueued || m_current || m_pending.isEmpty())
        return;
    m_startQueued = true;
    QMetaObject::invokeMethod(this, &FtpClient::startNext, Qt::QueuedConnection);
}

void FtpClient::startNext()
{
    m_startQueued = false;
    // Re-checked because abort or a finishing command may have changed the queue since the call
    // was queued.
    if (m_current || m_pending.isEmpty())
        return;
    m_current = m_pending.takeFirst();
    m_timedOut = false;
    keepWaiting();
    start();
}

void FtpClient::start()
{
    const Request& request = *m_current;
    for (const QString& argument : request.args)
        if (!sendable(argument))
            return fail(tr("An argument holds a line break or a zero character"));
    // ConnectToHost opens the connection and Close can succeed without one; every other command
    // needs a live control socket.
    if (request.command != ConnectToHost && request.command != Close && !connected())
        return fail(tr("Not connected"));

    switch (request.command) {
    case ConnectToHost: {
        // A new connection discards the old sockets and parser state, so leftovers of an earlier
        // session are never read as replies.
        dropData();
        dropControl();
        m_parser.reset();
        m_control = new QTcpSocket(this);
        connect(m_control, &QTcpSocket::readyRead, this, &FtpClient::controlReadyRead);
        connect(m_control, &QTcpSocket::disconnected, this, [this] { controlLost(tr("Connection closed")); });
        connect(m_control, &QTcpSocket::errorOccurred, this,
                [this] { controlLost(m_control->errorString()); });
        m_step = Step::Greeting;
        // The greeting counts as an owed reply, so a failure before it arrives drops the control
        // socket.
        m_replyOwed = true;
        m_control->connectToHost(request.args[0], request.args[1].toUShort());
        return;
    }
    case Login:
        m_step = Step::User;
        return send("USER", request.args[0]);
    case Cd:
        m_step = Step::Cwd;
        return send("CWD", request.args[0]);
    case Get:
        if (!request.device || !request.device->isWritable())
            return fail(tr("The download target is not open for writing"));
        // Per-transfer state starts afresh; -1 marks an unknown size.
        m_total = -1;
        m_done = 0;
        m_transferReplied = false;
        m_dataClosed = false;
        m_step = Step::Type;
        return send("TYPE", QStringLiteral("I"));
    case Close:
        if (!connected())
            return succeed();
        m_step = Step::Quit;
        return send("QUIT");
    case None:
        break;
    }
}

bool FtpClient::connected() const
{
    return m_control && m_control->state() == QAbstractSocket::ConnectedState;
}

// PASV names an IPv4 port only.
bool FtpClient::extendedPassive() const
{
    return m_control->peerAddress().protocol() == QAbstractSocket::IPv6Protocol;
}

void FtpClient::send(const char* verb, const QString& argument)
{
    QByteArray line(verb);
    // An empty argument sends the verb alone, as in "QUIT\r\n".
    if (!argument.isEmpty())
        line += ' ' + argument.toUtf8();
    m_replyOwed = true;
    keepWaiting();
    m_control->write(line + "\r\n");
}

void FtpClient::controlReadyRead()
{
    QList<FtpReply> replies;
    const QByteArray bytes = m_control->readAll();
    // An empty read does not restart the time-out.
    if (!bytes.isEmpty())
        keepWaiting();
    // Replies parsed before any malformed input are still handled before the connection is
    // dropped.
    const bool wellFormed = m_parser.feed(bytes, replies);
    // A command finishing may queue or drop commands, or delete this client.
    QPointer<FtpClient> self(this);
    for (const FtpReply& each : replies) {
        reply(each);
        if (!self)
            return;
    }
    if (!wellFormed) {
        dropControl();
        // An idle client just loses the connection; a running command fails, and during QUIT fail
        // ends the session instead.
        if (m_current && m_step != Step::Idle)
            fail(tr("The server's reply is malformed"));
    }
}

void FtpClient::controlLost(const QString& reason)
{
    // A loss while idle is silent; the next command then fails with "Not connected".
    if (!m_current || m_step == Step::Idle)
        return;
    fail(reason);
}

void FtpClient::reply(const FtpReply& reply)
{
    // A 1xx during RETR or the greeting is skipped without touching m_replyOwed; any other 1xx
    // falls through to its step.
    if (replyClass(reply) == 1) {
        if (m_step == Step::Retrieve)
            return; // the transfer starts; its final reply follows
        if (m_step == Step::Greeting)
            return; // ready in a while
    }
    // A final reply clears m_replyOwed, while a 1xx keeps it as it was.
    m_replyOwed = replyClass(reply) == 1 && m_replyOwed;
    if (!m_current || m_step == Step::Idle)
        return; // nothing asked; a closing 421 shows as the connection's loss

    const bool positive = replyClass(reply) == 2;
    switch (m_step) {
    case Step::Greeting:
        // Only 220 completes the greeting; a 421, for example, fails the connect.
        return reply.code == 220 ? succeed() : fail(replyText(reply));
    case Step::User:
        // 331 asks for the password; a 2xx here ends the login without PASS.
        if (reply.code == 331) {
            m_step = Step::Password;
            return send("PASS", m_current->args[1]);
        }
        return positive ? succeed() : fail(replyText(reply));
    case Step::Password:
    case Step::Cwd:
        return positive ? succeed() : fail(replyText(reply));
    case Step::Quit:
        // Any reply to QUIT, error codes included, ends the session.
        return endSession();
    case Step::Type:
    case Step::Size:
    case Step::Passive:
    case Step::DataConnecting:
    case Step::Retrieve:
        return replyToTransfer(reply);
    case Step::Idle:
        break;
    }
}

// The steps of a get: TYPE I, SIZE, EPSV or PASV, the data connection, RETR.
void FtpClient::replyToTransfer(const FtpReply& reply)
{
    const Request& request = *m_current;
    switch (m_step) {
    case Step::Type:
        if (replyClass(reply) != 2)
            return fail(replyText(reply));
        m_step = Step::Size;
        return send("SIZE", request.args[0]);
    case Step::Size:
        // A server without SIZE still transfers; the size then stays unknown.
        if (reply.code == 213) {
            const std::optional<qint64> size = parseSizeReply(reply.text);
            // With maxBytes 1000 and a SIZE of 2048, the get fails before a data connection opens.
            // A SIZE text that does not parse leaves the size unknown.
            if (size && request.maxBytes > 0 && *size > request.maxBytes)
                return fail(tr("The file is larger than %1 bytes").arg(request.maxBytes));
            m_total = size.value_or(-1);
        }
        // Any reply other than 213 still moves on to passive mode.
        m_step = Step::Passive;
        return send(extendedPassive() ? "EPSV" : "PASV");
    case Step::Passive:
        // EPSV must answer 229 and PASV 227; any other code fails the get.
        return reply.code == (extendedPassive() ? 229 : 227) ? openDataConnection(reply) : fail(replyText(reply));
    case Step::DataConnecting:
        // Any reply while the data socket is still connecting fails the get.
        return fail(replyText(reply));
    case Step::Retrieve:
        if (replyClass(reply) != 2)
            return fail(replyText(reply));
        // The final reply and the data close may come in either order; finishTransferWhenDone
        // waits for both flags.
        m_transferReplied = true;
        return finishTransferWhenDone();
    default:
        break;
    }
}

void FtpClient::openDataConnection(const FtpReply& reply)
{
    const std::optional<quint16> port =
        extendedPassive() ? parseExtendedPassivePort(reply.text) : parsePassivePort(reply.text);
    if (!port)
        return fail(tr("The server's passive mode reply names no port"));
    m_data = new QTcpSocket(this);
    // RETR is sent only once the data connection is up, so the server has somewhere to send the
    // file.
    connect(m_data, &QTcpSocket::connected, this, [this] {
        keepWaiting();
        m_step = Step::Retrieve;
        send("RETR", m_current->args[0]);
    });
    connect(m_data, &QTcpSocket::readyRead, this, &FtpClient::dataReadyRead);
    connect(m_data, &QTcpSocket::disconnected, this, &FtpClient::dataClosed);
    connect(m_data, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError && m_step == Step::Retrieve)
            return; // the end of the file; disconnected() follows
        fail(m_data->errorString());
    });
    m_step = Step::DataConnecting;
    // Never where the reply points: only to the server this client is talking to.
    m_data->connectToHost(m_control->peerAddress(), *port);
}

void FtpClient::dataReadyRead()
{
    const Request& request = *m_current;
    const QByteArray bytes = m_data->readAll();
    if (bytes.isEmpty())
        return;
    keepWaiting();
    m_done += bytes.size();
    // Bytes are counted before writing, so an excess chunk is never stored: with maxBytes 1000 and
    // two chunks of 600, the second brings the count to 1200 and fails.
    if (request.maxBytes > 0 && m_done > request.maxBytes)
        return fail(tr("The file is larger than %1 bytes").arg(request.maxBytes));
    // A target device deleted mid-transfer or a short write fails the get.
    if (!request.device || request.device->write(bytes) != bytes.size())
        return fail(tr("The download cannot be stored"));
    // An unknown size is reported as a total of 0.
    emit dataTransferProgress(m_done, qMax<qint64>(m_total, 0));
}

void FtpClient::dataClosed()
{
    // A close before RETR was sent, for instance while connecting, fails the get.
    if (m_step != Step::Retrieve)
        return fail(tr("The data connection closed early"));
    QPointer<FtpClient> self(this);
    // Drains the bytes still buffered first; a failure there sets Step to Idle, which the next
    // check catches.
    dataReadyRead();
    if (!self || m_step != Step::Retrieve)
        return;
    m_dataClosed = true;
    finishTransferWhenDone();
}

void FtpClient::finishTransferWhenDone()
{
    if (!m_transferReplied || !m_dataClosed)
        return;
    // With a known size of 2048, receiving 2000 bytes fails; with an unknown size, any count is
    // accepted.
    if (m_total >= 0 && m_done != m_total)
        return fail(tr("The transfer ended after %1 of %2 bytes").arg(m_done).arg(m_total));
    succeed();
}

// A full time-out for the running command, from its start and again whenever the server is heard from.
void FtpClient::keepWaiting()
{
    if (m_current)
        m_silence.start();
}

void FtpClient::giveUp()
{
    if (!m_current)
        return;
    if (m_step == Step::Quit)
        return endSession(); // no time-out: the session is over whether the server says so or not
    // The interval is shown in seconds: 30000 ms gives "30".
    const QString error = tr("The server sent nothing for %1 s").arg(m_silence.interval() / 1000.0);
    // Set before fail, so slots of commandFinished already see the time-out.
    m_timedOut = true;
    fail(error);
}

void FtpClient::succeed()
{
    finish(false);
}

void FtpClient::fail(const QString& error)
{
    // A failure during QUIT still counts as a completed close.
    if (m_step == Step::Quit)
        return endSession();
    m_error = error;
    // The queue is emptied before finish, so scheduleNext finds nothing to start.
    m_pending.clear();
    dropData();
    // A reply still owed would answer the next command: start afresh instead.
    if (m_replyOwed)
        dropControl();
    finish(true);
}

// Whatever becomes of QUIT (a reply, silence, a malformed reply, a lost connection), the close succeeds.
void FtpClient::endSession()
{
    dropControl();
    succeed();
}

void FtpClient::finish(bool error)
{
    if (!m_current)
        return;
    m_silence.stop();
    dropData();
    m_step = Step::Idle;
    // A copy is kept because m_current is cleared before the signal, and a slot may queue new
    // commands.
    const Request done = *m_current;
    m_current.reset();
    m_finishing = done.command;
    QPointer<FtpClient> self(this);
    emit commandFinished(done.id, error);
    // A slot may have deleted this client; nothing further is touched then.
    if (!self)
        return;
    m_finishing = None;
    scheduleNext();
}

void FtpClient::dropControl()
{
    dropSocket(m_control);
    // Without a control socket, no reply can still be owed.
    m_replyOwed = false;
}

void FtpClient::dropData()
{
    dropSocket(m_data);
}

// Nothing the socket still reports reaches this client; it goes once control is back in the event loop.
void FtpClient::dropSocket(QTcpSocket*& socket)
{
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    // Taking the pointer by reference lets the caller's member be cleared here.
    socket = nullptr;
}
