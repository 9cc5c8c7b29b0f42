/*
 * Parses the server's information file. The bytes are cut at the first zero, the first "version:"
 * and "file:" entries are located, and a major.minor pair and a blank-delimited name are read
 * after them, with integers read by scanf-like rules.
 */
#include "firmwareinfo.h"

#include <climits>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal int as scanf's "%d" reads it (leading white space, optional sign); refuses one out of range.
bool readInt(const QByteArray& text, qsizetype& at, int& value)
{
    qsizetype i = at;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const qsizetype digits = i;
    qint64 magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Letting the magnitude reach INT_MAX + 1 admits "-2147483648"; stopping there also keeps
        // the 64-bit sum from overflowing on long runs of digits.
        if (magnitude > qint64(INT_MAX) + 1)
            return false;
    }
    // No digit after the optional blanks and sign, as in " -x", fails and leaves at unchanged.
    if (i == digits)
        return false;
    const qint64 signedValue = negative ? -magnitude : magnitude;
    // Rejects the positive INT_MAX + 1 that the loop let through for the negative case.
    if (signedValue > INT_MAX)
        return false;
    // value and at change only on success, so a caller's position stays put after a failed read.
    value = int(signedValue);
    at = i;
    return true;
}

// The text after the first occurrence of key, or nothing.
bool after(const QByteArray& text, const char* key, QByteArray& rest)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return false;
    rest = text.mid(at + qsizetype(qstrlen(key)));
    return true;
}

} // namespace

bool readVersionPair(const QByteArray& text, int& major, int& minor)
{
    qsizetype at = 0;
    if (!readInt(text, at, major))
        return false;
    // No blank may precede the point: "1 .2" fails, while "1. 2" passes because readInt skips the
    // blank before the minor.
    if (at >= text.size() || text[at] != '.')
        return false;
    ++at;
    return readInt(text, at, minor);
}

FirmwareInfo parseFirmwareInfo(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    const QByteArray text = end < 0 ? bytes : bytes.left(end);
    FirmwareInfo info;
    QByteArray rest;
    if ((info.hasVersion = after(text, "version:", rest)))
        info.versionRead = readVersionPair(rest, info.major, info.minor);
    if ((info.hasFile = after(text, "file:", rest))) {
        qsizetype from = 0;
        while (from < rest.size() && isBlank(rest[from]))
            ++from;
        qsizetype to = from;
        while (to < rest.size() && !isBlank(rest[to]))
            ++to;
        // A name longer than MaxNameSize leaves fileName empty while hasFile stays true.
        if (to - from <= FirmwareInfo::MaxNameSize)
            info.fileName = QString::fromUtf8(rest.mid(from, to - from));
    }
    return info;
}
