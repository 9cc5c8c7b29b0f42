/*
 * Reads and writes calibration spectrum text files. read fills liveTime, clockTime and counts line
 * by line, body() packs them into an upload record, and text() writes a downloaded spectrum back
 * in the same line layout.
 */
#include "calibspectrumfile.h"

#include "m30records.h"
#include "spectrumtextfile.h"

#include <QFile>
#include <QObject>

namespace {

// Calls the given QByteArray conversion in base 10; text it cannot parse reads 0, so a malformed
// line never ends the reading.
template <typename T> T parseOrZero(const QByteArray& text, T (QByteArray::*convert)(bool*, int) const)
{
    bool ok = false;
    const T value = (text.*convert)(&ok, 10);
    return ok ? value : T(0);
}

} // namespace

bool CalibSpectrumFile::read(const QString& path, int channels, CalibSpectrumFile* spectrum, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An empty error tells the caller the file could not be opened, unlike the line-count
        // message.
        error->clear();
        return false;
    }
    return read(file, channels, spectrum, error);
}

bool CalibSpectrumFile::read(QIODevice& file, int channels, CalibSpectrumFile* spectrum, QString* error)
{
    const int n = channels;
    spectrum->liveTime = 0;
    spectrum->clockTime = 0;
    // Counts start at zero, so channels left unread by an early stop stay 0.
    spectrum->counts = QVector<quint32>(n, 0);
    int line = 0;
    for (;;) {
        ++line;
        const QByteArray text = spectrumtextfile::readBoundedLine(file, MaxLineLength);
        if (line == 1) {
            spectrum->liveTime = parseOrZero(text, &QByteArray::toULongLong);
        } else if (line == 2) {
            spectrum->clockTime = parseOrZero(text, &QByteArray::toULongLong);
        } else if (line <= n + 2) {
            spectrum->counts[line - 3] = parseOrZero(text, &QByteArray::toUInt);
        } else {
            // The FWHM and calibration line (four fields) or a single field may follow; anything else ends
            // the reading. Neither is uploaded.
            const qsizetype fields = text.count(' ') + 1;
            if (fields != 1 && fields != 4)
                break;
        }
        if (text.isEmpty() || line >= n + 4)
            break;
    }
    // Success needs the loop to have reached line n + 3, so a stop before all counts were read
    // refuses the file.
    if (line > n + 2)
        return true;
    *error = QObject::tr("File must have ") + QString::number(n + 3) + QObject::tr(" or ") +
             QString::number(n + 4) + QStringLiteral(" lines!");
    return false;
}

M30_spectrum_data CalibSpectrumFile::body() const
{
    M30_spectrum_data body;
    body.setChannelCount(quint32(counts.size()));
    body.setLiveTime(liveTime);
    body.setClockTime(clockTime);
    for (int i = 0; i < counts.size(); ++i)
        body.setCount(i, counts[i]);
    return body;
}

QByteArray CalibSpectrumFile::text(const M30_calib_spectrum& spectrum)
{
    QByteArray out;
    out += QByteArray::number(spectrum.liveTime()) + '\n';
    out += QByteArray::number(spectrum.clockTime()) + '\n';
    // Writes at most MaxChannels counts, whatever channelCount reports.
    const int channels = int(qMin<quint32>(spectrum.channelCount(), M30_spectrum_data::MaxChannels));
    for (int i = 0; i < channels; ++i)
        out += QByteArray::number(spectrum.count(i)) + '\n';
    return out;
}
