#ifndef TESTS_SUPPORT_EVENTCATCHER_H
#define TESTS_SUPPORT_EVENTCATCHER_H

#include "capturepeer.h"

#include "mxx_comm.h"
#include "mxxdeviceevent.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QVariant>

// Stands in for the device object: takes the events that frame handlers post.
class EventCatcher : public QObject
{
public:
    using Handler = MXX_hook_fn;

    bool event(QEvent* e) override
    {
        if (e->type() != MXXDeviceEvent::EventType)
            return QObject::event(e);
        auto* de = static_cast<MXXDeviceEvent*>(e);
        types << de->protocolType();
        payloads << de->data();
        return true;
    }

    // Runs the handler on a frame of the payload held in a buffer of exactly its size (so that the address
    // sanitizer catches any read past it) and takes what it posted. The handler's result.
    int run(Handler handler, int id, const Bytes& payload)
    {
        const Bytes frame = CapturePeer::frame(id, payload);
        const Bytes exact(frame.begin(), frame.end());
        const int result = handler(1, nullptr, reinterpret_cast<const MXX_frame*>(exact.data()), this);
        QCoreApplication::sendPostedEvents(this, MXXDeviceEvent::EventType);
        return result;
    }

    QList<int> types;
    QList<QVariant> payloads;
};

#endif
