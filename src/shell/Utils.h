#pragma once

#include <QString>

// Expands %NAME% environment references in place (values read as UTF-8); references to unset
// variables stay, inserted values are not expanded again.
QString& resolveEnv(QString& text);

// A number with an explicit sign: "+" before zero and positive values.
QString signedNum(unsigned int value);
QString signedNum(int value);
QString signedNum(double value, int decimals);
QString signedNum(float value, int decimals);

// Blocks the calling thread.
void msSleep(int milliseconds);
