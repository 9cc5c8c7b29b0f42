// 8-bit mono WAV sound (a 44-byte header and one unsigned byte per sample) resampled to another rate.
#ifndef TQ70_FORMATS_WAV_RESAMPLE_H
#define TQ70_FORMATS_WAV_RESAMPLE_H

class QDataStream;

namespace WAV {

// Reads a sound from `source` and writes it to `target` at `rate` samples per second, by linear
// interpolation between neighbouring samples; the header's other bytes are copied. Only the samples the
// source delivers are used (at most the header's data size). A source rate of 0 keeps the samples as they
// are; input without a whole header writes nothing.
void resample(QDataStream& source, QDataStream& target, unsigned int rate);

} // namespace WAV

#endif
