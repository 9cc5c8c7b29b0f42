#ifndef MXX_CPP_M17PROTOCOL_H
#define MXX_CPP_M17PROTOCOL_H

#include "protocol.h"

#include <QDateTime>
#include <QString>

// System commands (family 3) shared by several families: restart, clock, serial number, model revision,
// firmware version and the firmware upgrade steps. Every request blocks until the reply or its time-out and
// returns true exactly when the command succeeded.
class M17Protocol : public Protocol
{
public:
    // Four bytes, in their wire order.
    struct Revision
    {
        unsigned char bytes[4] = {0, 0, 0, 0};
    };

    int type() const override { return 3; }

    // True when the request was written; the device's answer is not awaited.
    bool restart() const;
    bool flashFW(bool flag, unsigned int value) const;
    // At most 64 bytes into data.
    bool readExtFlash(short block, unsigned char* data) const;
    bool writeExtFlash(short block, const unsigned char* data, unsigned int length) const;
    // word receives the answering frame's header word; meaningful only after true.
    bool eraseExtFlash(int& word) const;
    bool setModelRev(const Revision& revision) const;
    bool getModelRev(Revision& revision) const;
    // An invalid date and time is not sent.
    bool setTime(const QDateTime& dateTime) const;
    // False when no reply came or the reply holds no valid date and time; the argument is then unchanged.
    bool getTime(QDateTime& dateTime) const;
    bool setSerial(const QString& serial) const;
    // Empty when nothing usable came.
    QString getSerial() const;
    QString getFWVersion() const;
};

#endif
