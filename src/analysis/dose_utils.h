#pragma once

#include <QString>

#include <cstdint>

// A value in gray converted to the dose unit `type` (0 gray, 1 sievert, 2 roentgen; 0 otherwise).
float dose_conv_to_gy(float value, int32_t type);

// Writes a dose value as a number text and a unit text with an SI prefix. Types 0 and 1 read the
// value as nanogray or nanosievert, type 2 as microroentgen; other types are shown as gray.
void formatDose(float value, int32_t type, QString* numberText, QString* unitText);
