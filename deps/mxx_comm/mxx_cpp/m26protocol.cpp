/*
 * Runs family 9 requests as single device-file transfers under the family lock, and wires a worker
 * object onto the device's worker thread for status-driven updates. bind creates the worker only
 * when that thread is already running and moves it there. It then links this object's request
 * signals to the worker's slots, and the worker's result signals back to this object's own. All of
 * these links are queued, so each side runs on its own thread. The stored worker pointer is
 * cleared by unbind or by the worker's destruction. receiveData turns the device's notices into a
 * link close or a queued status read.
 */
#include "m26protocol.h"

#include "m26_comm.h"
#include "m26asynchandler.h"

#include <QMutexLocker>
#include <QThread>

namespace {

constexpr quint32 NoticeCloseLink = 0;
constexpr quint32 NoticeStatusChanged = 88;

} // namespace

M26Protocol::M26Protocol()
{
    // Registering these names lets queued connections copy the argument types of the signals wired
    // in bind.
    qRegisterMetaType<std::shared_ptr<Spectrum>>("std::shared_ptr<Spectrum>");
    qRegisterMetaType<M26_status>("M26_status");
    qRegisterMetaType<M26_stab_log_entry>("M26_stab_log_entry");
    qRegisterMetaType<uint32_t>("uint32_t");
}

void M26Protocol::bind(int connId, QThread* worker)
{
    M23Protocol::bind(connId, worker);
    if (!worker || !worker->isRunning())
        return;
    // The worker is built here, where its constructor reads the baseline status under the family
    // lock, and only then moved. Passing thread() makes this object's thread the receiver of its
    // spectra.
    auto* handler = new detail::M26AsyncHandler(connId, familyLock(), thread());
    handler->moveToThread(worker);
    // The worker goes when its thread ends (link loss or the device's destruction).
    connect(worker, &QThread::finished, handler, &QObject::deleteLater);
    connect(
        handler, &QObject::destroyed, this,
        [this, handler] {
            // Clears the pointer only if it still names this handler, so a handler destroyed after
            // a later bind stored a newer one leaves that one in place.
            detail::M26AsyncHandler* expected = handler;
            m_worker.compare_exchange_strong(expected, nullptr);
        },
        Qt::DirectConnection);
    m_worker.store(handler);

    const auto queued = Qt::QueuedConnection;
    // qOverload picks the argument-less readStatus signal over the const readStatus(M26_status&)
    // request of the same name.
    connect(this, qOverload<>(&M26Protocol::readStatus), handler, &detail::M26AsyncHandler::readStatus,
            queued);
    connect(this, &M26Protocol::stabLogEntryRead, handler, &detail::M26AsyncHandler::stabLogRead, queued);
    connect(handler, &detail::M26AsyncHandler::statusChanged, this, &M26Protocol::statusChanged, queued);
    connect(handler, &detail::M26AsyncHandler::stabEntryAdded, this, &M26Protocol::stabEntryAdded, queued);
    connect(handler, &detail::M26AsyncHandler::stabLogEntry, this, &M26Protocol::stabLogEntry, queued);
    connect(handler, &detail::M26AsyncHandler::spectrumSecLin, this, &M26Protocol::spectrumSecLin, queued);
    connect(handler, &detail::M26AsyncHandler::spectrumSecRaw, this, &M26Protocol::spectrumSecRaw, queued);
    connect(handler, &detail::M26AsyncHandler::spectrumStab, this, &M26Protocol::spectrumStab, queued);
}

void M26Protocol::unbind()
{
    Protocol::unbind();
    m_worker.store(nullptr);
}

template <class Record> bool M26Protocol::readFile(int (*codec)(int, void*, int), Record& out) const
{
    QMutexLocker locker(familyLock().get());
    // The record is filled in a local first, so out stays unchanged when unbound or when the codec
    // fails.
    Record record;
    if (!isBound() || codec(connId(), record.data(), 1) != 0)
        return false;
    out = record;
    return true;
}

bool M26Protocol::getStatus(M26_status& status)
{
    return readFile(M26_read_status, status);
}

bool M26Protocol::readStatus(M26_status& status) const
{
    return readFile(M26_read_status, status);
}

bool M26Protocol::getParams(M26_params& params) const
{
    return readFile(M26_read_params, params);
}

bool M26Protocol::setParams(const M26_params& params) const
{
    QMutexLocker locker(familyLock().get());
    return isBound() && M26_write_params(connId(), params.data(), 1) == 0;
}

bool M26Protocol::getMCAParams(M26_mca_params& params) const
{
    return readFile(M26_read_mca_params, params);
}

bool M26Protocol::setMCAParams(const M26_mca_params& params) const
{
    QMutexLocker locker(familyLock().get());
    return isBound() && M26_write_mca_params(connId(), params.data(), 1) == 0;
}

bool M26Protocol::getStab(StabState& state) const
{
    QMutexLocker locker(familyLock().get());
    uint32_t value = 0;
    if (!isBound() || M26_get_stab(connId(), &value, 1) != 0)
        return false;
    state = StabState(value);
    return true;
}

bool M26Protocol::setStab(StabState state) const
{
    QMutexLocker locker(familyLock().get());
    return isBound() && M26_set_stab(connId(), quint32(state), 1) == 0;
}

bool M26Protocol::stabLogClear() const
{
    QMutexLocker locker(familyLock().get());
    return isBound() && M26_stab_log_clear(connId(), 1) == 0;
}

bool M26Protocol::stabLogInfo(uint& status, uint& num_records, uint& base, uint& first_stab_id) const
{
    QMutexLocker locker(familyLock().get());
    // The outputs are assigned on every path: zeros when unbound, otherwise whatever the call left
    // in the locals.
    uint32_t s = 0, n = 0, b = 0, f = 0;
    const bool ok = isBound() && M26_stab_log_info(connId(), &s, &n, &b, &f, 1) == 0;
    status = s;
    num_records = n;
    base = b;
    first_stab_id = f;
    return ok;
}

bool M26Protocol::stabLogRead(uint argument1, uint argument2, M26_stab_log_entry& entry) const
{
    QMutexLocker locker(familyLock().get());
    M26_stab_log_entry record;
    if (!isBound() || M26_stab_log_read(connId(), argument1, argument2, record.data(), 1) != 0)
        return false;
    entry = record;
    return true;
}

bool M26Protocol::stabLogRead(uint argument1, uint argument2) const
{
    // Signals are non-const, hence the cast. With no worker connected, the emission reaches
    // nobody, and the result only tells whether a worker was registered at the time of the call.
    emit const_cast<M26Protocol*>(this)->stabLogEntryRead(argument1, argument2);
    return m_worker.load() != nullptr;
}

bool M26Protocol::energyCalib(float A, float B, float C, float D, float E, unsigned short& HV, short& Offset,
                              short& Gain, int& hv_changed) const
{
    // Checks no binding and takes no lock; only the codec's return value decides the result.
    return M26_energy_calib(A, B, C, D, E, &HV, &Offset, &Gain, &hv_changed) == 0;
}

bool M26Protocol::isLogEntryValid(const M26_stab_log_entry& entry)
{
    qint64 sum = 0;
    for (std::size_t i = 0; i < entry.size(); ++i)
        sum += qint8(entry.data()[i]);
    return quint32(sum) != entry.u32(0);
}

QString M26Protocol::getFilePath(DeviceFilePaths path)
{
    static const struct
    {
        int bit;
        const char* name;
    } files[] = {{SpecSec512, M26_FILE_SPEC_SEC512},
                 {SpecSec1024, M26_FILE_SPEC_SEC1024},
                 {SpecStab512, M26_FILE_SPEC_STAB512},
                 {Status, M26_FILE_STATUS},
                 {Params, M26_FILE_PARAMS},
                 {McaParams, M26_FILE_MCA_PARAMS},
                 {Stab, M26_FILE_STAB}};
    // Entries are tried in table order, so with several bits set the earliest entry wins. For
    // example, Status | SpecSec1024 (10) matches bit 2 and yields M26_FILE_SPEC_SEC1024. A value
    // with no listed bit yields an empty string.
    for (const auto& file : files)
        if (path & file.bit)
            return QString::fromLatin1(file.name);
    return QString();
}

bool M26Protocol::receiveData(QVariant& data)
{
    // Returns false for any payload that is not an M23_status_info; every such notice, known or
    // not, returns true.
    if (data.metaType() != QMetaType::fromType<M23_status_info>())
        return false;
    const quint32 notice = data.value<M23_status_info>().word1;
    if (notice == NoticeCloseLink)
        disconnectDevice();
    else if (notice == NoticeStatusChanged)
        emit readStatus();
    return true;
}
