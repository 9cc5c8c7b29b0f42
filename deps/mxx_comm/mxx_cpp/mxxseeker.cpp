/*
 * Owns the transport library's lifetime and turns its discovery results into Qt signals. The
 * constructor starts the library with a USB-change callback aimed at this object, and the
 * destructor shuts it down. Bluetooth results arrive through MXXSeekerDiscoverProc. For the
 * network, a broadcast handler is registered whose answers updateNetList collects on each
 * poll-timer tick. discoverNet only wires and sets up the timer; setEnabledNetTimer starts and
 * stops it.
 */
#include "mxxseeker.h"

#include "mxx_comm.h"

#include <QTimer>

#include <stdexcept>

namespace {

constexpr int PollIntervalMs = 500;
constexpr int TicksPerBroadcast = 16;
constexpr int UsbListEntries = 255;
constexpr char BroadcastAddress[] = "255.255.255.255";

void registerSeekerMetaTypes()
{
    qRegisterMetaType<BTDeviceList>("BTDeviceList");
}

// Reads up to the first zero byte, or the whole field when it holds none, so an unterminated field
// never runs past its size.
QString latin1Field(const char* field, size_t size)
{
    return QString::fromLatin1(field, int(strnlen(field, size)));
}

QString utf8Field(const char* field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

} // namespace

// Runs at program load so BTDeviceList can pass through queued connections of discoveredBTDevices.
Q_CONSTRUCTOR_FUNCTION(registerSeekerMetaTypes)

MXXSeeker::MXXSeeker()
    : m_pollTimer(new QTimer(this))
{
    if (MXX_init(nullptr, detail::MXXSeekerDeviceListChanged, this) != 0) {
        // A half-started library must not keep the USB callback pointing at this object.
        MXX_shut();
        throw std::runtime_error("MXX initialization failed!");
    }
}

MXXSeeker::~MXXSeeker()
{
    m_pollTimer->stop();
    MXX_shut();
}

bool MXXSeeker::isBTAvailable() const
{
    return comm_bt_is_available() != 0;
}

void MXXSeeker::listUSBDevices(std::vector<QString>& list) const
{
    list.clear();
    // One flat buffer of 255 fixed slots; entry i starts at i * MXX_CONN_STRING_SIZE.
    std::vector<char> buffer(size_t(UsbListEntries) * MXX_CONN_STRING_SIZE, 0);
    int count = 0;
    if (MXX_list_usb_devices(buffer.data(), UsbListEntries, &count) != 0)
        return;
    // A reported count outside 0..255 is clamped so the loop never indexes past the buffer.
    count = qBound(0, count, UsbListEntries);
    for (int i = 0; i < count; ++i)
        list.push_back(latin1Field(buffer.data() + size_t(i) * MXX_CONN_STRING_SIZE, MXX_CONN_STRING_SIZE));
}

void MXXSeeker::emitDeviceUSBListChanged()
{
    emit deviceUSBListChanged();
}

void MXXSeeker::emitDiscoveredBTDevices(const BTDeviceList& list, bool finished)
{
    emit discoveredBTDevices(list, finished);
}

void MXXSeeker::discoverBT()
{
    MXX_comm_bt_discover(detail::MXXSeekerDiscoverProc, this);
}

void MXXSeeker::cancelDiscoverBT()
{
    MXX_comm_bt_discover_cancel();
}

void MXXSeeker::discoverNet()
{
    // UniqueConnection keeps repeated discoverNet calls from connecting the slot more than once.
    QObject::connect(m_pollTimer, &QTimer::timeout, this, &MXXSeeker::updateNetList, Qt::UniqueConnection);
    m_pollTimer->setInterval(PollIntervalMs);
    // No user data is passed: the handler forwards the bytes to MXX_broadcast_event_proc, which
    // collects the answers that MXX_broadcast_list later returns.
    MXX_net_broadcast_register(detail::MXX_event_net_broadcast, nullptr);
}

void MXXSeeker::cancelDiscoverNet()
{
    MXX_net_broadcast_deregister();
}

void MXXSeeker::settingsChanged(QStringList)
{
}

void MXXSeeker::setEnabledNetTimer(bool on)
{
    if (on)
        m_pollTimer->start();
    else
        m_pollTimer->stop();
}

// Shows the answers collected so far; every 16th tick also starts a new round of discovery, so a device that
// stopped answering drops out of the list.
void MXXSeeker::updateNetList()
{
    ++m_pollCounter;
    MXX_message_list answers;
    MXX_broadcast_list(&answers);
    // Clamped so a bad count cannot index past entries.
    const int count = qBound(0, answers.count, MXX_MESSAGE_LIST_SIZE);

    QStringList devices;
    for (int i = 0; i < count; ++i) {
        const MXX_message_entry& entry = answers.entries[i];
        const QString address = utf8Field(entry.address, sizeof entry.address);
        const QString name = utf8Field(entry.name, sizeof entry.name);
        // Address is preferred over name; an entry with neither is skipped.
        if (!address.isEmpty())
            devices << address;
        else if (!name.isEmpty())
            devices << name;
    }
    // Ticks 1 to 15 emit only when answers exist.
    if (count > 0)
        emit discoveredNetDevices(devices);

    // With a 500 ms interval this is every 8 seconds. The list is emitted even when empty, the
    // collected answers are cleared, and a new broadcast is sent.
    if (m_pollCounter >= TicksPerBroadcast) {
        m_pollCounter = 0;
        emit discoveredNetDevices(devices);
        MXX_net_broadcast_reset_list();
        MXX_send_broadcast_net_message(BroadcastAddress, MXX_DISCOVERY_PORT);
    }
}

namespace detail {

int MXXSeekerDeviceListChanged(void* user)
{
    static_cast<MXXSeeker*>(user)->emitDeviceUSBListChanged();
    return 0;
}

int MXXSeekerDiscoverProc(const comm_bt_inquiry_result* results, int count, int finished, void* user)
{
    BTDeviceList list;
    // A null results pointer yields an empty list that is still reported along with the finished
    // flag.
    for (int i = 0; results && i < count; ++i)
        list.emplace_back(utf8Field(results[i].name, sizeof results[i].name),
                          utf8Field(results[i].address, sizeof results[i].address));
    static_cast<MXXSeeker*>(user)->emitDiscoveredBTDevices(list, finished != 0);
    return 0;
}

int MXX_event_net_broadcast(const unsigned char* bytes, int length, void*)
{
    MXX_broadcast_event_proc(bytes, length);
    return 0;
}

} // namespace detail
