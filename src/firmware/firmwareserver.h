// The firmware server the wizard downloads from, as the settings name it: "FirmwareServer/host" holds the
// host name, optionally followed by ":port" (21 when absent), "FirmwareServer/login" the one word that is
// both user name and password. Neither has a built-in value.
#pragma once

#include <QString>

struct FirmwareServer
{
    static constexpr quint16 DefaultPort = 21;

    QString address; // the host setting as stored, shown to the operator
    QString host;    // empty when the address is missing or malformed
    quint16 port = DefaultPort;
    QString login;

    static FirmwareServer fromSettings();
    // Splits "name", "name:port", "[v6]:port" or a bare IPv6 address.
    static FirmwareServer parse(const QString& address, const QString& login);

    bool usable() const { return !host.isEmpty(); }
};
