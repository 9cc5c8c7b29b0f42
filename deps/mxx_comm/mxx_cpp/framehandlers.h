#ifndef MXX_CPP_FRAMEHANDLERS_H
#define MXX_CPP_FRAMEHANDLERS_H

// Helpers of the unsolicited-frame handlers of every device family. A handler runs on the link's library
// thread: it copies what the frame carries (never more than the frame holds, zero-filling the rest of a
// record), wraps it in a QVariant and posts it as an MXXDeviceEvent to the device object (owner).

#include "familyspectrum.h"
#include "mxx_comm.h"
#include "spectrum.h"

#include <QVariant>

#include <cstddef>
#include <memory>

namespace FrameHandlers {

std::size_t payloadSize(const MXX_frame* frame);
const unsigned char* payload(const MXX_frame* frame);

// Copies at most size bytes of the frame's payload to destination and zero-fills the rest; the number copied.
std::size_t copyPayload(const MXX_frame* frame, void* destination, std::size_t size);

// Posts the payload in an MXXDeviceEvent of the family to owner (nothing without an owner).
void post(int family, void* owner, const QVariant& payload);

// A new Record (a WireRecord) filled from the payload, posted as std::shared_ptr<Record>.
template <class Record> int postRecord(int family, const MXX_frame* frame, void* owner)
{
    auto record = std::make_shared<Record>();
    record->assign(payload(frame), payloadSize(frame));
    post(family, owner, QVariant::fromValue(record));
    return 0;
}

// The list (name, the first four payload bytes as an unsigned decimal value; missing bytes read 0).
int postValue(int family, const char* name, const MXX_frame* frame, void* owner);

// Hands the spectrum to the owner's thread and posts it as std::shared_ptr<Spectrum>.
int postSpectrum(int family, std::shared_ptr<Spectrum> spectrum, void* owner);
// The frame's payload decoded by the family's spectrum layout, posted as above.
int postSpectrum(int family, FamilySpectrum::Layout layout, const MXX_frame* frame, void* owner);

} // namespace FrameHandlers

#endif
