// Numbers of the method editor and the method text file, in one notation whatever the locale: a point as
// the decimal separator and no group separators.
#ifndef TQ70_METHODS_METHODNUMBERS_H
#define TQ70_METHODS_METHODNUMBERS_H

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace MethodNumbers {

// As printf's %g: six significant digits, exponent form for very large or small magnitudes.
QString general(float value);
// Two digits after the point.
QString fixed(float value);
QString whole(quint32 value);

// What a number field accepts while it is typed: digits, one point and an exponent.
QRegularExpression typingPattern();

// A finite, non-negative decimal number in the notation above; nothing for any other text.
std::optional<double> parse(const QString& text);
// As parse, within the range of a 32-bit float.
std::optional<float> parseFloat(const QString& text);
// As parse, truncated toward zero, within the range of a 32-bit unsigned integer.
std::optional<quint32> parseSeconds(const QString& text);

// The stored value when the text is exactly how it is shown, so an untouched field keeps the stored bytes;
// otherwise the text parsed.
std::optional<float> keptOrParsed(float stored, QString (*shown)(float), const QString& text);

} // namespace MethodNumbers

#endif
