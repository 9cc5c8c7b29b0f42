#include "xml.h"

#include "wholefile.h"

#include <QDateTime>
#include <QSaveFile>
#include <QTextStream>

#include <cstdlib>
#include <vector>

namespace {

const char* const kN42Namespace = "http://physics.nist.gov/Divisions/Div846/Gp4/ANSIN4242/2005/ANSIN4242";
const char* const kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
const char* const kOmbrelisNamespace = "http://www.ombrelis.com/2010/ombn42o";
const char* const kEol = "\r\n";
const int kChannelIndent = 17;
const int kValuesPerLine = 40;
const int kChannels1024 = 1024;
const int kChannels256 = 256;

class N42Writer
{
public:
    explicit N42Writer(QTextStream& out) : out_(out) {}

    void line(int blanks, const QString& text) { out_ << QString(blanks, QLatin1Char(' ')) << text << kEol; }
    void empty() { out_ << kEol; }

    void spectrumBlock(const char* calibrationId, int closeIndent, int channels, const int* counts,
                       const QString& realTime, const QString& liveTime)
    {
        line(11, QStringLiteral("<Spectrum CalibrationIDs=\"%1\">").arg(QLatin1String(calibrationId)));
        line(12, QStringLiteral("<RealTime>PT%1S</RealTime>").arg(realTime));
        line(12, QStringLiteral("<LiveTime>PT%1S</LiveTime>").arg(liveTime));
        line(12, QStringLiteral("<SourceType>Item</SourceType>"));
        out_ << QString(12, QLatin1Char(' ')) << "<ChannelData Compression=\"CountedZeroes\">";
        // Without counts the block carries an empty spectrum of the same channel count.
        const std::vector<int> zeros(counts ? 0 : channels, 0);
        write_channels(channels, counts ? counts : zeros.data(), out_);
        out_ << kEol;
        line(closeIndent, QStringLiteral("</ChannelData>"));
        line(9, QStringLiteral("</Spectrum>"));
    }

    void nuclide(const QStringList& entry)
    {
        line(7, QStringLiteral("<Nuclide>"));
        static const char* const tags[] = {"NuclideName", "NuclideType", "NuclideIDConfidenceIndication",
                                           "NuclideIDConfidenceDescription"};
        for (int i = 0; i < 4; ++i) {
            const QString tag = QLatin1String(tags[i]);
            line(11, QStringLiteral("<%1>%2</%1>").arg(tag, n42::escapeText(entry.value(i))));
        }
        line(7, QStringLiteral("</Nuclide>"));
    }

    void calibration(const char* id, const char* coefficients)
    {
        line(2, QStringLiteral("<Calibration Type=\"Energy\" EnergyUnits=\"keV\" ID=\"%1\">")
                    .arg(QLatin1String(id)));
        line(5, QStringLiteral("<Equation Model=\"Polynomial\">"));
        line(8, QStringLiteral("<Coefficients>%1</Coefficients>").arg(QLatin1String(coefficients)));
        line(5, QStringLiteral("</Equation>"));
        line(2, QStringLiteral("</Calibration>"));
    }

private:
    QTextStream& out_;
};

int instrumentNumber(const QString& instrumentId)
{
    bool ok = false;
    const int number = instrumentId.mid(4, 4).toInt(&ok, 10);
    return ok ? number : 0;
}

QString utcTimestamp(int startTime)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(qint64(quint32(startTime)), Qt::UTC);
    const QDate date = time.date();
    const QTime clock = time.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", date.year(), date.month(), date.day(),
                             clock.hour(), clock.minute(), clock.second());
}

bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

namespace n42 {

QString microsecondsToSeconds(qint64 microseconds)
{
    // Negative times keep their sign even where they round to zero, as "%.5f" writes them.
    const bool negative = microseconds < 0;
    const quint64 magnitude = negative ? 0 - quint64(microseconds) : quint64(microseconds);
    const quint64 tensOfMicroseconds = (magnitude + 5) / 10; // ties rounded away from zero
    const quint64 seconds = tensOfMicroseconds / 100000;
    const quint64 fraction = tensOfMicroseconds % 100000;
    return QString::asprintf("%s%llu.%05llu", negative ? "-" : "", static_cast<unsigned long long>(seconds),
                             static_cast<unsigned long long>(fraction));
}

QString escapeText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (!allowedInXml(c))
            continue;
        switch (c) {
        case '&':
            escaped += QLatin1String("&amp;");
            break;
        case '<':
            escaped += QLatin1String("&lt;");
            break;
        case '>':
            escaped += QLatin1String("&gt;");
            break;
        default:
            escaped += QString::fromUcs4(&c, 1);
            break;
        }
    }
    return escaped;
}

} // namespace n42

int getNumOfTrailingZeroes(int value)
{
    qint64 magnitude = std::llabs(static_cast<long long>(value));
    if (magnitude == 0)
        return 0;
    int zeros = 0;
    while (magnitude % 10 == 0) {
        magnitude /= 10;
        ++zeros;
    }
    return zeros;
}

void nanosecToDuration(QString& text, int nanoseconds)
{
    const qint64 ns = nanoseconds;
    const qint64 magnitude = ns < 0 ? -ns : ns;
    const qint64 seconds = magnitude / 1000000000;
    const int fraction = int(magnitude % 1000000000);
    QString digits = QStringLiteral("0");
    if (fraction != 0) {
        digits = QString::asprintf("%09d", fraction);
        digits.chop(getNumOfTrailingZeroes(fraction));
    }
    text =
        QStringLiteral("PT%1%2.%3S").arg(ns < 0 ? QStringLiteral("-") : QString()).arg(seconds).arg(digits);
}

void write_channels(int channels, const int* counts, QTextStream& out)
{
    const QString indent(kChannelIndent, QLatin1Char(' '));
    bool started = false;
    bool breakPending = false;
    int nonZeroWritten = 0;
    int zeroRun = 0;

    auto beginToken = [&]() {
        if (!started) {
            out << indent;
            started = true;
        } else if (breakPending) {
            out << kEol << indent;
        }
        breakPending = false;
    };
    auto flushZeros = [&]() {
        if (zeroRun == 0)
            return;
        beginToken();
        out << "0 " << zeroRun << ' ';
        zeroRun = 0;
    };

    for (int i = 0; i < channels; ++i) {
        if (counts[i] == 0) {
            ++zeroRun;
            continue;
        }
        flushZeros();
        beginToken();
        out << counts[i] << ' ';
        ++nonZeroWritten;
        breakPending = nonZeroWritten % kValuesPerLine == 0;
    }
    flushZeros();
}

int saveSpectAnsiN42(const QString& fileName, qint64 realTime, qint64 liveTime, const int* spect1024,
                     const int* spect256, const QString& instrumentId, const QList<QStringList>& nuclides,
                     int startTime, int /*reserved*/)
{
    QSaveFile file(fileName);
    if (!wholefile::open(file))
        return -1;

    QTextStream out(&file);
    N42Writer w(out);
    const QString real = n42::microsecondsToSeconds(realTime);
    const QString live = n42::microsecondsToSeconds(liveTime);
    const QString ns = QLatin1String(kN42Namespace);

    w.line(0, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"));
    w.line(0, QStringLiteral("<N42InstrumentData xmlns=\"%1\" ").arg(ns));
    w.line(0, QStringLiteral("xmlns:xsi=\"%1\" ").arg(QLatin1String(kXsiNamespace)));
    w.line(0, QStringLiteral("xmlns:ombn42o=\"%1\" ").arg(QLatin1String(kOmbrelisNamespace)));
    w.line(0, QStringLiteral("xsi:schemaLocation=\"%1 %1.xsd\">").arg(ns));
    w.empty();
    w.line(0, QStringLiteral("<!-- Produce by Tavrix -->"));
    w.empty();
    w.line(0, QStringLiteral("<Measurement>"));
    w.line(2, QStringLiteral("<InstrumentInformation>"));
    w.line(5, QStringLiteral("<InstrumentType>Spectrometer</InstrumentType>"));
    w.line(5, QStringLiteral("<Manufacturer>Ombrelis Inc.</Manufacturer>"));
    w.line(5, QStringLiteral("<InstrumentModel>VX-12</InstrumentModel>"));
    if (!instrumentId.isEmpty())
        w.line(5, QStringLiteral("<InstrumentID>%1</InstrumentID>").arg(instrumentNumber(instrumentId)));
    w.line(2, QStringLiteral("</InstrumentInformation>"));
    w.line(2, QStringLiteral("<DetectorData>"));
    w.line(4, QStringLiteral("<StartTime>%1</StartTime>").arg(utcTimestamp(startTime)));
    w.line(4, QStringLiteral("<SampleRealTime>PT%1S</SampleRealTime>").arg(real));
    w.line(4, QStringLiteral("<DetectorMeasurement Detector=\"VD1\" DetectorType=\"Gamma\">"));
    w.line(8, QStringLiteral("<SpectrumMeasurement>"));
    w.line(8, QStringLiteral("<SpectrumAvailable>true</SpectrumAvailable>"));
    w.spectrumBlock("LinEnCal", 11, kChannels1024, spect1024, real, live);
    w.spectrumBlock("CmpEnCal", 12, kChannels256, spect256, real, live);
    w.line(7, QStringLiteral("</SpectrumMeasurement>"));
    w.line(5, QStringLiteral("</DetectorMeasurement>"));
    w.line(2, QStringLiteral("</DetectorData>"));
    if (!nuclides.isEmpty()) {
        w.line(2, QStringLiteral("<AnalysisResults>"));
        w.line(4, QStringLiteral("<NuclideAnalysis ActivityUnits=\"Bq\">"));
        for (const QStringList& entry : nuclides)
            w.nuclide(entry);
        w.line(4, QStringLiteral("</NuclideAnalysis>"));
        w.line(2, QStringLiteral("</AnalysisResults>"));
    }
    w.line(0, QStringLiteral("</Measurement>"));
    w.calibration("LinEnCal", "0 3");
    w.calibration("CmpEnCal", "0 0 0.046136");
    w.line(0, QStringLiteral("</N42InstrumentData>"));

    out.flush();
    if (out.status() != QTextStream::Ok || !wholefile::commit(file))
        return -1;
    return 0;
}
