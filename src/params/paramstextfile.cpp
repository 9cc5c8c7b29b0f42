#include "paramstextfile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

bool ParamsTextFile::readLines(const QString& fileName, QStringList& lines, QString& error)
{
    lines.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    if (file.size() > maxFileSize) {
        error = QStringLiteral("the file is larger than %1 bytes").arg(maxFileSize);
        return false;
    }
    const QByteArray bytes = file.read(maxFileSize + 1);
    if (bytes.size() > maxFileSize) {
        error = QStringLiteral("the file is larger than %1 bytes").arg(maxFileSize);
        return false;
    }
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::System));
    const QString text = decoder.decode(bytes);
    lines = text.split(QLatin1Char('\n'));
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
    if (encoder.hasError()) {
        error = QStringLiteral("the text cannot be written in the system encoding");
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool ParamsTextFile::hasLineBreak(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}
