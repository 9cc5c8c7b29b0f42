/*
 * Writes an N42.42 XML document to a text stream. write() emits the declaration, the root element,
 * the comment and the Measurement (instrument, optional location, detector data, optional
 * analysis), then two fixed energy calibrations, the optional extension block and the root end
 * tag. Every line passes through line(), which puts the given number of blanks in front and ends
 * the line with CR LF, so the layout's indent numbers alone decide the text's shape. The two
 * layouts differ only in those numbers and their fixed texts; the measurement supplies the values
 * and decides which optional parts appear. writeFile runs one such pass over a QSaveFile.
 */
#include "n42document.h"

#include "wholefile.h"
#include "xml.h"

#include <QDateTime>
#include <QSaveFile>
#include <QTextStream>

#include <vector>

namespace {

// Root attribute values: the first also serves as both halves of xsi:schemaLocation in root().
const char* const kN42Namespace = "http://physics.nist.gov/Divisions/Div846/Gp4/ANSIN4242/2005/ANSIN4242";
const char* const kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
const char* const kOmbrelisNamespace = "http://www.ombrelis.com/2010/ombn42o";
// Every line ends with CR LF whatever the platform, because line() writes this text itself.
const char* const kEol = "\r\n";
// Channel counts of the LinEnCal and CmpEnCal spectra; they also size the zero spectrum written
// for a source without counts.
const int kLinearChannels = 1024;
const int kCompressedChannels = 256;

// The seconds widen to qint64 before conversion, so values above 2^31 stay positive. The fields
// are zero-padded and the zone text is appended unchanged: 0 with zone "Z" gives
// 1970-01-01T00:00:00Z, and an empty zone leaves no suffix.
QString utcTimestamp(quint32 seconds, const char* zone)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
    const QDate date = time.date();
    const QTime clock = time.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d%s", date.year(), date.month(), date.day(),
                             clock.hour(), clock.minute(), clock.second(), zone);
}

// %g keeps at most six significant digits, so a latitude of 48.856613 prints as 48.8566; the three
// values are separated by blanks.
QString coordinates(const N42Location& l)
{
    return QString::asprintf("%g %g %g", double(l.latitude), double(l.longitude), double(l.altitude));
}

// The four bytes of a version word, least significant first: 0x04030201 gives "1.2.3.4".
QString version(quint32 word)
{
    return QString::asprintf("%u.%u.%u.%u", word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24);
}

// The value goes in as given, so callers run free text through n42::escapeText first, while fixed
// and numeric values go in directly.
QString tagged(const char* tag, const QString& value)
{
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), value);
}

} // namespace

// Values fill N42Layout's fields in declaration order. This layout writes the root over four
// lines, puts blank lines around the comment, appends "Z" to the start time and keeps the counts
// on the ChannelData start tag's line.
const N42Layout kN42SpectrumLayout = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
    true,
    "<!-- Produce by Tavrix -->",
    true,
    "Spectrometer",
    "Z",
    0,
    2,
    2,
    4,
    8,
    8,
    11,
    12,
    false,
    {11, 12},
    9,
    {2, 4, 7, 11},
    {2, 5, 8},
    0,
};

// Deeper indentation than the spectrum layout. The root is on one line, there are no blank lines
// around the comment, nothing follows the start time, and the ChannelData start tag stands on a
// line of its own.
const N42Layout kN42IdentificationLayout = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    false,
    "<!-- Produced by VX12 - Ombrelis Inc. -->",
    false,
    "RadionuclideIdentifier",
    "",
    2,
    5,
    5,
    7,
    12,
    15,
    15,
    15,
    true,
    {15, 15},
    15,
    {5, 8, 11, 15},
    {2, 2, 2},
    2,
};

// Only references are kept: the layout and the stream must outlive this object, as they do in
// writeFile.
N42Document::N42Document(const N42Layout& layout, QTextStream& out) : layout_(layout), out_(out) {}

void N42Document::line(int blanks, const QString& text)
{
    out_ << QString(blanks, QLatin1Char(' ')) << text << kEol;
}

// Element order here is document order: the calibrations and the extension block come after the
// Measurement end tag but inside the root. write() never flushes the stream; writeFile does that.
void N42Document::write(const N42Measurement& m)
{
    line(0, QLatin1String(layout_.declaration));
    root();
    if (layout_.blankLinesAroundComment)
        out_ << kEol;
    line(0, QLatin1String(layout_.comment));
    if (layout_.blankLinesAroundComment)
        out_ << kEol;
    // An empty uuid drops the attribute rather than writing an empty one.
    line(layout_.measurement, m.uuid.isEmpty() ? QStringLiteral("<Measurement>")
                                               : QStringLiteral("<Measurement UUID=\"%1\">").arg(m.uuid));
    instrumentInformation(m);
    if (m.location)
        measuredItem(*m.location);
    detectorData(m);
    if (!m.nuclides.isEmpty())
        analysis(m.nuclides);
    line(layout_.measurement, QStringLiteral("</Measurement>"));
    // The calibrations do not depend on the measurement; their IDs match the CalibrationIDs that
    // spectrum() gives each block.
    calibration("LinEnCal", "0 3");
    calibration("CmpEnCal", "0 0 0.046136");
    // The extension block always writes coordinates, so without a location it writes "0 0 0".
    if (m.partner)
        partner(*m.partner, m.location.value_or(N42Location{0, 0, 0}));
    line(layout_.rootEnd, QStringLiteral("</N42InstrumentData>"));
}

void N42Document::root()
{
    const QString ns = QLatin1String(kN42Namespace);
    const QStringList attributes = {
        QStringLiteral("xmlns=\"%1\"").arg(ns),
        QStringLiteral("xmlns:xsi=\"%1\"").arg(QLatin1String(kXsiNamespace)),
        QStringLiteral("xmlns:ombn42o=\"%1\"").arg(QLatin1String(kOmbrelisNamespace)),
        QStringLiteral("xsi:schemaLocation=\"%1 %1.xsd\"").arg(ns),
    };
    // One line: the four attributes joined by single blanks inside one start tag.
    if (!layout_.rootOverFourLines) {
        line(0, QStringLiteral("<N42InstrumentData ") + attributes.join(QLatin1Char(' ')) + QLatin1Char('>'));
        return;
    }
    // Each of the first three lines ends with a blank before its line end.
    line(0, QStringLiteral("<N42InstrumentData ") + attributes[0] + QLatin1Char(' '));
    line(0, attributes[1] + QLatin1Char(' '));
    line(0, attributes[2] + QLatin1Char(' '));
    line(0, attributes[3] + QLatin1Char('>'));
}

void N42Document::instrumentInformation(const N42Measurement& m)
{
    line(layout_.instrumentInformation, QStringLiteral("<InstrumentInformation>"));
    // These child fields use indent 5 in both layouts; only the surrounding tags follow the
    // layout.
    line(5, tagged("InstrumentType", QLatin1String(layout_.instrumentType)));
    line(5, QStringLiteral("<Manufacturer>Ombrelis Inc.</Manufacturer>"));
    line(5, QStringLiteral("<InstrumentModel>VX-12</InstrumentModel>"));
    // The instrument ID is free text and so is escaped; the manufacturer and model are fixed.
    if (m.instrumentId)
        line(5, tagged("InstrumentID", n42::escapeText(*m.instrumentId)));
    line(layout_.instrumentInformation, QStringLiteral("</InstrumentInformation>"));
}

void N42Document::measuredItem(const N42Location& location)
{
    line(5, QStringLiteral("<MeasuredItemInformation>"));
    line(8, QStringLiteral("<MeasurementLocation>"));
    line(11, tagged("Coordinates", coordinates(location)));
    line(8, QStringLiteral("</MeasurementLocation>"));
    line(5, QStringLiteral("</MeasuredItemInformation>"));
}

// Each source yields a LinEnCal block and then a CmpEnCal block, so two sources give four Spectrum
// blocks inside one SpectrumMeasurement. The closing tags below use the fixed indents 7 and 5 in
// both layouts.
void N42Document::detectorData(const N42Measurement& m)
{
    const int field = layout_.detectorField;
    line(layout_.detectorData, QStringLiteral("<DetectorData>"));
    line(field, tagged("StartTime", utcTimestamp(m.startTime, layout_.startTimeZone)));
    // Durations are written in ISO 8601 form, PT followed by seconds and S.
    line(field, QStringLiteral("<SampleRealTime>PT%1S</SampleRealTime>")
                    .arg(n42::microsecondsToSeconds(m.sampleRealTimeUs)));
    line(field, QStringLiteral("<DetectorMeasurement Detector=\"VD1\" DetectorType=\"Gamma\">"));
    line(layout_.spectrumMeasurement, QStringLiteral("<SpectrumMeasurement>"));
    line(layout_.spectrumAvailable, QStringLiteral("<SpectrumAvailable>true</SpectrumAvailable>"));
    for (const N42Source& source : m.sources) {
        spectrum("LinEnCal", 0, kLinearChannels, source.linear, source);
        spectrum("CmpEnCal", 1, kCompressedChannels, source.compressed, source);
    }
    line(7, QStringLiteral("</SpectrumMeasurement>"));
    line(5, QStringLiteral("</DetectorMeasurement>"));
    // The neutron measurement follows the gamma one inside the same DetectorData, only when counts
    // are present.
    if (m.neutronCounts)
        neutrons(*m.neutronCounts);
    line(layout_.detectorData, QStringLiteral("</DetectorData>"));
}

// which selects the channelDataEnd entry: 0 for LinEnCal and 1 for CmpEnCal.
void N42Document::spectrum(const char* calibrationId, int which, int channels, const int* counts,
                           const N42Source& source)
{
    const int field = layout_.spectrumField;
    line(layout_.spectrumStart,
         QStringLiteral("<Spectrum CalibrationIDs=\"%1\">").arg(QLatin1String(calibrationId)));
    line(field,
         QStringLiteral("<RealTime>PT%1S</RealTime>").arg(n42::microsecondsToSeconds(source.realTimeUs)));
    line(field,
         QStringLiteral("<LiveTime>PT%1S</LiveTime>").arg(n42::microsecondsToSeconds(source.liveTimeUs)));
    line(field, tagged("SourceType", QLatin1String(source.sourceType)));
    const QString start = QStringLiteral("<ChannelData Compression=\"CountedZeroes\">");
    // Without its own line the start tag is written indented but unterminated, so the counts
    // continue that same line.
    if (layout_.channelDataOnOwnLine)
        line(field, start);
    else
        out_ << QString(field, QLatin1Char(' ')) << start;
    // Without counts the block carries an empty spectrum of the same channel count.
    const std::vector<int> zeros(counts ? 0 : channels, 0);
    // The counts go straight to the stream; the CR LF below ends them before the end tag's own
    // line.
    write_channels(channels, counts ? counts : zeros.data(), out_);
    out_ << kEol;
    // The spectrum layout gives indent 11 for LinEnCal and 12 for CmpEnCal; the identification
    // layout gives 15 for both.
    line(layout_.channelDataEnd[which], QStringLiteral("</ChannelData>"));
    line(layout_.spectrumEnd, QStringLiteral("</Spectrum>"));
}

// Only the gross counts come from the measurement; BackgroundCounts is always 0.
void N42Document::neutrons(quint32 counts)
{
    line(5, QStringLiteral("<DetectorMeasurement Detector=\"VD1\" DetectorType=\"Neutron\">"));
    line(10, QStringLiteral("<GrossCountMeasurement>"));
    line(15, tagged("GrossCounts", QString::number(counts)));
    line(15, QStringLiteral("<BackgroundCounts>0</BackgroundCounts>"));
    line(10, QStringLiteral("</GrossCountMeasurement>"));
    line(5, QStringLiteral("</DetectorMeasurement>"));
}

// Each entry supplies its four texts by position. QStringList::value returns an empty string past
// the end, so a two-item entry writes empty confidence fields instead of failing.
void N42Document::analysis(const QList<QStringList>& nuclides)
{
    static const char* const fields[] = {"NuclideName", "NuclideType", "NuclideIDConfidenceIndication",
                                         "NuclideIDConfidenceDescription"};
    const int* indent = layout_.analysis;
    line(indent[0], QStringLiteral("<AnalysisResults>"));
    line(indent[1], QStringLiteral("<NuclideAnalysis ActivityUnits=\"Bq\">"));
    for (const QStringList& entry : nuclides) {
        line(indent[2], QStringLiteral("<Nuclide>"));
        for (int i = 0; i < 4; ++i)
            line(indent[3], tagged(fields[i], n42::escapeText(entry.value(i))));
        line(indent[2], QStringLiteral("</Nuclide>"));
    }
    line(indent[1], QStringLiteral("</NuclideAnalysis>"));
    line(indent[0], QStringLiteral("</AnalysisResults>"));
}

void N42Document::calibration(const char* id, const char* coefficients)
{
    // indent[0] serves the Calibration tags, indent[1] the Equation tags and indent[2] the
    // Coefficients line.
    const int* indent = layout_.calibration;
    line(
        indent[0],
        QStringLiteral("<Calibration Type=\"Energy\" EnergyUnits=\"keV\" ID=\"%1\">").arg(QLatin1String(id)));
    line(indent[1], QStringLiteral("<Equation Model=\"Polynomial\">"));
    line(indent[2], tagged("Coefficients", QLatin1String(coefficients)));
    line(indent[1], QStringLiteral("</Equation>"));
    line(indent[0], QStringLiteral("</Calibration>"));
}

// The four metadata items follow in fixed order, with fixed names and escaped values. Then come
// the two versions, the gain with five decimals (1.5 gives 1.50000) and the high voltage with six,
// then the templates, and last the location again.
void N42Document::partner(const N42Partner& p, const N42Location& location)
{
    const QPair<const char*, QString> items[] = {{"User Name", p.userName},
                                                 {"Phone Number", p.phoneNumber},
                                                 {"Distance", p.distance},
                                                 {"Shielding", p.shielding}};
    line(2, QStringLiteral("<ombn42o:OmbMeasurement>"));
    line(5, QStringLiteral("<ombn42o:ScanMetaData>"));
    for (const auto& item : items) {
        line(9, QStringLiteral("<ombn42o:ScanMetaDataItem>"));
        line(12, tagged("ombn42o:ScanMetaDataFieldName", QLatin1String(item.first)));
        line(12, tagged("ombn42o:ScanMetaDataFieldValue", n42::escapeText(item.second)));
        line(9, QStringLiteral("</ombn42o:ScanMetaDataItem>"));
    }
    line(4, QStringLiteral("</ombn42o:ScanMetaData>"));
    line(2, QStringLiteral("</ombn42o:OmbMeasurement>"));
    line(2, tagged("ombn42o:TempLibVers", version(p.templateLibraryVersion)));
    line(2, tagged("ombn42o:SpAnDllVers", version(p.analysisVersion)));
    line(2, tagged("ombn42o:Gain", QString::asprintf("%.5f", double(p.gain))));
    line(2, tagged("ombn42o:HV", QString::asprintf("%.6f", double(p.highVoltage))));
    line(2, QStringLiteral("<ombn42o:SpanTemplate>"));
    // Gives each IsoTemplate its element text: 1 for the first template in list order, 2 for the
    // second, and so on.
    int ordinal = 0;
    for (const N42Template& t : p.templates) {
        // Built piece by piece: a name holding "%1" stays as it is.
        line(6, QStringLiteral("<ombn42o:IsoTemplate Name=\"") + n42::escapeAttribute(t.name) +
                    QStringLiteral("\" Used=\"") + QString::number(t.used) +
                    QStringLiteral("\" Threshold=\"") + QString::asprintf("%g", t.threshold) +
                    QStringLiteral("\">") + QString::number(++ordinal) +
                    QStringLiteral("</ombn42o:IsoTemplate>"));
    }
    line(2, QStringLiteral("</ombn42o:SpanTemplate>"));
    line(2, QStringLiteral("<ombn42o:SampleExList>"));
    line(5, QStringLiteral("<ombn42o:SampleEx>"));
    line(8, tagged("ombn42o:Coordinates", coordinates(location)));
    line(5, QStringLiteral("</ombn42o:SampleEx>"));
    line(2, QStringLiteral("</ombn42o:SampleExList>"));
}

// Returns false when the file cannot be opened or when the stream reports an error. Because of &&,
// commit runs only after a clean stream.
bool N42Document::writeFile(const QString& fileName, const N42Layout& layout,
                            const N42Measurement& measurement)
{
    QSaveFile file(fileName);
    if (!wholefile::open(file))
        return false;
    QTextStream out(&file);
    N42Document(layout, out).write(measurement);
    // The flush pushes buffered text to the file so that any write error shows up in status()
    // before the commit.
    out.flush();
    return out.status() == QTextStream::Ok && wholefile::commit(file);
}
