// Linking a device for a test: connect, then wait for the far end's identification.
#pragma once

#include <QString>

class MXXDevice;

// Connects the device and waits until the far end is identified; false when the link cannot be opened or no
// identification comes within the time.
bool connectIdentified(MXXDevice& device, const QString& connString, int timeoutMs = 10000);
