/*
 * Converts a Spectrum to and from a binary QDataStream record and a line-based text form; the
 * widget's drag code sends the binary record as its payload. The binary record holds live and
 * clock time as quint32, four doubles (a0 = 0, a1 from the channel count, a2 = 0, FWHM), the
 * neutrons count, the label string and the negative_values flag, followed by one qint32 per
 * channel up to the end of the stream. The text form has a live-time line, a clock-time line, one
 * count per line, then a closing line "FWHM a0 a1 a2". Every operator does nothing when the
 * serializer holds no spectrum, and only the text reader sets ok_.
 */
#include "simplespectrumserializer.h"

#include "graphspectrum.h"
#include "spectrum.h"

#include <QDataStream>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

namespace {

// Linear keV per channel that places the last channel at 3072 keV; for example, 1024 channels give
// 3.0. The result is rounded through float and then widened, so it equals the float value the
// graph widget uses for its slots.
double defaultA1(int channels)
{
    // Zero or negative channel counts give 0 rather than dividing by zero.
    return channels > 0 ? double(float(3072.0 / channels)) : 0.0;
}

} // namespace

SimpleSpectrumSerializer::SimpleSpectrumSerializer(std::shared_ptr<Spectrum> spectrum)
    : spectrum_(std::move(spectrum))
{
}

QDataStream& operator<<(QDataStream& stream, const SimpleSpectrumSerializer& serializer)
{
    const Spectrum* s = serializer.spectrum_.get();
    if (!s)
        return stream;
    const QVector<int>& data = s->data();
    // Both times are cast to quint32, so the reader must read them back as quint32 in the same
    // order.
    stream << quint32(s->liveTime()) << quint32(s->clockTime());
    // The calibration is not taken from the spectrum: a0 and a2 are always 0 and a1 follows the
    // channel count (4096 channels give 0.75).
    stream << double(0) << defaultA1(data.size()) << double(0) << double(s->fwhmCs137());
    stream << qint32(s->property("neutrons").toInt());
    stream << s->property("label").toString();
    stream << qint32(s->property("negative_values").toInt());
    // No channel count is written, so the reader finds the last count only by reaching the end of
    // the stream; nothing may follow the counts.
    for (int count : data)
        stream << qint32(count);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, SimpleSpectrumSerializer& serializer)
{
    Spectrum* s = serializer.spectrum_.get();
    if (!s)
        return stream;
    quint32 liveTime = 0, clockTime = 0;
    double a0 = 0, a1 = 0, a2 = 0, fwhm = 0;
    qint32 neutrons = 0, negativeValues = 0;
    QString label;
    // Fields are read in the order they were written; a0, a1 and a2 are read only to move past
    // them and are then discarded.
    stream >> liveTime >> clockTime >> a0 >> a1 >> a2 >> fwhm >> neutrons >> label >> negativeValues;
    s->setLiveTime(liveTime);
    s->setClockTime(clockTime);
    s->setFwhmCs137(float(fwhm));
    s->setProperty("neutrons", int(neutrons));
    s->setProperty("label", label);
    s->setProperty("negative_values", int(negativeValues));
    QVector<int> counts;
    // Counts are taken until the stream ends or fails; a trailing fragment shorter than four bytes
    // makes the read fail and is dropped by the check below.
    while (!stream.atEnd() && stream.status() == QDataStream::Ok) {
        qint32 count = 0;
        stream >> count;
        if (stream.status() != QDataStream::Ok)
            break;
        counts.append(count);
    }
    // The counts are stored even when none were read, which leaves the spectrum empty.
    s->setData(counts);
    return stream;
}

QTextStream& operator<<(QTextStream& stream, const SimpleSpectrumSerializer& serializer)
{
    const Spectrum* s = serializer.spectrum_.get();
    if (!s)
        return stream;
    const QVector<int>& data = s->data();
    // The writer puts no header line before the times, so the reader's first two lines are always
    // live time and then clock time.
    stream << s->liveTime() << "\n" << s->clockTime() << "\n";
    for (int count : data)
        stream << count << "\n";
    // Example: 1024 channels with an FWHM of 7.5 give the closing line "7.50 0.000000 3.000000
    // 0.000000".
    stream << QStringLiteral("%1 %2 %3 %4")
                  .arg(double(s->fwhmCs137()), 0, 'f', 2)
                  .arg(0.0, 0, 'f', 6)
                  .arg(defaultA1(data.size()), 0, 'f', 6)
                  .arg(0.0, 0, 'f', 6)
           << "\n";
    return stream;
}

QTextStream& operator>>(QTextStream& stream, SimpleSpectrumSerializer& serializer)
{
    Spectrum* s = serializer.spectrum_.get();
    if (!s)
        return stream;
    // ok_ stays false on every early return, so a caller can tell a complete record from a
    // truncated or malformed one.
    serializer.ok_ = false;
    QString line;
    if (!stream.readLineInto(&line))
        return stream;
    // Text that is not a number reads as 0 here and the read continues.
    const uint liveTime = line.trimmed().toUInt();
    if (!stream.readLineInto(&line))
        return stream;
    const uint clockTime = line.trimmed().toUInt();
    QVector<int> counts;
    while (stream.readLineInto(&line)) {
        // One field is a count and four fields close the record; any other field count, including
        // an empty line with zero fields, stops the read without touching the spectrum.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 1) {
            if (counts.size() < GRAPH_MAX_CHANNELS) // the graph's room; further counts are dropped
                counts.append(fields[0].toInt());
        } else if (fields.size() == 4) {
            // The spectrum is changed only here, after the closing line, so a failed read leaves
            // it as it was; of the four fields only the FWHM is used.
            s->setLiveTime(liveTime);
            s->setClockTime(clockTime);
            s->setData(counts);
            s->setFwhmCs137(fields[0].toFloat());
            serializer.ok_ = true;
            return stream;
        } else {
            return stream;
        }
    }
    // The stream ended before a four-field line was found: ok_ stays false and the spectrum is
    // unchanged.
    return stream;
}
