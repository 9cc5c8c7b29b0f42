/*
 * Splits the bytes of an FTP control connection into lines and groups them into replies, and reads
 * a data port or file size out of a reply's text. feed keeps a partial line in m_line across calls
 * and hands each complete line to takeLine. takeLine tracks an open multi-line reply through
 * m_multiCode and its running size through m_replySize. Any failure sets m_failed, which stays set
 * until reset().
 */
#include "ftpreplyparser.h"

namespace {

// The code of a reply line "ddd" followed by ' ' or '-' (or nothing); 0 when there is none.
int lineCode(const QByteArray& line)
{
    if (line.size() < 3)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9')
            return 0;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return 0;
    const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    // E.g. "250-Start" gives 250, while "099 x" or "600 x" give 0 because they are out of range.
    return code >= 100 && code < 600 ? code : 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool FtpReplyParser::feed(const QByteArray& bytes, QList<FtpReply>& replies)
{
    for (char c : bytes) {
        if (m_failed)
            return false;
        if (c != '\n') {
            // A line longer than MaxLineSize bytes, not counting its LF, fails the parser, and
            // none of its excess bytes are kept.
            if (m_line.size() >= MaxLineSize)
                m_failed = true;
            else
                m_line.append(c);
            continue;
        }
        // Lines may end in CR LF or in a bare LF; the CR is dropped before the line is parsed.
        if (m_line.endsWith('\r'))
            m_line.chop(1);
        const QByteArray line = m_line;
        m_line.clear();
        m_failed = !takeLine(line, replies);
    }
    return !m_failed;
}

void FtpReplyParser::reset()
{
    *this = FtpReplyParser();
}

bool FtpReplyParser::takeLine(const QByteArray& line, QList<FtpReply>& replies)
{
    // The +1 counts the LF, so a multi-line reply whose lines add up to more than MaxReplySize
    // fails even when each line is short.
    m_replySize += line.size() + 1;
    if (m_replySize > MaxReplySize)
        return false;
    const int code = lineCode(line);
    // Inside a multi-line reply, only a line with the same code followed by a space, or the bare
    // code, closes it. E.g. after "211-Features", both "211-x" and "200 y" are inner lines, and
    // "211 End" finishes the reply.
    if (m_multiCode) {
        if (code != m_multiCode || (line.size() > 3 && line[3] != ' '))
            return true; // a line inside the reply
    } else if (!code) {
        return false;
    } else if (line.size() > 3 && line[3] == '-') {
        m_multiCode = code;
        return true;
    }
    // The reply keeps only the closing line's text; a bare "ddd" gives an empty text.
    replies.append(FtpReply{code, line.mid(4)});
    m_multiCode = 0;
    m_replySize = 0;
    return true;
}

std::optional<quint16> parsePassivePort(const QByteArray& text)
{
    // The first run of six comma-separated numbers of 0 to 255.
    for (qsizetype start = 0; start < text.size(); ++start) {
        if (!isDigit(text[start]) || (start > 0 && isDigit(text[start - 1])))
            continue;
        int numbers[6];
        qsizetype at = start;
        int n = 0;
        for (; n < 6; ++n) {
            int value = 0;
            const qsizetype digits = at;
            while (at < text.size() && isDigit(text[at]) && at - digits < 3)
                value = value * 10 + (text[at++] - '0');
            // Each number has one to three digits and is at most 255; a digit right after the
            // third ends the run, so "1000" is not read as a number.
            if (at == digits || value > 255 || (at < text.size() && isDigit(text[at])))
                break;
            numbers[n] = value;
            if (n < 5) {
                if (at >= text.size() || text[at] != ',')
                    break;
                ++at;
            }
        }
        if (n == 6) {
            // E.g. "(192,168,1,2,19,137)" gives 19 * 256 + 137 = 5001.
            const int port = numbers[4] * 256 + numbers[5];
            if (port == 0)
                return std::nullopt;
            return quint16(port);
        }
    }
    return std::nullopt;
}

std::optional<quint16> parseExtendedPassivePort(const QByteArray& text)
{
    const qsizetype open = text.indexOf('(');
    if (open < 0 || open + 4 >= text.size())
        return std::nullopt;
    const char d = text[open + 1];
    if (d < '!' || d > '~' || isDigit(d) || text[open + 2] != d || text[open + 3] != d)
        return std::nullopt;
    qsizetype at = open + 4;
    quint32 port = 0;
    // At most five digits are read; a sixth leaves a digit where the closing delimiter should be,
    // so the reply is rejected.
    for (; at < text.size() && isDigit(text[at]) && at - open - 4 < 5; ++at)
        port = port * 10 + quint32(text[at] - '0');
    const bool closed = at + 1 < text.size() && text[at] == d && text[at + 1] == ')';
    if (at == open + 4 || !closed || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

std::optional<qint64> parseSizeReply(const QByteArray& text)
{
    const QByteArray digits = text.trimmed();
    // At most eighteen digits keep the value below 10^18, so the sum cannot overflow qint64; a
    // sign or any non-digit inside fails.
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    qint64 size = 0;
    for (char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        size = size * 10 + (c - '0');
    }
    return size;
}
