#ifndef MXX_CPP_M26ASYNCHANDLER_H
#define MXX_CPP_M26ASYNCHANDLER_H

#include "m26protocol.h"

#include <QObject>
#include <QRecursiveMutex>

#include <cstdint>
#include <memory>

namespace detail {

// The M26 worker on the device's worker thread. At every status notice it reads "run/status" and, by the
// counters that grew since the last status change, the spectra and the newest stabilisation-log record; a read
// that fails there emits nothing. An explicit log read (stabLogRead) is answered all the same. Spectra are handed
// to the thread given at construction.
class M26AsyncHandler : public QObject
{
    Q_OBJECT
public:
    // Reads the baseline status (zeros when that fails) under the lock.
    M26AsyncHandler(int connId, std::shared_ptr<QRecursiveMutex> lock, QThread* spectrumThread);
    ~M26AsyncHandler() override;

    // The spectrum file of path (sec512, sec1024 or stab512); null when it could not be read.
    std::shared_ptr<Spectrum> readSpectrum(M26Protocol::DeviceFilePaths path) const;

public slots:
    void readStatus();
    void stabLogRead(uint32_t argument1, uint32_t argument2);

signals:
    void spectrumSecLin(std::shared_ptr<Spectrum> spectrum);
    void spectrumSecRaw(std::shared_ptr<Spectrum> spectrum);
    void spectrumStab(std::shared_ptr<Spectrum> spectrum);
    void statusChanged(M26_status status);
    void stabEntryAdded(M26_stab_log_entry entry);
    void stabLogEntry(M26_stab_log_entry entry);

private:
    void readNewSpectra();
    void readNewLogRecord(quint32 counter);

    int m_connId;
    M26_status m_baseline;
    std::shared_ptr<QRecursiveMutex> m_lock;
    QThread* m_spectrumThread;
};

} // namespace detail

#endif
