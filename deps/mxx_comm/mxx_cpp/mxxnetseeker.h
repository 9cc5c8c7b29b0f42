#ifndef MXX_CPP_MXXNETSEEKER_H
#define MXX_CPP_MXXNETSEEKER_H

#include <QAbstractSocket>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;

typedef QHash<QString, QString> VirtualDeviceList;

// Asks one host over TCP for the list of devices it offers ("list" request, length-prefixed reply of
// "key|value" entries separated by spaces).
class MXXNetSeeker : public QObject
{
    Q_OBJECT
public:
    MXXNetSeeker(const QString& host, quint16 port, QObject* parent = nullptr);
    ~MXXNetSeeker() override;

public slots:
    void seekForDevices();

signals:
    void devicesFound(const QString& host, const VirtualDeviceList& list);

private slots:
    void connected();
    void connectionError(QAbstractSocket::SocketError error);
    void readDeviceList();

private:
    std::unique_ptr<VirtualDeviceList> m_deviceList;
    QTcpSocket* m_socket;
    QString m_host;
    quint16 m_port;
    quint16 m_expectedLength = 0;
};

#endif
