#ifndef MXX_CPP_M26PROTOCOL_H
#define MXX_CPP_M26PROTOCOL_H

#include "m23protocol.h"
#include "m26records.h"
#include "spectrum.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace detail {
class M26AsyncHandler;
}

// Family 9 (M26): its state in device files under the family lock. With the device's worker thread a worker
// object reads the status, the spectra and the stabilisation log at every status notice of the device and
// reports what changed through this object's signals, on this object's thread.
class M26Protocol : public M23Protocol
{
    Q_OBJECT
public:
    // Stabilisation state of "run/stab"; the device's other values pass through unchanged.
    enum StabState : quint32 { StabOff = 0, StabOn = 1 };

    // Device files by bit; the first of bits 1, 2, 4, 8 that is set names the file.
    enum DeviceFilePaths {
        SpecSec512 = 1,
        SpecSec1024 = 2,
        SpecStab512 = 4,
        Status = 8,
        Params = 16,
        McaParams = 32,
        Stab = 64
    };

    M26Protocol();

    void bind(int connId, QThread* worker) override;
    void unbind() override;
    int type() const override { return 9; }

    // Whole transfers under the family lock; true when the codec returned 0.
    bool getStatus(M26_status& status);
    bool readStatus(M26_status& status) const;
    bool getParams(M26_params& params) const;
    bool setParams(const M26_params& params) const;
    bool getMCAParams(M26_mca_params& params) const;
    bool setMCAParams(const M26_mca_params& params) const;
    bool getStab(StabState& state) const;
    bool setStab(StabState state) const;
    bool stabLogClear() const;
    bool stabLogInfo(uint& status, uint& num_records, uint& base, uint& first_stab_id) const;
    bool stabLogRead(uint argument1, uint argument2, M26_stab_log_entry& entry) const;
    // Asks the worker for the record; it answers with stabLogEntry. False without a worker.
    bool stabLogRead(uint argument1, uint argument2) const;
    // False (and nothing changed) when the inputs give no usable result.
    bool energyCalib(float A, float B, float C, float D, float E, unsigned short& HV, short& Offset,
                     short& Gain, int& hv_changed) const;

    // Compares the byte sum of the whole entry (signed bytes, the first u32 included) with its first u32:
    // true when the two differ.
    static bool isLogEntryValid(const M26_stab_log_entry& entry);
    static QString getFilePath(DeviceFilePaths path);
    static QString getModelName(int) { return QStringLiteral("PW-75"); }

public slots:
    bool receiveData(QVariant& data) override;

signals:
    void spectrumSecLin(std::shared_ptr<Spectrum> spectrum);
    void spectrumSecRaw(std::shared_ptr<Spectrum> spectrum);
    void spectrumStab(std::shared_ptr<Spectrum> spectrum);
    void statusChanged(M26_status status);
    void stabEntryAdded(M26_stab_log_entry entry);
    void stabLogEntry(M26_stab_log_entry entry);
    void readStatus();
    void stabLogEntryRead(uint32_t argument1, uint32_t argument2);

private:
    template <class Record> bool readFile(int (*codec)(int, void*, int), Record& out) const;

    // Not owned: the worker lives on the device's worker thread and goes with it.
    std::atomic<detail::M26AsyncHandler*> m_worker{nullptr};
};

#endif
