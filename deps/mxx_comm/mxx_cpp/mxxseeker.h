#ifndef MXX_CPP_MXXSEEKER_H
#define MXX_CPP_MXXSEEKER_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QTimer;
struct comm_bt_inquiry_result;

// Found Bluetooth devices: (name, address) pairs.
typedef std::vector<std::pair<QString, QString>> BTDeviceList;
Q_DECLARE_METATYPE(BTDeviceList)

// Starts and stops the transport library and finds devices on USB, Bluetooth and the network.
// deviceUSBListChanged() and discoveredBTDevices() are emitted on library threads: connect them queued.
class MXXSeeker : public QObject
{
    Q_OBJECT
public:
    // Throws std::runtime_error "MXX initialization failed!" when the library cannot be started.
    MXXSeeker();
    ~MXXSeeker() override;

    bool isBTAvailable() const;
    void listUSBDevices(std::vector<QString>& list) const;

    void emitDeviceUSBListChanged();
    void emitDiscoveredBTDevices(const BTDeviceList& list, bool finished);

public slots:
    void discoverBT();
    void cancelDiscoverBT();
    void discoverNet();
    void cancelDiscoverNet();
    void settingsChanged(QStringList);
    void setEnabledNetTimer(bool on);

signals:
    void deviceUSBListChanged();
    void discoveredNetDevices(QStringList devices);
    void discoveredBTDevices(BTDeviceList devices, bool finished);

private slots:
    void updateNetList();

private:
    QTimer* m_pollTimer;
    int m_pollCounter = 0;
};

namespace detail {

// Callbacks of the transport library; they run on its threads.
int MXXSeekerDeviceListChanged(void* user);
int MXXSeekerDiscoverProc(const comm_bt_inquiry_result* results, int count, int finished, void* user);
int MXX_event_net_broadcast(const unsigned char* bytes, int length, void* user);

} // namespace detail

#endif
