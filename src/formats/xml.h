// ANSI N42.42 XML writers: the spectrum export and the identification-record exports.
#ifndef TQ70_FORMATS_XML_H
#define TQ70_FORMATS_XML_H

#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;
struct M28_identify_entry;
struct M28_ident_metadata_entry;
struct M28_users_entry;

// Writes one measurement (1024- and 256-channel spectra) as an ANSI N42.42 document.
// Times are in microseconds, the start time in seconds since the epoch (UTC).
// Returns 0 when the file was written whole, -1 when it was not (then an existing file keeps its content,
// unless it had to be written in place: see wholefile::open).
int saveSpectAnsiN42(const QString& fileName, qint64 realTime, qint64 liveTime, const int* spect1024,
                     const int* spect256, const QString& instrumentId, const QList<QStringList>& nuclides,
                     int startTime, int reserved);

// Writes one identification record of device family 11 with its metadata and user as an ANSI N42.42
// document with Ombrelis's extension block; the user texts read "Not defined" when no user is assigned.
// Announces the file name on the standard output ("file_name:<name>"). Returns 0 when the file was written
// whole, 1 when it was not (as for saveSpectAnsiN42).
int saveSpectN42(const QString& fileName, const M28_identify_entry& entry,
                 const M28_ident_metadata_entry& metadata, const M28_users_entry& user,
                 const QString& instrumentId);

// The same document for three records: the spectra of the item, background and calibration measurements
// (six spectrum blocks), every other value from the item record. The file name is in the local 8-bit
// encoding. Returns 0 or 1 as saveSpectN42; writes nothing to the standard output.
int saveFirstRespondN42(const char* fileName, const M28_identify_entry& background,
                        const M28_identify_entry& calibration, const M28_identify_entry& item,
                        const M28_ident_metadata_entry& metadata, const M28_users_entry& user,
                        const QString& instrumentId);

// Writes the CountedZeroes text of the counts; no line end after the last token.
void write_channels(int channels, const int* counts, QTextStream& out);

// Number of trailing decimal zeros of |value|; 0 for 0.
int getNumOfTrailingZeroes(int value);

// Sets text to an ISO-8601 duration "PT<seconds>.<fraction>S" for a count of nanoseconds.
void nanosecToDuration(QString& text, int nanoseconds);

namespace n42 {
// "PT" omitted: microseconds as seconds with five decimals, e.g. 2250000 -> "2.25000".
QString microsecondsToSeconds(qint64 microseconds);
// Character data escaped for XML; characters XML 1.0 does not allow are dropped.
QString escapeText(const QString& text);
// The same for an attribute value in double quotes.
QString escapeAttribute(const QString& text);
} // namespace n42

#endif
