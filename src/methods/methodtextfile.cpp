/*
 * Builds the 148-line method text from a calibration record and the editor's names and units, and
 * checks a file's bytes before turning them into one. The constructor fills each line by number,
 * using the line-number functions of the header; floats go through general() and times through
 * whole(). parse refuses the whole file on the first fault: too many bytes, a wrong line count, or
 * a number line that does not read as its kind. Only a file that passes every check becomes an
 * object, and toUtf8 writes its lines back with a closing line break.
 */
#include "methodtextfile.h"

#include "methodnumbers.h"
#include "m30records.h"

#include <QCoreApplication>

namespace {

// Translates in the MethodCalibrationWidget context, so these error texts share that widget's
// translations.
QString tr(const char* text)
{
    return QCoreApplication::translate("MethodCalibrationWidget", text);
}

} // namespace

MethodTextFile::MethodTextFile(const QString& methodName, const QStringList& compNames, const QStringList& units,
                               const M30_calibration_methods& method)
{
    // All 148 lines exist as empty texts first, so set() can assign them by number in any order,
    // and a line no loop writes stays empty.
    for (int n = 1; n <= LineCount; ++n)
        m_lines.append(QString());
    // Takes a line number counted from 1, as the header's functions return it.
    auto set = [this](int number, const QString& text) { m_lines[number - 1] = text; };
    set(MethodNameLine, methodName);
    // compNames.value(row - 1) and units.value(row - 1) give an empty text past the end of a short
    // list, so fewer than six names leave empty lines rather than failing.
    for (int row = 1; row <= Components; ++row) {
        set(compNameLine(row), compNames.value(row - 1));
        set(unitLine(row), units.value(row - 1));
        for (int i = 0; i < M30_calibration_methods::RoiCount; ++i) {
            set(roiLowLine(row, i), MethodNumbers::general(method.roiLow(row, i)));
            set(roiHighLine(row, i), MethodNumbers::general(method.roiHigh(row, i)));
        }
        set(corrLine(row), MethodNumbers::general(method.corr(row)));
        set(detLimitLine(row), MethodNumbers::general(method.detLimit(row)));
        set(alarmLimitLine(row), MethodNumbers::general(method.alarmLimit(row)));
    }
    for (int row = 0; row <= Components; ++row)
        for (int i = 0; i < M30_calibration_methods::ValueCount; ++i)
            set(valueLine(row, i), MethodNumbers::general(method.value(row, i)));
    set(MeasTimeLine, MethodNumbers::whole(method.measTime(0)));
    set(CalibTimeLine, MethodNumbers::whole(method.calibTime(0)));
    set(BgTimeLine, MethodNumbers::whole(method.bgTime(0)));
}

MethodTextFile::LineKind MethodTextFile::kindOf(int number)
{
    if (number < valueLine(1, 0))
        return LineKind::Text;
    return number < MeasTimeLine ? LineKind::Number : LineKind::Seconds;
}

std::optional<MethodTextFile> MethodTextFile::parse(const QByteArray& bytes, QString* error)
{
    // The size is checked before decoding, so an oversized file is never split into lines.
    if (bytes.size() > MaxBytes) {
        *error = tr("This is not a method file: it is too long.");
        return std::nullopt;
    }
    // The text is split on "\n" alone, and the loop below drops a trailing "\r", so CRLF and LF
    // files read alike.
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // The line break that ends the last line, then empty lines after the 148.
    if (lines.last().isEmpty())
        lines.removeLast();
    // Only lines beyond 148 are dropped: 150 lines with two empty at the end become 148, but an
    // empty line among the 148 is kept.
    while (lines.size() > LineCount && lines.last().isEmpty())
        lines.removeLast();
    // Fewer than 148 lines, or non-empty lines after them, refuse the file.
    if (lines.size() != LineCount) {
        *error = tr("A method file has %1 lines; this one has %2.").arg(LineCount).arg(lines.size());
        return std::nullopt;
    }
    for (int n = 1; n <= LineCount; ++n) {
        const QString& text = lines[n - 1];
        const LineKind kind = kindOf(n);
        // Number lines must read as parseWritten reads them, which also takes negatives, "nan" and
        // "inf" as general() writes them. Seconds lines must read as parseSeconds reads them.
        const bool readable = kind == LineKind::Text     ? true
                              : kind == LineKind::Number ? MethodNumbers::parseWritten(text).has_value()
                                                         : MethodNumbers::parseSeconds(text).has_value();
        if (!readable) {
            *error =
                tr("Line %1 of the method file must hold a number, not \"%2\".").arg(n).arg(text.left(40));
            return std::nullopt;
        }
    }
    // The default constructor is private, so an object made from bytes exists only after every
    // line passed.
    MethodTextFile file;
    file.m_lines = lines;
    return file;
}

QByteArray MethodTextFile::toUtf8() const
{
    // The closing "\n" is the one parse removes first, so a parsed file writes back as the same
    // 148 lines.
    return (m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}
