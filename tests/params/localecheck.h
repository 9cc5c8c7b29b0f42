#pragma once

#include <QLocale>
#include <QtGlobal>

// True when the run is meant to use a locale whose decimal point is a comma.
inline bool expectDecimalComma()
{
    return qEnvironmentVariableIsSet("TQ70_EXPECT_DECIMAL_COMMA");
}

// The system locale's decimal point that this run must have.
inline QString expectedDecimalPoint()
{
    return expectDecimalComma() ? QStringLiteral(",") : QStringLiteral(".");
}
