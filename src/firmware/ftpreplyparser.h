// Replies of an FTP server's control connection: "ddd text" lines, or a "ddd-" line up to the first line
// beginning with the same "ddd ".
#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

struct FtpReply
{
    int code = 0;    // 100 .. 599
    QByteArray text; // the last line's text after the code
};

class FtpReplyParser
{
public:
    static constexpr qsizetype MaxLineSize = 4096;
    static constexpr qsizetype MaxReplySize = 64 * 1024;

    // Adds received bytes; each reply they complete is appended to replies. False once the bytes break the
    // reply format or its limits; the parser then takes nothing more until reset().
    bool feed(const QByteArray& bytes, QList<FtpReply>& replies);
    void reset();

private:
    bool takeLine(const QByteArray& line, QList<FtpReply>& replies);

    QByteArray m_line;
    int m_multiCode = 0; // the code of an open multi-line reply
    qsizetype m_replySize = 0;
    bool m_failed = false;
};

// The data port of a 227 reply's six numbers h1,h2,h3,h4,p1,p2; the address they name is not used.
std::optional<quint16> parsePassivePort(const QByteArray& text);
// The data port of a 229 reply's "(<d><d><d>port<d>)", d one printable character other than a digit.
std::optional<quint16> parseExtendedPassivePort(const QByteArray& text);
// The size of a 213 reply.
std::optional<qint64> parseSizeReply(const QByteArray& text);
