/*
 * Wraps the M15 command set of the link library for one bound connection. Each request forwards to
 * its library call with the connection id and succeeds only when the connection is bound and the
 * call returns 0. bind stores the id and hooks the frame handlers, so it must run before any
 * request. Spectrum frames then arrive on the library thread, are decoded and posted to the owner.
 * On the protocol's thread, receiveData turns the posted QVariant into the spectrumData signal.
 */
#include "m15protocol.h"

#include "framehandlers.h"
#include "mxx_comm.h"
#include "mxx_pack.h"

namespace {

// Family id given to every event this file posts; it equals the value type() returns.
constexpr int FamilyId = 1;

} // namespace

M15Protocol::M15Protocol()
{
    // Registers the shared pointer type so it can be held in a QVariant, matched by type id in
    // receiveData and carried through queued signals across threads.
    qRegisterMetaType<std::shared_ptr<Spectrum>>("shared_ptr<Spectrum>");
}

void M15Protocol::bind(int connId, QThread*)
{
    Protocol::bind(connId, nullptr);
    // Each hook ties one frame number to a handler that runs on the library thread; of the three,
    // only the spectrum handler posts an event.
    MXX_hook_async_event(connId, 2020, detail::M15EventSpect);
    MXX_hook_async_event(connId, 2030, detail::M15EventTotal);
    MXX_hook_async_event(connId, 2105, detail::M15EventButton);
}

QString M15Protocol::getFwVersion() const
{
    // Zero-filled, so when unbound or when the request fails, the measured length is 0 and an
    // empty string is returned. The length is bounded by the buffer size, so a reply without a
    // terminator is still read only within the buffer.
    char text[M15_SW_VERSION_SIZE] = {};
    if (isBound())
        M15_Get_SW_Version(connId(), text, 1);
    return QString::fromLatin1(text, qsizetype(mxx_text_length(text, sizeof text)));
}

bool M15Protocol::getTemperature(float& temperature) const
{
    return isBound() && M15_Get_Temperature(connId(), &temperature, 1) == 0;
}

bool M15Protocol::getParams(M15_param& params) const
{
    return isBound() && M15_Get_Param(connId(), params.data(), 1) == 0;
}

bool M15Protocol::setParams(const M15_param& params) const
{
    return isBound() && M15_Set_Param(connId(), params.data(), 1) == 0;
}

bool M15Protocol::startMeas(unsigned short value, bool flag) const
{
    return isBound() && M15_Start_Meas(connId(), value, flag ? 1 : 0, 1) == 0;
}

bool M15Protocol::stopMeas() const
{
    return isBound() && M15_Stop_Meas(connId(), 1) == 0;
}

bool M15Protocol::buzzerTest() const
{
    return isBound() && M15_Buzzer_Test(connId(), 1) == 0;
}

bool M15Protocol::backlightTest(signed char value) const
{
    return isBound() && M15_Set_Backlight(connId(), value, 1) == 0;
}

bool M15Protocol::setLLDiscr(unsigned short value) const
{
    return isBound() && M15_Set_LLDiscr(connId(), value, 1) == 0;
}

bool M15Protocol::setOffsetADC(unsigned short value) const
{
    return isBound() && M15_Set_OffsetADC(connId(), value, 1) == 0;
}

bool M15Protocol::setHighVoltage(unsigned short value) const
{
    return isBound() && M15_Set_High_Voltage(connId(), value, 1) == 0;
}

bool M15Protocol::getHighVoltage(short& value) const
{
    return isBound() && M15_Get_High_Voltage(connId(), &value, 1) == 0;
}

bool M15Protocol::get4Voltage(short& v1, short& v2, short& v3, short& v4) const
{
    return isBound() && M15_Get_4_Voltage(connId(), &v1, &v2, &v3, &v4, 1) == 0;
}

bool M15Protocol::getVoltage(short& value) const
{
    return isBound() && M15_Get_Voltage(connId(), &value, 1) == 0;
}

bool M15Protocol::getCurrent(short& value) const
{
    return isBound() && M15_Get_Current(connId(), &value, 1) == 0;
}

bool M15Protocol::getAccumCurrent(short& value) const
{
    return isBound() && M15_Get_Accum_Current(connId(), &value, 1) == 0;
}

bool M15Protocol::energyCalib(float A, float B, float C, float D, int n, int& PotHV, int& hv_changed) const
{
    return M15_Energy_Calib(connId(), A, B, C, D, n, &PotHV, &hv_changed) == 0;
}

bool M15Protocol::receiveData(QVariant& data)
{
    // Any other payload type is refused with false and nothing is emitted.
    if (data.userType() != qMetaTypeId<std::shared_ptr<Spectrum>>())
        return false;
    emit spectrumData(data.value<std::shared_ptr<Spectrum>>());
    return true;
}

namespace detail {

int M15EventSpect(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    // Decodes the frame by the M15 spectrum layout and posts it to owner; the result is whatever
    // postSpectrum returns.
    return FrameHandlers::postSpectrum(FamilyId, FamilySpectrum::Layout::M15, frame, owner);
}

int M15EventTotal(int, MXX_context*, const MXX_frame*, void*)
{
    return 0;
}

int M15EventButton(int, MXX_context*, const MXX_frame*, void*)
{
    return 0;
}

} // namespace detail
