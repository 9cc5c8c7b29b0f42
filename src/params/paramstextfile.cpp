/*
 * Loads and saves parameter files as lists of lines. readLines rejects a file once its reported
 * size or the bytes actually read pass maxFileSize. It then decodes the bytes with the encoding a
 * byte-order mark names, or else the system encoding, and splits them into lines without their
 * line ends. writeLines refuses any line that hasLineBreak flags, so each entry comes back as
 * exactly one line when read. It then encodes the text in the system encoding and returns the
 * result of wholefile::write.
 */
#include "paramstextfile.h"

#include "wholefile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// What the file holds, the buffer growing with what arrives; false on a read error or beyond the cap.
bool readCapped(QFile& file, QByteArray& bytes)
{
    char chunk[16 * 1024];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(chunk, n);
        // Checked after each chunk, so the buffer grows at most one chunk past the cap before
        // reading stops.
        if (bytes.size() > ParamsTextFile::maxFileSize)
            return false;
    }
}

} // namespace

bool ParamsTextFile::readLines(const QString& fileName, QStringList& lines, QString& error)
{
    lines.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    QByteArray bytes;
    // The reported size rejects a large file before any read; readCapped counts the bytes it
    // actually gets, which also covers a size() that differs from the content.
    if (file.size() > maxFileSize || !readCapped(file, bytes)) {
        // A device error wins; when there is none, the failure came from the size cap.
        error = file.error() != QFileDevice::NoError
                    ? file.errorString()
                    : QStringLiteral("the file is larger than %1 bytes").arg(maxFileSize);
        return false;
    }
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::System));
    const QString text = decoder.decode(bytes);
    lines = text.split(QLatin1Char('\n'));
    // A final line end leaves an empty last element, dropped here, and an empty file becomes an
    // empty list. Example: "a\r\nb\n" splits into "a\r", "b", "" and ends as "a", "b".
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return true;
}

bool ParamsTextFile::writeLines(const QString& fileName, const QStringList& lines, QString& error)
{
    QString text;
    for (const QString& line : lines) {
        if (hasLineBreak(line)) {
            error = QStringLiteral("a line holds a line break: %1").arg(line.simplified());
            return false;
        }
        text += line + QLatin1Char('\n');
    }
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray bytes = encoder.encode(text);
    // Characters the system encoding cannot represent set the error, and nothing is written.
    if (encoder.hasError()) {
        error = QStringLiteral("the text cannot be written in the system encoding");
        return false;
    }
    return wholefile::write(fileName, bytes, &error);
}

bool ParamsTextFile::hasLineBreak(const QString& text)
{
    for (const QChar c : text) {
        // '\r' counts because readLines chops a trailing one, so it would not survive a save and
        // load.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}
