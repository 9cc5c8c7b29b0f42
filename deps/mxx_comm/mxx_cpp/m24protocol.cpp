/*
 * Implements the family-8 requests: reads go through readRecord, which fills the caller's record
 * only after the codec succeeded, and writes return true only when bound and the codec returned 0.
 * bind hooks the MCA spectrum frame; M24EventSpect posts its payload as an M24_mca_spect, and
 * receiveData turns that posted pointer into the spectrumData signal.
 */
#include "m24protocol.h"

#include "framehandlers.h"
#include "mxx_comm.h"

namespace {

constexpr int FamilyId = 8;

// Reads into a fresh record and hands it over only when the codec succeeded.
template <class Record> bool readRecord(int connId, int (*codec)(int, void*, int), Record& out)
{
    Record record;
    // A connection id of -1 counts as unbound, so no request is sent.
    if (connId == -1 || codec(connId, record.data(), 1) != 0)
        return false;
    // On failure the caller's record is left unchanged, because the codec wrote only into the
    // local copy.
    out = record;
    return true;
}

} // namespace

M24Protocol::M24Protocol()
{
    qRegisterMetaType<std::shared_ptr<M24_mca_spect>>("shared_ptr<M24_mca_spect>");
}

void M24Protocol::bind(int connId, QThread*)
{
    Protocol::bind(connId, nullptr);
    MXX_hook_async_event(connId, M24_MCA_SPECT_FRAME, detail::M24EventSpect);
}

bool M24Protocol::readStatus(M24_status& status) const
{
    return readRecord(connId(), M24_read_status, status);
}

bool M24Protocol::getParams(M24_params& params) const
{
    return readRecord(connId(), M24_read_params, params);
}

bool M24Protocol::setParams(const M24_params& params) const
{
    return isBound() && M24_write_params(connId(), params.data(), 1) == 0;
}

bool M24Protocol::getMCAParams(M24_mca_params& params) const
{
    return readRecord(connId(), M24_read_mca_params, params);
}

bool M24Protocol::setMCAParams(const M24_mca_params& params) const
{
    return isBound() && M24_write_mca_params(connId(), params.data(), 1) == 0;
}

bool M24Protocol::receiveData(QVariant& data)
{
    // The QVariant must hold exactly this pointer type; anything else is refused.
    if (data.metaType() != QMetaType::fromType<std::shared_ptr<M24_mca_spect>>())
        return false;
    emit spectrumData(data.value<std::shared_ptr<M24_mca_spect>>());
    return true;
}

namespace detail {

int M24EventSpect(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M24_mca_spect>(FamilyId, frame, owner);
}

} // namespace detail
