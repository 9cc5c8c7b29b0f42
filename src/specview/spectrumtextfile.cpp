/*
 * Builds and parses the spectrum text format in both variants. text writes times, counts and the
 * trailer from a slot. read fills a record line by line through readBoundedLine, and any number
 * that fails to parse is stored as 0 by parseInt or parseFloat.
 */
#include "spectrumtextfile.h"

#include "graphspectrum.h"

#include <QIODevice>
#include <QList>
#include <QString>

namespace {

// Longer lines are cut at this length and the rest of the line is skipped.
const qint64 kMaxLineLength = 4096;

int parseInt(const QByteArray& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

float parseFloat(const QByteArray& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    return ok ? value : 0.0f;
}

} // namespace

QByteArray spectrumtextfile::readBoundedLine(QIODevice& file, qint64 maxLength)
{
    QByteArray line = file.readLine(maxLength);
    // With no line end and more data left, the line was cut, so bytes are skipped up to the next
    // LF and the next call starts on a fresh line.
    if (!line.endsWith('\n') && !file.atEnd()) {
        char c;
        while (file.getChar(&c) && c != '\n') {
        }
    }
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

namespace spectrumtextfile {

QByteArray text(const TGraphSpectrum& slot, int channels, bool countsOnly)
{
    QByteArray text;
    if (!countsOnly)
        text += QByteArray::number(slot.liveTime) + '\n' + QByteArray::number(slot.clockTime) + '\n';
    for (int i = 0; i < channels; ++i)
        text += QByteArray::number(slot.counts[i]) + '\n';
    if (!countsOnly) {
        // FWHM x 100 in double: 7.1f (7.0999999...) gives 709.
        const int fwhm = int(double(slot.fwhm) * 100.0);
        text +=
            QString::asprintf("%d %.6f %.6f %.6f\n", fwhm, double(slot.a0), double(slot.a1), double(slot.a2))
                .toLatin1();
    }
    return text;
}

bool read(QIODevice& file, TGraphSpectrum* record, bool countsOnly)
{
    const int n = record->channels;
    if (countsOnly) {
        // A counts-only file fills at most N counts; an empty line or the end of the file stores 0
        // there and stops.
        for (int line = 1; line <= n; ++line) {
            const QByteArray text = readBoundedLine(file, kMaxLineLength);
            record->counts[line - 1] = parseInt(text);
            if (text.isEmpty())
                break;
        }
        return true;
    }
    int line = 0;
    for (;;) {
        ++line;
        const QByteArray text = readBoundedLine(file, kMaxLineLength);
        if (line == 1) {
            record->liveTime = parseInt(text);
        } else if (line == 2) {
            record->clockTime = parseInt(text);
        } else if (line >= 3 && line <= n + 1) {
            record->counts[line - 3] = parseInt(text);
        } else if (line == n + 3 || line == n + 4) {
            const QList<QByteArray> fields = text.split(' ');
            if (fields.size() == 1) {
                if (n > 0)
                    record->counts[n - 1] = parseInt(fields[0]);
            } else if (fields.size() == 4) {
                const float v = parseFloat(fields[0]);
                // A first field of 10 or more is taken as FWHM times 100, so 709 gives 7.09;
                // smaller values such as 7.09 are kept as they are.
                record->fwhm = v / 100 < 0.1f ? v : v / 100;
                record->a0 = parseFloat(fields[1]);
                record->a1 = parseFloat(fields[2]);
                record->a2 = parseFloat(fields[3]);
            } else {
                break;
            }
        }
        // Reading stops at the first empty line, which is also what the end of the file returns,
        // or after line N + 4.
        if (text.isEmpty() || line > n + 4)
            break;
    }
    return line > n + 2;
}

} // namespace spectrumtextfile
