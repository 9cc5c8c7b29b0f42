/*
 * Builds ANSI N42.42 documents by filling an N42Measurement, either from plain arguments
 * (saveSpectAnsiN42) or from identification records (saveSpectN42 and saveFirstRespondN42, both
 * through saveIdentification), and hands it with a layout to N42Document::writeFile. The free
 * helpers format the pieces such a document carries: XML escapes, durations and seconds strings,
 * and the CountedZeroes text of a spectrum. An identification document takes each source's spectra
 * from its own record but every other value from the item record.
 */
#include "xml.h"

#include "m28records.h"
#include "n42document.h"

#include <QFile>
#include <QTextStream>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char* const kEol = "\r\n";
const int kChannelIndent = 17;
const int kValuesPerLine = 40;

// Characters 4 to 7 of the id read as a decimal number, e.g. "ABCD0123xy" gives 123; 0 when they
// are not a number, including when the id is shorter than five characters.
int instrumentNumber(const QString& instrumentId)
{
    bool ok = false;
    const int number = instrumentId.mid(4, 4).toInt(&ok, 10);
    return ok ? number : 0;
}

// The Char production of XML 1.0: surrogate code points and U+FFFE and U+FFFF are left out, as are
// control characters other than tab, line feed and carriage return.
bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The text with the escapes XML needs and without the characters it does not allow. In attribute values
// the double quote is escaped too, and tab and line ends are kept as references (a parser would turn them
// into blanks).
QString escaped(const QString& text, bool attribute)
{
    QString result;
    result.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (!allowedInXml(c))
            continue;
        switch (c) {
        case '&':
            result += QLatin1String("&amp;");
            break;
        case '<':
            result += QLatin1String("&lt;");
            break;
        case '>':
            result += QLatin1String("&gt;");
            break;
        case '"':
        // In attributes these become "&#9;", "&#10;" and "&#13;"; in character data they are
        // copied unchanged.
        case '\t':
        case '\n':
        case '\r':
            if (attribute) {
                result += c == '"' ? QStringLiteral("&quot;") : QStringLiteral("&#%1;").arg(uint(c));
                break;
            }
            Q_FALLTHROUGH();
        default:
            result += QString::fromUcs4(&c, 1);
            break;
        }
    }
    return result;
}

// The two spectra of an identification record, as counts.
struct RecordSpectra
{
    // Copies the counts into owned vectors so that N42Source can point at plain int arrays.
    explicit RecordSpectra(const M28_identify_entry& record)
        : linear(M28_identify_entry::SpectrumChannels), compressed(M28_identify_entry::CompressedChannels)
    {
        for (int i = 0; i < M28_identify_entry::SpectrumChannels; ++i)
            linear[size_t(i)] = record.spectrum(i);
        for (int i = 0; i < M28_identify_entry::CompressedChannels; ++i)
            compressed[size_t(i)] = record.compressedSpectrum(i);
    }
    std::vector<int> linear;
    std::vector<int> compressed;
};

// One measured source of an identification document: its SourceType and its record.
struct IdentificationSource
{
    const char* sourceType;
    const M28_identify_entry* record;
};

// Categories 1 to 6 index the table, e.g. 5 gives "NORM"; 0 and anything above 6 give "Unknown".
QString nuclideType(quint32 category)
{
    static const char* const types[] = {"SNM",        "Industrial", "Medical",
                                        "Suspicious", "NORM",       "Fission product"};
    return QLatin1String(category >= 1 && category <= 6 ? types[category - 1] : "Unknown");
}

// One row per nuclide: name, category text, confidence and the fixed text "Unknown". "%6.3f" pads
// to six characters, e.g. 0.5 gives " 0.500".
QList<QStringList> nuclideResults(const M28_identify_entry& item)
{
    QList<QStringList> results;
    for (int i = 0; i < item.nuclideCount(); ++i) {
        results << QStringList{item.nuclideName(i), nuclideType(item.nuclideCategory(i)),
                               QString::asprintf("%6.3f", double(item.nuclideConfidence(i))),
                               QStringLiteral("Unknown")};
    }
    return results;
}

N42Partner partnerBlock(const M28_identify_entry& item, const M28_ident_metadata_entry& metadata,
                        const M28_users_entry& user)
{
    N42Partner p;
    // A user id of 0 means no user is assigned; the user record is not read then.
    const bool userAssigned = metadata.userId() != 0;
    p.userName = userAssigned ? user.userName() : QStringLiteral("Not defined");
    p.phoneNumber = userAssigned ? user.phoneNumber() : QStringLiteral("Not defined");
    p.distance = metadata.distance();
    p.shielding = metadata.shielding();
    p.templateLibraryVersion = item.templateLibraryVersion();
    p.analysisVersion = item.analysisVersion();
    p.gain = item.gain();
    p.highVoltage = item.highVoltage();
    for (int j = 0; j < item.templateCount(); ++j)
        p.templates << N42Template{item.templateName(j), item.templateUsed(j), item.templateThreshold(j)};
    return p;
}

// An identification document: every value from the item record, the spectra of each source.
int saveIdentification(const QString& fileName, const M28_identify_entry& item,
                       const QList<IdentificationSource>& sources, const M28_ident_metadata_entry& metadata,
                       const M28_users_entry& user, const QString& instrumentId)
{
    // The pointers in each N42Source refer to these vectors, so they must stay alive until
    // writeFile has returned.
    std::vector<RecordSpectra> spectra;
    spectra.reserve(size_t(sources.size()));
    N42Measurement m;
    m.uuid = QUuid::createUuid().toString(QUuid::WithBraces);
    m.instrumentId = instrumentId;
    m.location = N42Location{item.latitude(), item.longitude(), item.altitude()};
    m.startTime = item.startTime();
    m.sampleRealTimeUs = item.realTimeUs();
    for (const IdentificationSource& source : sources) {
        spectra.emplace_back(*source.record);
        m.sources << N42Source{source.sourceType, source.record->realTimeUs(), source.record->liveTimeUs(),
                               spectra.back().linear.data(), spectra.back().compressed.data()};
    }
    m.neutronCounts = item.neutronCounts();
    m.nuclides = nuclideResults(item);
    m.partner = partnerBlock(item, metadata, user);
    return N42Document::writeFile(fileName, kN42IdentificationLayout, m) ? 0 : 1;
}

} // namespace

namespace n42 {

// Works on the unsigned magnitude: 0 - quint64 handles the most negative qint64 without overflow.
// Example: -4 gives magnitude 4, (4 + 5) / 10 = 0, so "-0.00000"; 2250005 gives 225001, so
// "2.25001".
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
    return escaped(text, false);
}

QString escapeAttribute(const QString& text)
{
    return escaped(text, true);
}

} // namespace n42

int getNumOfTrailingZeroes(int value)
{
    // Widening before llabs keeps INT_MIN from overflowing. Example: 1200 gives 2; 0 returns at
    // once so the loop cannot spin forever.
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

// The fraction is printed as nine digits and its trailing zeros are cut. Example: 1500000000 gives
// 1 second and "500000000", cut to "5", so "PT1.5S"; a whole number of seconds keeps ".0", e.g.
// "PT2.0S"; a negative count gives "PT-1.5S".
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

// A run of zero counts becomes the token pair "0 n"; every token is followed by a blank. Example:
// 5, 0, 0, 0, 7 gives "5 0 3 7 ". Every line starts with the indent.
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
        // Only nonzero values count towards the 40 per line; zero-run tokens join the current
        // line.
        breakPending = nonZeroWritten % kValuesPerLine == 0;
    }
    flushZeros();
}

int saveSpectAnsiN42(const QString& fileName, qint64 realTime, qint64 liveTime, const int* spect1024,
                     const int* spect256, const QString& instrumentId, const QList<QStringList>& nuclides,
                     int startTime, int /*reserved*/)
{
    // An empty instrument id leaves the measurement's default id.
    N42Measurement m;
    if (!instrumentId.isEmpty())
        m.instrumentId = QString::number(instrumentNumber(instrumentId));
    m.startTime = quint32(startTime);
    m.sampleRealTimeUs = realTime;
    m.sources = {N42Source{"Item", realTime, liveTime, spect1024, spect256}};
    m.nuclides = nuclides;
    return N42Document::writeFile(fileName, kN42SpectrumLayout, m) ? 0 : -1;
}

int saveSpectN42(const QString& fileName, const M28_identify_entry& entry,
                 const M28_ident_metadata_entry& metadata, const M28_users_entry& user,
                 const QString& instrumentId)
{
    // The line is flushed before the file is written, so it is on the standard output even when
    // writing fails.
    const QByteArray line = "file_name:" + fileName.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return saveIdentification(fileName, entry, {{"Item", &entry}}, metadata, user, instrumentId);
}

int saveFirstRespondN42(const char* fileName, const M28_identify_entry& background,
                        const M28_identify_entry& calibration, const M28_identify_entry& item,
                        const M28_ident_metadata_entry& metadata, const M28_users_entry& user,
                        const QString& instrumentId)
{
    // A null file name returns 1 without writing anything.
    if (!fileName)
        return 1;
    return saveIdentification(QFile::decodeName(fileName), item,
                              {{"Item", &item}, {"Background", &background}, {"Calibration", &calibration}},
                              metadata, user, instrumentId);
}
