/*
 * Implements the family-6 requests, each wrapping one M22_ codec call and returning true only when
 * the protocol is bound and the call returned 0. bind hooks frame 8350; M22EventSpect copies the
 * frame payload into an M22_mca_spect, decodes its counts with the M22 layout, wraps them in an
 * M22Spectrum carrying the record's two totals and ADC number, and posts it. receiveData turns a
 * posted Spectrum pointer into the spectrumData signal.
 */
#include "m22protocol.h"

#include "familyspectrum.h"
#include "framehandlers.h"
#include "m22spectrum.h"
#include "mxx_comm.h"

namespace {

constexpr int FamilyId = 6;

} // namespace

M22Protocol::M22Protocol()
{
    qRegisterMetaType<std::shared_ptr<M22_mca_spect>>("shared_ptr<M22_mca_spect>");
    // Spectrum is registered as well because the posted and emitted value is the base-class
    // pointer, not the raw record.
    qRegisterMetaType<std::shared_ptr<Spectrum>>("shared_ptr<Spectrum>");
}

void M22Protocol::bind(int connId, QThread*)
{
    Protocol::bind(connId, nullptr);
    MXX_hook_async_event(connId, 8350, detail::M22EventSpect);
}

QString M22Protocol::getModelName(int)
{
    // The model argument is ignored; every model gets this name.
    return QStringLiteral("TQ-55");
}

bool M22Protocol::getParams(M22_params& params) const
{
    return isBound() && M22_get_params(connId(), params.data(), 1) == 0;
}

bool M22Protocol::setParams(M22_params params) const
{
    return isBound() && M22_set_params(connId(), params.data(), 1) == 0;
}

bool M22Protocol::getParamsMca(M22_params_mca& params) const
{
    return isBound() && M22_get_mca_params(connId(), params.data(), 1) == 0;
}

bool M22Protocol::setParamsMca(M22_params_mca params) const
{
    return isBound() && M22_set_mca_params(connId(), params.data(), 1) == 0;
}

bool M22Protocol::getStatus(M22_status& status) const
{
    return isBound() && M22_get_status(connId(), status.data(), 1) == 0;
}

bool M22Protocol::startMeas() const
{
    // The same call starts the measurement with flag 1 and stops it with flag 0.
    return isBound() && M22_set_measure_flags(connId(), 1, 1) == 0;
}

bool M22Protocol::stopMeas() const
{
    return isBound() && M22_set_measure_flags(connId(), 0, 1) == 0;
}

bool M22Protocol::clearLogs(int value) const
{
    return isBound() && M22_clear_logs(connId(), value, 1) == 0;
}

bool M22Protocol::getMeasLogNumEntries(int& a, int& b) const
{
    return isBound() && M22_get_meas_log_num_entries(connId(), &a, &b, 1) == 0;
}

bool M22Protocol::getMeasLogEntry(int first, int second, M22_meas_entry& entry) const
{
    return isBound() && M22_get_meas_log_entry(connId(), first, second, entry.data(), 1) == 0;
}

bool M22Protocol::getWP(unsigned& value) const
{
    return isBound() && M22_get_wp(connId(), &value, 1) == 0;
}

bool M22Protocol::setWP(unsigned value) const
{
    return isBound() && M22_set_wp(connId(), value, 1) == 0;
}

bool M22Protocol::receiveData(QVariant& data)
{
    // Only Spectrum pointers are accepted, not the raw M22_mca_spect.
    if (data.userType() != qMetaTypeId<std::shared_ptr<Spectrum>>())
        return false;
    emit spectrumData(data.value<std::shared_ptr<Spectrum>>());
    return true;
}

namespace detail {

int M22EventSpect(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    M22_mca_spect record;
    record.assign(FrameHandlers::payload(frame), FrameHandlers::payloadSize(frame));
    const auto counts = FamilySpectrum::decode(FamilySpectrum::Layout::M22, record.data(), record.size());
    // Live time, clock time, total count and sequence number are all 0; the frame supplies only
    // the counts, the two totals and the ADC number.
    std::shared_ptr<Spectrum> spectrum = std::make_shared<M22Spectrum>(
        counts.counts, 0u, 0u, 0u, 0u, record.total1(), record.total2(), record.adcNum());
    return FrameHandlers::postSpectrum(FamilyId, spectrum, owner);
}

} // namespace detail
