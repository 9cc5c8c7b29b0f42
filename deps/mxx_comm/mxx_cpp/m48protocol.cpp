/*
 * Takes each status-info payload's word 1 (nonzero means a probe is connected) and signals only
 * when that state changes; payloads of other types return false.
 */
#include "m48protocol.h"

bool M48Protocol::receiveData(QVariant& data)
{
    if (data.metaType() != QMetaType::fromType<M23_status_info>())
        return false;
    const bool connected = data.value<M23_status_info>().word1 != 0;
    if (connected != m_probeConnected) {
        m_probeConnected = connected;
        emit probeConnectionChanged(connected);
    }
    return true;
}
