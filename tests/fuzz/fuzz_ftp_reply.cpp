// Replies on an FTP server's control connection, in two pieces split where the first byte says, and the
// passive-mode, extended passive-mode and size replies read from them.
#include "ftpreplyparser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype split = qMin<qsizetype>(data[0], bytes.size());
    FtpReplyParser parser;
    QList<FtpReply> replies;
    if (parser.feed(bytes.left(split), replies))
        parser.feed(bytes.mid(split), replies);
    for (const FtpReply& reply : replies) {
        if (reply.code < 100 || reply.code > 599 || reply.text.size() > FtpReplyParser::MaxLineSize)
            __builtin_trap();
        parsePassivePort(reply.text);
        const std::optional<quint16> port = parseExtendedPassivePort(reply.text);
        if (port && *port == 0)
            __builtin_trap();
        const std::optional<qint64> size = parseSizeReply(reply.text);
        if (size && *size < 0)
            __builtin_trap();
    }
    return 0;
}
