// The spectrum text file (".spc": live time, clock time, one count per line, a trailer of FWHM and energy
// calibration) and its counts-only variant (".dat").
#ifndef TQ70_SPECVIEW_SPECTRUMTEXTFILE_H
#define TQ70_SPECVIEW_SPECTRUMTEXTFILE_H

#include <QByteArray>

class QIODevice;
struct TGraphSpectrum;

namespace spectrumtextfile {

// The file's text for the first `channels` counts of the slot; counts only: neither times nor trailer.
QByteArray text(const TGraphSpectrum& slot, int channels, bool countsOnly);

// Reads a file into the record, whose `channels` (at most the graph's maximum) gives N. False when a
// spectrum text file has too few lines (fewer than N + 3 with the closing empty read); a counts-only file
// is always accepted. Numbers that do not parse read as 0.
bool read(QIODevice& file, TGraphSpectrum* record, bool countsOnly);

// Reads one line without its end (LF or CR LF); a longer line is cut at maxLength bytes and its rest
// skipped. An empty line at the end of the file.
QByteArray readBoundedLine(QIODevice& file, qint64 maxLength);

} // namespace spectrumtextfile

#endif
