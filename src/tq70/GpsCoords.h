#pragma once

#include <QString>

struct MXX_gps_coords;

// Positions from a probe's GPS receiver.

// The two coordinates of the record in degrees, each negative when its hemisphere flag is clear. Nothing
// is filled from a null record; null outputs are skipped.
void getGpxCoords(MXX_gps_coords* record, double* first, double* second);

// Degrees, minutes and seconds with the hemisphere letter: axis 1 a latitude (N or S), axis 0 a longitude
// (E or W), any other axis no letter. 49.5 on axis 1 gives 49°30'0.00" N. Empty for a value that is not
// a finite number of degrees.
QString formatGpsCoords(double value, int axis);
