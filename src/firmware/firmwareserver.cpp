/*
 * Reads the firmware server's host and login from QSettings and splits the host text into a name
 * and a port. host is left empty whenever the address or its port does not parse.
 */
#include "firmwareserver.h"

#include <QSettings>

namespace {

const QString HostKey = QStringLiteral("FirmwareServer/host");
const QString LoginKey = QStringLiteral("FirmwareServer/login");

bool readPort(const QString& text, quint16& port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // Zero and anything above 65535 are refused, and a refused port leaves the caller's port
    // untouched.
    if (!ok || value == 0 || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

} // namespace

FirmwareServer FirmwareServer::fromSettings()
{
    const QSettings settings;
    return parse(settings.value(HostKey).toString(), settings.value(LoginKey).toString());
}

FirmwareServer FirmwareServer::parse(const QString& address, const QString& login)
{
    FirmwareServer server;
    server.address = address.trimmed();
    server.login = login;
    const QString text = server.address;
    QString host = text;
    bool ok = true;
    // Bracketed form: "[::1]:2121" gives host "::1" and port 2121. A missing ']' empties host, and
    // any text after ']' must be ':' followed by a valid port.
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        const QString rest = close < 0 ? QString() : text.mid(close + 1);
        host = close < 0 ? QString() : text.mid(1, close - 1);
        if (!rest.isEmpty())
            ok = rest.startsWith(QLatin1Char(':')) && readPort(rest.mid(1), server.port);
    } else if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        host = text.left(colon);
        ok = readPort(text.mid(colon + 1), server.port);
    }
    // A bad port also empties host, so usable() is false rather than falling back to port 21.
    const bool blank = host.isEmpty() || host.contains(QLatin1Char(' '));
    server.host = ok && !blank ? host : QString();
    return server;
}
