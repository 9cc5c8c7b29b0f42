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
// Every text that general() writes: negative numbers, "nan" and "inf" too. The method text file holds what
// the probe stored, and the probe's values need not be ones the editor accepts.
std::optional<float> parseWritten(const QString& text);

// The stored value when the text is exactly how it is shown or how general() writes it, so an untouched
// field, or one loaded from the method's own file, keeps the stored bytes; otherwise the text parsed.
std::optional<float> keptOrParsed(float stored, QString (*shown)(float), const QString& text,
                                  std::optional<float> (*parsed)(const QString&) = parseFloat);

} // namespace MethodNumbers

#endif
