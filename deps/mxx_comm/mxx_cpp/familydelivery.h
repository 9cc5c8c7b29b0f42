#ifndef MXX_CPP_FAMILYDELIVERY_H
#define MXX_CPP_FAMILYDELIVERY_H

// Table-driven helpers of a protocol class: hooking its unsolicited frames, and turning the payloads that its
// frame handlers posted back into its signals (receiveData, on the device object's thread).

#include "mxx_comm.h"
#include "spectrum.h"

#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <memory>

namespace FamilyDelivery {

struct FrameHook
{
    int frameId;
    MXX_hook_fn handler;
};

// Hooks the handlers in the table's order.
inline void hookFrames(int connId, std::initializer_list<FrameHook> hooks)
{
    for (const FrameHook& hook : hooks)
        MXX_hook_async_event(connId, hook.frameId, hook.handler);
}

// True when data holds a std::shared_ptr<Record>, which is then emitted through signal.
template <class Protocol, class Record>
bool deliverRecord(Protocol* protocol, const QVariant& data,
                   void (Protocol::*signal)(std::shared_ptr<Record>))
{
    if (data.userType() != qMetaTypeId<std::shared_ptr<Record>>())
        return false;
    (protocol->*signal)(data.value<std::shared_ptr<Record>>());
    return true;
}

template <class Protocol> struct ValueSignal
{
    const char* name;
    void (Protocol::*signal)(int);
};

// True when data holds a value list (name, unsigned decimal value): every signal whose name matches without
// regard to case is emitted with the value; a list without a value emits nothing.
template <class Protocol>
bool deliverValue(Protocol* protocol, const QVariant& data,
                  std::initializer_list<ValueSignal<Protocol>> table)
{
    if (data.userType() != QMetaType::QStringList)
        return false;
    const QStringList list = data.value<QStringList>();
    if (list.size() < 2)
        return true;
    const int value = int(list.at(1).toUInt(nullptr, 10));
    for (const ValueSignal<Protocol>& entry : table)
        if (list.at(0).compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            (protocol->*entry.signal)(value);
    return true;
}

template <class Protocol> struct SpectrumSignal
{
    uint type;
    void (Protocol::*signal)(std::shared_ptr<Spectrum>);
};

// True when data holds a std::shared_ptr<Spectrum>, which is emitted through the signal of its type (a type
// the table lacks emits nothing).
template <class Protocol>
bool deliverSpectrum(Protocol* protocol, const QVariant& data,
                     std::initializer_list<SpectrumSignal<Protocol>> table)
{
    if (data.userType() != qMetaTypeId<std::shared_ptr<Spectrum>>())
        return false;
    const auto spectrum = data.value<std::shared_ptr<Spectrum>>();
    for (const SpectrumSignal<Protocol>& entry : table)
        if (spectrum && spectrum->type() == entry.type)
            (protocol->*entry.signal)(spectrum);
    return true;
}

// Sets the detector values that the spectrum bodies of the flagship and its sister family share.
template <class Body> void setDetectorValues(Spectrum& spectrum, const Body& body)
{
    spectrum.setDose(body.dose());
    spectrum.setNeutronsTotal(body.neutronTotal());
    spectrum.setGeigerTotal(body.geigerTotal());
    spectrum.setDRSum(body.doseRateSum());
    spectrum.setCsCalibStatus(body.csCalibStatus());
    spectrum.setCsCalibResult(body.csCalibResult());
}

} // namespace FamilyDelivery

#endif
