#ifndef MXX_CPP_M48PROTOCOL_H
#define MXX_CPP_M48PROTOCOL_H

#include "m23protocol.h"

// The bus converter "ZEL-904" (family 72): the file-transfer family plus whether a probe is connected behind
// it, which the status info's word 1 tells.
class M48Protocol : public M23Protocol
{
    Q_OBJECT
public:
    M48Protocol() = default;

    int type() const override { return 72; }
    bool probeConnected() const { return m_probeConnected; }
    static QString getModelName(int) { return QStringLiteral("ZEL-904"); }

public slots:
    bool receiveData(QVariant& data) override;

signals:
    void probeConnectionChanged(bool connected);

private:
    bool m_probeConnected = false;
};

#endif
