/*
 * Builds a Base64 token from a text and a key. Both are cut at their first NUL, then each byte of
 * the text is XORed with the key's bytes, which repeat as often as needed.
 */
#include "Passphrase.h"

#include <QByteArray>

namespace {

// Encodes the text as UTF-8 and drops everything from the first zero byte on, so a U+0000 in the
// text or the key ends it.
QByteArray bytesToFirstZero(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

} // namespace

Passphrase::Passphrase(QObject* parent)
    : QObject(parent)
{
}

QString Passphrase::encode(const QString& text, const QString& key)
{
    const QByteArray keyBytes = bytesToFirstZero(key);
    // An empty key returns before the loop, where i % keyBytes.size() would divide by zero.
    if (keyBytes.isEmpty())
        return QString();
    QByteArray bytes = bytesToFirstZero(text);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ keyBytes[i % keyBytes.size()]);
    return QString::fromLatin1(bytes.toBase64());
}
