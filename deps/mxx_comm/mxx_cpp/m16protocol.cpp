/*
 * Wraps the M16 command set for one bound connection: each request forwards to its library call
 * and succeeds only when the connection is bound and the call returns 0. bind stores the id and
 * hooks two frame handlers, which run on the library thread. They post decoded spectra and the
 * Geiger/neutron totals record to the owner. On the protocol's thread, receiveData dispatches the
 * posted QVariant by its stored type to spectrumData or gmNeutData.
 */
#include "m16protocol.h"

#include "framehandlers.h"
#include "mxx_comm.h"
#include "mxx_pack.h"

namespace {

constexpr int FamilyId = 2;

} // namespace

M16Protocol::M16Protocol()
{
    qRegisterMetaType<std::shared_ptr<Spectrum>>("shared_ptr<Spectrum>");
    // Both pointer types must be registered before a QVariant holding them can be compared by type
    // id in receiveData or sent through a queued signal.
    qRegisterMetaType<std::shared_ptr<M16_gm_neut_total>>("shared_ptr<M16_gm_neut_total>");
}

void M16Protocol::bind(int connId, QThread*)
{
    Protocol::bind(connId, nullptr);
    // Spectra and totals come on separate frame numbers, each with its own handler.
    MXX_hook_async_event(connId, 2020, detail::M16EventSpect);
    MXX_hook_async_event(connId, 2031, detail::M16EventGmNeut);
}

QString M16Protocol::getFWVersion() const
{
    char text[M16_SW_VERSION_SIZE] = {};
    if (isBound())
        M16_Get_SW_Version(connId(), text, 1);
    return QString::fromLatin1(text, qsizetype(mxx_text_length(text, sizeof text)));
}

bool M16Protocol::sendLUT(unsigned short index, unsigned char* table, unsigned short& reply) const
{
    return isBound() && M16_Set_LUT(connId(), index, table, &reply, 1) == 0;
}

bool M16Protocol::linearLUT() const
{
    return isBound() && M16_LUT_LIN(connId(), 1) == 0;
}

bool M16Protocol::energyCalib(float A, float B, float C, float D, int n, int offsetReference,
                              int gainReference, int& pot_hv, int& offset_adc0, int& gain_adc0,
                              int& hv_changed) const
{
    // The fixed power M16_HV_POWER is passed in, and any result other than M16_CALIB_DEGENERATE
    // counts as success, so the output references are meaningful only after true.
    return M16_energy_calib(connId(), A, B, C, D, n, offsetReference, gainReference, M16_HV_POWER, &pot_hv,
                            &offset_adc0, &gain_adc0, &hv_changed) != M16_CALIB_DEGENERATE;
}

bool M16Protocol::stopMeas() const
{
    return isBound() && M16_Stop_Meas(connId(), 1) == 0;
}

bool M16Protocol::startMeas(unsigned short value) const
{
    // stopMeas already checks the binding; thanks to short-circuiting, the start request is sent
    // only when the stop request returned 0.
    return stopMeas() && M16_Start_Meas(connId(), value, 1) == 0;
}

bool M16Protocol::scan(unsigned short value) const
{
    return isBound() && M16_scan(connId(), value, 1) == 0;
}

bool M16Protocol::getGainCalibration(unsigned short& value) const
{
    return isBound() && M16_Get_Gain_Calibration(connId(), &value, 1) == 0;
}

bool M16Protocol::getOffsetCalibration(unsigned short& value) const
{
    return isBound() && M16_Get_Offset_Calibration(connId(), &value, 1) == 0;
}

bool M16Protocol::setGainADC0(int value) const
{
    // The int is converted to unsigned short, so values outside 0-65535 wrap: 70000 is sent as
    // 4464.
    return isBound() && M16_Set_Gain_ADC0(connId(), (unsigned short)value, 1) == 0;
}

bool M16Protocol::getGainADC0(int reference, int& raw, float& gain) const
{
    return isBound() && M16_Get_Gain_ADC0(connId(), reference, &raw, &gain, 1) == 0;
}

bool M16Protocol::setOffsetADC0(unsigned short value) const
{
    return isBound() && M16_Set_Offset_ADC0(connId(), value, 1) == 0;
}

bool M16Protocol::getOffsetADC0(int reference, unsigned short& raw, float& offset) const
{
    return isBound() && M16_Get_Offset_ADC0(connId(), reference, &raw, &offset, 1) == 0;
}

bool M16Protocol::setParams(const M16_param_all& params) const
{
    return isBound() && M16_Set_Param(connId(), params.data(), 1) == 0;
}

bool M16Protocol::getParams(M16_param_all& params) const
{
    return isBound() && M16_Get_Param(connId(), params.data(), 1) == 0;
}

bool M16Protocol::setHighVoltage(unsigned short value) const
{
    return isBound() && M16_Set_High_Voltage(connId(), value, 1) == 0;
}

bool M16Protocol::getHighVoltage(unsigned short& pot_hv, float& high_volt) const
{
    return isBound() && M16_Get_High_Voltage(connId(), &pot_hv, &high_volt, 1) == 0;
}

bool M16Protocol::get3Voltage(float& voltage1, float& voltage2, float& voltage3) const
{
    return isBound() && M16_Get_3_Voltage(connId(), &voltage1, &voltage2, &voltage3, 1) == 0;
}

bool M16Protocol::getTemperature(float& temperature) const
{
    return isBound() && M16_Get_Temperature(connId(), &temperature, 1) == 0;
}

bool M16Protocol::receiveData(QVariant& data)
{
    // The types are checked in turn and the first match is emitted; a QVariant of neither type
    // gives false.
    if (data.userType() == qMetaTypeId<std::shared_ptr<Spectrum>>()) {
        emit spectrumData(data.value<std::shared_ptr<Spectrum>>());
        return true;
    }
    if (data.userType() == qMetaTypeId<std::shared_ptr<M16_gm_neut_total>>()) {
        emit gmNeutData(data.value<std::shared_ptr<M16_gm_neut_total>>());
        return true;
    }
    return false;
}

namespace detail {

int M16EventSpect(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postSpectrum(FamilyId, FamilySpectrum::Layout::M16, frame, owner);
}

int M16EventGmNeut(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    // The totals record is filled from the payload, never beyond what the frame holds, with the
    // rest zero-filled, and is posted as a shared pointer under family 2.
    return FrameHandlers::postRecord<M16_gm_neut_total>(FamilyId, frame, owner);
}

} // namespace detail
