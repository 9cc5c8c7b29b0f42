// Spectrum text files as the workbench moves calibration spectra: read for an upload (live time, clock
// time and the counts of N channels; an FWHM and calibration line after them is allowed and not used),
// written from a download as N + 2 lines.
#ifndef TQ70_METHODS_CALIBSPECTRUMFILE_H
#define TQ70_METHODS_CALIBSPECTRUMFILE_H

#include <QByteArray>
#include <QString>
#include <QVector>

class QIODevice;
struct M30_calib_spectrum;
struct M30_spectrum_data;

class CalibSpectrumFile
{
public:
    // Longest line read; the rest of a longer line is skipped.
    static constexpr qint64 MaxLineLength = 256;

    static int channelsOf(int type) { return type == 0 ? 1024 : 256; }

    // Reads a file of `channels` channels: line 1 the live time, line 2 the clock time, lines 3 to N + 2
    // the counts. Reading ends at the first empty line; the file is refused unless more than N + 2 lines
    // came before it, with the line-count message in error (an empty error when the file cannot be
    // opened). Text that is not a number reads 0.
    static bool read(const QString& path, int channels, CalibSpectrumFile* spectrum, QString* error);
    static bool read(QIODevice& file, int channels, CalibSpectrumFile* spectrum, QString* error);

    // The upload body: the channel count, the two times and the counts.
    M30_spectrum_data body() const;

    // The text of a downloaded spectrum: live time, clock time and one count per channel (at most 1024).
    static QByteArray text(const M30_calib_spectrum& spectrum);

    quint64 liveTime = 0;
    quint64 clockTime = 0;
    QVector<quint32> counts;
};

#endif
