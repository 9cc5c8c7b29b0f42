/*
 * Frame handlers use these to read a frame's payload and post the result as an MXXDeviceEvent to
 * the owning object, so it is delivered in the owner's thread through its event loop. A null frame
 * reads as an empty payload, and a null owner drops the data.
 */
#include "framehandlers.h"

#include "mxx_pack.h"
#include "mxxdeviceevent.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstring>

namespace FrameHandlers {

std::size_t payloadSize(const MXX_frame* frame)
{
    return frame ? std::size_t(MXX_frame_payload_size(frame)) : 0;
}

const unsigned char* payload(const MXX_frame* frame)
{
    return frame ? MXX_frame_payload(frame) : nullptr;
}

std::size_t copyPayload(const MXX_frame* frame, void* destination, std::size_t size)
{
    // Copies at most size bytes and zeroes the rest; a 2-byte payload copied into 4 bytes leaves
    // bytes 2 and 3 at 0.
    const std::size_t n = qMin(payloadSize(frame), size);
    if (n > 0)
        std::memcpy(destination, payload(frame), n);
    std::memset(static_cast<unsigned char*>(destination) + n, 0, size - n);
    return n;
}

void post(int family, void* owner, const QVariant& data)
{
    if (owner)
        QCoreApplication::postEvent(static_cast<QObject*>(owner), new MXXDeviceEvent(family, data));
}

int postValue(int family, const char* name, const MXX_frame* frame, void* owner)
{
    unsigned char bytes[4];
    // A payload shorter than four bytes is zero-padded before the u32 is read.
    copyPayload(frame, bytes, sizeof bytes);
    post(family, owner,
         QVariant::fromValue(QStringList{QString::fromLatin1(name), QString::number(mxx_get_u32(bytes))}));
    return 0;
}

int postSpectrum(int family, std::shared_ptr<Spectrum> spectrum, void* owner)
{
    if (!spectrum || !owner)
        return 0;
    // The spectrum moves to the owner's thread before posting, so it lives where the event is
    // received.
    spectrum->moveToThread(static_cast<QObject*>(owner)->thread());
    post(family, owner, QVariant::fromValue(spectrum));
    return 0;
}

int postSpectrum(int family, FamilySpectrum::Layout layout, const MXX_frame* frame, void* owner)
{
    return postSpectrum(family, FamilySpectrum::makeSpectrum(layout, payload(frame), payloadSize(frame)),
                        owner);
}

} // namespace FrameHandlers
