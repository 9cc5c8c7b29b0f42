/*
 * Queries one host for its device list. seekForDevices drops any earlier socket state and
 * connects, connected() sends the request, and readDeviceList parses the reply into the kept hash,
 * then emits devicesFound and closes the socket. The reply is a two-byte big-endian length
 * followed by that many bytes of text. m_expectedLength carries the parsed length across readyRead
 * calls, with zero meaning the prefix is still unread.
 */
#include "mxxnetseeker.h"

#include <QTcpSocket>
#include <QtEndian>

#include <cstdio>

namespace {

const QByteArray ListRequest("list", 5); // with its terminating zero

} // namespace

MXXNetSeeker::MXXNetSeeker(const QString& host, quint16 port, QObject* parent)
    : QObject(parent)
    , m_deviceList(std::make_unique<VirtualDeviceList>())
    , m_socket(new QTcpSocket(this))
    , m_host(host)
    , m_port(port)
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    QObject::connect(m_socket, &QTcpSocket::readyRead, this, &MXXNetSeeker::readDeviceList);
    QObject::connect(m_socket, &QTcpSocket::connected, this, &MXXNetSeeker::connected);
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, this, &MXXNetSeeker::connectionError);
}

MXXNetSeeker::~MXXNetSeeker() = default;

void MXXNetSeeker::seekForDevices()
{
    // Forgets any length left over from an aborted earlier reply, so the next bytes are read as a
    // fresh prefix.
    m_expectedLength = 0;
    m_socket->abort();
    m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite);
}

void MXXNetSeeker::connected()
{
    m_socket->write(ListRequest);
}

void MXXNetSeeker::connectionError(QAbstractSocket::SocketError error)
{
    std::fprintf(stdout, "Net seeker error %d\n", int(error));
    std::fflush(stdout);
}

void MXXNetSeeker::readDeviceList()
{
    // A prefix of zero also passes the later checks: it reads nothing and emits an empty list.
    if (m_expectedLength == 0) {
        if (m_socket->bytesAvailable() < 2)
            return;
        uchar length[2];
        m_socket->read(reinterpret_cast<char*>(length), 2);
        m_expectedLength = qFromBigEndian<quint16>(length);
    }
    if (m_socket->bytesAvailable() < m_expectedLength)
        return;

    const QByteArray reply = m_socket->read(m_expectedLength);
    if (reply.size() == m_expectedLength) {
        // The text ends at the first zero byte when the reply holds one.
        const int end = reply.indexOf('\0');
        const QString text = QString::fromUtf8(end < 0 ? reply : reply.left(end));
        m_deviceList->clear();
        // For example, "a|1 b" stores a→1 and b→empty. A repeated key keeps its last value, and
        // the list is cleared first, so only this reply's entries remain.
        for (const QString& entry : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList pieces = entry.split(QLatin1Char('|'), Qt::KeepEmptyParts);
            m_deviceList->insert(pieces.at(0), pieces.size() > 1 ? pieces.at(1) : QString());
        }
        emit devicesFound(m_host, *m_deviceList);
    }
    // The socket is closed after every completed read, so a further reply needs a new
    // seekForDevices.
    m_socket->abort();
}
