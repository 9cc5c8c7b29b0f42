#include "wav_resample.h"

#include "mxx_pack.h"

#include <QByteArray>
#include <QDataStream>

#include <algorithm>
#include <cmath>

namespace {

const int kHeaderSize = 44;
const int kRiffSizeOffset = 4;
const int kRateOffset = 24;
const int kByteRateOffset = 28;
const int kDataSizeOffset = 40;
const int kRiffOverhead = 36; // RIFF chunk size less the data size
const int kChunk = 65536;

// Up to `count` samples: as many as the stream delivers.
QByteArray readSamples(QDataStream& source, quint32 count)
{
    QByteArray samples;
    while (quint32(samples.size()) < count) {
        const int chunk = int(std::min<quint32>(kChunk, count - quint32(samples.size())));
        const qsizetype filled = samples.size();
        samples.resize(filled + chunk);
        const int read = source.readRawData(samples.data() + filled, chunk);
        samples.resize(filled + std::max(read, 0));
        if (read < chunk)
            break;
    }
    return samples;
}

// The number of samples at the new rate: n x (new rate / source rate), halves away from zero, as far as the
// header can state it.
quint32 resampledCount(quint64 n, quint32 sourceRate, unsigned int rate)
{
    const float ratio = sourceRate == 0 ? 1.0f : float(rate) / float(sourceRate);
    const double count = std::round(double(n) * double(ratio));
    return quint32(std::min(count, double(0xFFFFFFFFu - kRiffOverhead)));
}

// The sound between samples k and k + 1 at the fraction f of the way (the last sample stands alone).
quint8 interpolated(const QByteArray& samples, double position)
{
    const qsizetype last = samples.size() - 1;
    const qsizetype k = std::min<qsizetype>(qsizetype(position), last);
    const double f = position - double(k);
    const double a = quint8(samples[k]);
    const double b = quint8(samples[std::min(k + 1, last)]);
    return quint8(std::floor((1.0 - f) * a + f * b + 0.5));
}

} // namespace

namespace WAV {

void resample(QDataStream& source, QDataStream& target, unsigned int rate)
{
    unsigned char header[kHeaderSize];
    if (source.readRawData(reinterpret_cast<char*>(header), kHeaderSize) != kHeaderSize)
        return;
    const quint32 sourceRate = mxx_get_u32(header + kRateOffset);
    const QByteArray samples = readSamples(source, mxx_get_u32(header + kDataSizeOffset));
    const quint64 n = quint64(samples.size());
    const quint32 m = resampledCount(n, sourceRate, rate);

    mxx_put_u32(header + kRiffSizeOffset, m + kRiffOverhead);
    mxx_put_u32(header + kRateOffset, rate);
    mxx_put_u32(header + kByteRateOffset, rate);
    mxx_put_u32(header + kDataSizeOffset, m);
    target.writeRawData(reinterpret_cast<const char*>(header), kHeaderSize);

    QByteArray out;
    for (quint64 i = 0; i < m; i += kChunk) {
        const quint64 end = std::min<quint64>(m, i + kChunk);
        out.resize(qsizetype(end - i));
        for (quint64 j = i; j < end; ++j)
            out[qsizetype(j - i)] = char(interpolated(samples, double(j) * double(n) / double(m)));
        target.writeRawData(out.constData(), int(out.size()));
    }
}

} // namespace WAV
