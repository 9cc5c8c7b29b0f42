#pragma once

#include <QString>

// Number texts of the parameter editor: written in the C notation, read in the
// system locale's notation first and in the C notation second.
class ParamsNumber
{
public:
    // The number of a text; 0 with ok false when it reads in neither notation.
    static double read(const QString& text, bool* ok = nullptr);

    // True when the whole text reads as a number in the system locale or in C notation.
    static bool isNumberLike(const QString& text);

    // The text with every "," and "." made the system locale's decimal point.
    static QString withLocaleDecimalPoint(const QString& text);

    // The text with every "," and "." made the system locale's decimal point when it then reads as a
    // number (so "1,5" and "1.5" both read 1.5 in every locale); any other text unchanged.
    static QString normaliseDecimalPoint(const QString& text);

    // Like printf %.<digits>g with a point as decimal point.
    static QString write(double value, int digits);
};
