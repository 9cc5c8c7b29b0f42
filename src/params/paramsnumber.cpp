/*
 * Reads a number text first in the system locale and then in C notation, both with group
 * separators refused, and accepts only finite results. It writes in C notation with 'g' format.
 */
#include "paramsnumber.h"

#include <QLocale>
#include <QtNumeric>

namespace {

QLocale strict(QLocale locale)
{
    // With group separators refused, "1,5" in an English system locale reads in neither notation
    // instead of becoming 15.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    return locale;
}

} // namespace

double ParamsNumber::read(const QString& text, bool* ok)
{
    bool read = false;
    double value = strict(QLocale::system()).toDouble(text, &read);
    if (!read)
        value = strict(QLocale::c()).toDouble(text, &read);
    // A text that reads as infinity or nan is refused like unreadable text.
    if (read && !qIsFinite(value))
        read = false;
    if (ok)
        *ok = read;
    return read ? value : 0.0;
}

bool ParamsNumber::isNumberLike(const QString& text)
{
    bool ok = false;
    read(text, &ok);
    return ok;
}

QString ParamsNumber::normaliseDecimalPoint(const QString& text)
{
    const QString swapped = withLocaleDecimalPoint(text);
    return isNumberLike(swapped) ? swapped : text;
}

QString ParamsNumber::withLocaleDecimalPoint(const QString& text)
{
    const QString point = QLocale::system().decimalPoint();
    QString normalised = text;
    // Every comma and point is replaced: "1.234,5" becomes "1,234,5" in a German locale, which
    // does not read, so normaliseDecimalPoint returns the original text.
    normalised.replace(QLatin1Char(','), point);
    normalised.replace(QLatin1Char('.'), point);
    return normalised;
}

QString ParamsNumber::write(double value, int digits)
{
    return QString::number(value, 'g', digits);
}
