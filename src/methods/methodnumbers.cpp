/*
 * Formats the method's numbers for the grid and the text file, and parses typed or written text
 * back, refusing anything the form cannot hold. general and fixed produce the shown text that
 * keptOrParsed compares against, so an untouched field keeps its stored float exactly. The other
 * parsers build on parse, which accepts only unsigned decimal text and reads it in the C locale.
 */
#include "methodnumbers.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace MethodNumbers {

QString general(float value)
{
    return QString::number(double(value), 'g', 6);
}

QString fixed(float value)
{
    return QString::number(double(value), 'f', 2);
}

QString whole(quint32 value)
{
    return QString::number(value);
}

QRegularExpression typingPattern()
{
    return QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*([eE][+-]?[0-9]*)?"));
}

std::optional<double> parse(const QString& text)
{
    // No sign, and at least one digit before any exponent: "5." and ".5" pass, while ".", "-1" and
    // "1e" do not.
    static const QRegularExpression number(
        QStringLiteral("\\A(?=\\.?[0-9])[0-9]*\\.?[0-9]*([eE][+-]?[0-9]+)?\\z"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<float> parseFloat(const QString& text)
{
    const std::optional<double> value = parse(text);
    // Values above the largest float are refused rather than turned into infinity.
    if (!value || *value > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(*value);
}

std::optional<quint32> parseSeconds(const QString& text)
{
    const std::optional<double> value = parse(text);
    if (!value || *value >= 4294967296.0)
        return std::nullopt;
    // The fraction is cut off, so 59.9 gives 59.
    return quint32(*value);
}

std::optional<float> parseWritten(const QString& text)
{
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString magnitude = negative ? text.mid(1) : text;
    float value = 0;
    if (magnitude == QLatin1String("nan")) {
        value = std::numeric_limits<float>::quiet_NaN();
    } else if (magnitude == QLatin1String("inf")) {
        value = std::numeric_limits<float>::infinity();
    } else {
        // Six significant digits round the largest float down, to 3.40282e+38: every finite text
        // general() writes lies within the float range.
        const std::optional<float> number = parseFloat(magnitude);
        if (!number)
            return std::nullopt;
        value = *number;
    }
    return negative ? -value : value;
}

std::optional<float> keptOrParsed(float stored, QString (*shown)(float), const QString& text,
                                  std::optional<float> (*parsed)(const QString&))
{
    // Text matching either the field's own formatter or general counts as unchanged.
    if (text == shown(stored) || text == general(stored))
        return stored;
    return parsed(text);
}

} // namespace MethodNumbers
