/*
 * Watches an M26 device from a worker: readStatus reads the status and compares its three counters
 * with a baseline taken at construction. A rise in the spectrum counter reads three spectrum
 * files, a rise in the stabilisation-log counter reads the newest log record, and a rise in the
 * change counter emits the status and makes it the new baseline. Each device call holds the shared
 * family lock only for its own span, so other holders can interleave. Spectra are moved to the
 * given thread before being emitted.
 */
#include "m26asynchandler.h"

#include "familyspectrum.h"
#include "m23_comm.h"
#include "m26_comm.h"
#include "m26spectrum.h"
#include "mxx_pack.h"

#include <QMutexLocker>
#include <QThread>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SpectrumChunk = 1024;
constexpr int SpectrumTimeoutMs = 1000;

} // namespace

namespace detail {

M26AsyncHandler::M26AsyncHandler(int connId, std::shared_ptr<QRecursiveMutex> lock, QThread* spectrumThread)
    : m_connId(connId), m_lock(std::move(lock)), m_spectrumThread(spectrumThread)
{
    // If this read fails, m_baseline stays as constructed.
    QMutexLocker locker(m_lock.get());
    M26_status status;
    if (M26_read_status(m_connId, status.data(), 1) == 0)
        m_baseline = status;
}

M26AsyncHandler::~M26AsyncHandler() = default;

void M26AsyncHandler::readStatus()
{
    M26_status status;
    {
        QMutexLocker locker(m_lock.get());
        // A failed status read emits nothing and leaves the baseline unchanged.
        if (M26_read_status(m_connId, status.data(), 1) != 0)
            return;
    }
    // m_baseline is replaced only when the change counter rises, so until then a raised spectrum
    // or log counter triggers the read again on every poll.
    if (status.spectrumCounter() > m_baseline.spectrumCounter())
        readNewSpectra();
    if (status.stabLogCounter() > m_baseline.stabLogCounter())
        readNewLogRecord(status.stabLogCounter());
    if (status.changeCounter() > m_baseline.changeCounter()) {
        emit statusChanged(status);
        m_baseline = status;
    }
}

void M26AsyncHandler::readNewSpectra()
{
    // Each file is read on its own; a failure skips only that file's signal.
    if (auto spectrum = readSpectrum(M26Protocol::SpecSec512))
        emit spectrumSecLin(spectrum);
    if (auto spectrum = readSpectrum(M26Protocol::SpecSec1024))
        emit spectrumSecRaw(spectrum);
    if (auto spectrum = readSpectrum(M26Protocol::SpecStab512))
        emit spectrumStab(spectrum);
}

// The newest record: (counter - 1) modulo (records + 1); a modulus that wraps to 0 selects record 0.
void M26AsyncHandler::readNewLogRecord(quint32 counter)
{
    QMutexLocker locker(m_lock.get());
    uint32_t status = 0, records = 0, base = 0, firstStabId = 0;
    if (M26_stab_log_info(m_connId, &status, &records, &base, &firstStabId, 1) != 0)
        return;
    const quint32 modulus = records + 1u;
    // For example 9 records and counter 23 give modulus 10 and index 2; records 0xFFFFFFFF gives
    // modulus 0 and index 0.
    const quint32 index = modulus == 0 ? 0 : (counter - 1u) % modulus;
    M26_stab_log_entry entry;
    // Log 0 is always the one read here.
    if (M26_stab_log_read(m_connId, 0, index, entry.data(), 1) == 0)
        emit stabEntryAdded(entry);
}

// Always answered, unless the log reports a non-zero status: with the record, or, when the information or the
// record cannot be read, with a record zeroed after its first word (which keeps what a failed read left there).
void M26AsyncHandler::stabLogRead(uint32_t argument1, uint32_t argument2)
{
    QMutexLocker locker(m_lock.get());
    uint32_t status = 0, records = 0, base = 0, firstStabId = 0;
    const bool infoRead = M26_stab_log_info(m_connId, &status, &records, &base, &firstStabId, 1) == 0;
    // A readable information block with a non-zero status ends the call without any signal.
    if (infoRead && status != 0)
        return;
    M26_stab_log_entry entry;
    if (!infoRead || M26_stab_log_read(m_connId, argument1, argument2, entry.data(), 1) != 0)
        std::memset(entry.data() + 4, 0, entry.size() - 4);
    emit stabLogEntry(entry);
}

std::shared_ptr<Spectrum> M26AsyncHandler::readSpectrum(M26Protocol::DeviceFilePaths path) const
{
    const QString name = M26Protocol::getFilePath(path);
    // A path with no name sends no request.
    if (name.isEmpty())
        return nullptr;
    // The buffer is the header plus 1024 bytes for SpecSec512, or plus 2048 bytes for SpecSec1024
    // and for SpecStab512 with its four-byte channels.
    const uint32_t channels = path == M26Protocol::SpecSec1024 ? 1024 : 512;
    const uint32_t bytesPerChannel = path == M26Protocol::SpecStab512 ? 4 : 2;
    // Zero-filled, so channels beyond a short read stay 0.
    std::vector<unsigned char> file(M26_SPECT_HEADER_SIZE + channels * bytesPerChannel, 0);
    uint32_t read = 0;
    {
        QMutexLocker locker(m_lock.get());
        if (M23_file_read(m_connId, name.toUtf8().constData(), file.data(), uint32_t(file.size()), 0, 0,
                          SpectrumChunk, &read, SpectrumTimeoutMs, 1) != 0)
            return nullptr;
    }
    // Only the bytes actually read are decoded.
    const FamilySpectrum::Decoded d = FamilySpectrum::decode(FamilySpectrum::Layout::M26, file.data(), read);
    // The pile-up word is taken from bytes 4 to 7, and only when at least 8 bytes arrived.
    const quint32 pileup = read >= 8 ? mxx_get_u32(file.data() + 4) : 0;
    auto spectrum = std::make_shared<M26Spectrum>(
        d.counts, d.liveTime, d.clockTime, d.totalCount, d.sequenceNumber, d.fwhm, pileup,
        path == M26Protocol::SpecStab512 ? QStringLiteral("Stabilization") : QStringLiteral("Second"));
    // Without a target thread the spectrum keeps the thread it was created on.
    if (m_spectrumThread)
        spectrum->moveToThread(m_spectrumThread);
    return spectrum;
}

} // namespace detail
