/*
 * Lets the user pick a device from USB, Bluetooth, serial and network pages, then stores the
 * chosen connection string and accepts. Each page's list widget has a matching list of connection
 * strings, kept by tab index and row for row, so the row picked in connectRequest indexes straight
 * into it. The seeker's signals and the serial port lister rebuild those lists, keeping the
 * previous choice by its text where it is still present. Showing the dialog starts network
 * discovery and a port scan; hiding or closing it stops discovery.
 */
#include "ConnectDialog.h"
#include "ConnectDialog_p.h"
#include "ui_ConnectDialog.h"

#include "Dialogs.h"
#include "comm.h"
#include "mxx_comm.h"

#include <QKeyEvent>
#include <QSettings>

#include <vector>

namespace {

constexpr int NetPort = 4444;
// Tab position of the network page; typedAddressInUse compares the current index with it.
constexpr int NetPageIndex = 3;
constexpr int FtdiBaud = 38400;
constexpr int SerialBaud = 115200;
constexpr int MaxSerialPorts = 255;
const char* const BroadcastAddress = "255.255.255.255";

// Every connection string and device name passes through a buffer of 128 bytes; empty on failure.
template <typename Build>
QString buildString(Build build)
{
    // The buffer starts zeroed, and the read stops at the first zero or at the buffer's end, so a
    // builder that writes no terminator still gives a bounded string.
    char out[COMM_CONN_STRING_SIZE] = {};
    if (build(out) != 0)
        return QString();
    return QString::fromUtf8(out, int(qstrnlen(out, sizeof out)));
}

QByteArray fitted(const QString& text)
{
    // Cuts the UTF-8 bytes to one less than the buffer size, leaving room for the terminator.
    return text.toUtf8().left(COMM_CONN_STRING_SIZE - 1);
}

QString deviceName(const QString& connString)
{
    const QByteArray in = fitted(connString);
    return buildString([&](char* out) { return comm_get_devid_string(in.constData(), out); });
}

} // namespace

namespace detail {

void DirList::suggest(const QString&)
{
    // The lister fills fixed-width slots, one connection string size per port, for up to
    // MaxSerialPorts ports.
    std::vector<char> buffer(size_t(MaxSerialPorts) * COMM_CONN_STRING_SIZE, 0);
    int count = 0;
    QStringList ports;
    if (comm_list_serial_ports(buffer.data(), MaxSerialPorts, &count) == 0) {
        // The reported count is clamped to the slots that exist: a negative count reads nothing,
        // and a larger one stops at MaxSerialPorts.
        for (int i = 0; i < qBound(0, count, MaxSerialPorts); ++i) {
            const char* entry = buffer.data() + size_t(i) * COMM_CONN_STRING_SIZE;
            ports << QString::fromLocal8Bit(entry, int(qstrnlen(entry, COMM_CONN_STRING_SIZE)));
        }
    }
    // The typed text is ignored. On failure an empty list goes out, and the serial page is
    // emptied.
    emit suggestions(QString(), ports);
}

} // namespace detail

ConnectDialog::ConnectDialog(std::shared_ptr<MXXSeeker> seeker, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_form(new Ui_ConnectDialog)
    , m_seeker(std::move(seeker))
{
    m_form->setupUi(this);
    // One string list per tab, indexed as pageStrings expects.
    m_tabConnStrings.resize(m_form->tabWidget->count());
    updateUSBTab();
    restorePage();
    // BTDeviceList crosses a queued connection below, which needs the type registered so the
    // argument can be copied.
    qRegisterMetaType<BTDeviceList>("BTDeviceList");

    connect(m_form->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_form->connectButton, &QPushButton::clicked, this, &ConnectDialog::connectRequest);
    connect(m_form->discoverButton, &QPushButton::clicked, this, &ConnectDialog::discoverRequest);
    connect(m_form->tabWidget, &QTabWidget::currentChanged, this, &ConnectDialog::selectionChanged);
    for (QListWidget* list : {m_form->listUSB, m_form->listBT, m_form->list_com, m_form->list_net})
        connect(list, &QListWidget::itemSelectionChanged, this, &ConnectDialog::selectionChanged);
    connect(m_form->discoverNetButton, &QPushButton::clicked, this, &ConnectDialog::discoverNetRequest);
    connect(m_seeker.get(), &MXXSeeker::deviceUSBListChanged, this, &ConnectDialog::updateUSBTab,
            Qt::QueuedConnection);
    connect(m_seeker.get(), &MXXSeeker::discoveredBTDevices, this, &ConnectDialog::updateBTTab,
            Qt::QueuedConnection);
    // The network list arrives on a direct connection, unlike the USB and Bluetooth lists.
    connect(m_seeker.get(), &MXXSeeker::discoveredNetDevices, this, &ConnectDialog::updateNetTab);
    connect(m_form->checkbox_net, &QCheckBox::stateChanged, this, &ConnectDialog::checkboxNetStatus);
    m_dirList = new detail::DirList(this);
    connect(m_form->custom_com, &QLineEdit::textChanged, m_dirList, &detail::DirList::suggest);
    connect(m_dirList, &detail::DirList::suggestions, this, &ConnectDialog::updateCOMTab);

    m_form->edit_net->setMaxLength(MaxNetAddressLength);
    m_form->custom_com->setMaxLength(100);
    m_form->custom_com->hide();
    // Setting the text after the connection runs suggest once, which fills the serial page at
    // construction.
    m_form->custom_com->setText(QStringLiteral("COM"));
}

ConnectDialog::~ConnectDialog()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("ConnectDialog"));
    // The tab's text is saved. restorePage matches it against the USB, Bluetooth and COM captions
    // and leaves any other tab at the form's default.
    settings.setValue(QStringLiteral("tab"), m_form->tabWidget->tabText(m_form->tabWidget->currentIndex()));
    settings.endGroup();
    delete m_form;
}

void ConnectDialog::restorePage()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("ConnectDialog"));
    // USB is the default when nothing was saved.
    const QString page = settings.value(QStringLiteral("tab"), QStringLiteral("USB")).toString();
    settings.endGroup();
    if (page == QLatin1String("USB"))
        m_form->tabWidget->setCurrentWidget(m_form->usbTab);
    else if (page == QLatin1String("Bluetooth"))
        m_form->tabWidget->setCurrentWidget(m_form->bluetoothTab);
    else if (page == QLatin1String("COM") && m_form->tabWidget->indexOf(m_form->com_tab) != -1)
        m_form->tabWidget->setCurrentWidget(m_form->com_tab);
}

// The four pages stay in the tab widget for the dialog's life.
QStringList& ConnectDialog::pageStrings(QWidget* page)
{
    const int index = m_form->tabWidget->indexOf(page);
    Q_ASSERT(index >= 0 && index < m_tabConnStrings.size());
    return m_tabConnStrings[index];
}

QListWidget* ConnectDialog::currentList() const
{
    QWidget* page = m_form->tabWidget->currentWidget();
    // The first list widget on the current page; null when there is no page or no list.
    return page ? page->findChild<QListWidget*>() : nullptr;
}

void ConnectDialog::updateUSBTab()
{
    std::vector<QString> devices;
    m_seeker->listUSBDevices(devices);
    const QString previous = m_form->listUSB->currentItem() ? m_form->listUSB->currentItem()->text() : QString();
    m_form->listUSB->clear();
    QStringList strings;
    for (const QString& device : devices) {
        const QString name = deviceName(device);
        m_form->listUSB->addItem(name);
        if (name == previous)
            m_form->listUSB->setCurrentRow(m_form->listUSB->count() - 1);
        QString connString = device;
        // Names starting with '4' become an FTDI serial connection by that name at FtdiBaud; other
        // devices keep the seeker's string.
        if (name.startsWith(QLatin1Char('4'))) {
            const QByteArray id = fitted(name);
            connString = buildString([&](char* out) {
                return comm_make_conn_string_ftdi_serial(out, id.constData(), FtdiBaud, 8, 1, 0, 0);
            });
        }
        // Adding one string per added item keeps list rows and strings aligned.
        strings << connString;
    }
    pageStrings(m_form->usbTab) = strings;
    listRebuilt(m_form->listUSB);
}

void ConnectDialog::updateBTTab(BTDeviceList devices, bool finished)
{
    const QString previous = m_form->listBT->currentItem() ? m_form->listBT->currentItem()->text() : QString();
    m_form->listBT->clear();
    QStringList& strings = pageStrings(m_form->bluetoothTab);
    strings.clear();
    for (const auto& [name, address] : devices) {
        // A device with no name is listed by its address, and the previous choice is matched
        // against either one.
        m_form->listBT->addItem(name.isEmpty() ? address : name);
        const QByteArray addressBytes = fitted(address);
        const QByteArray nameBytes = fitted(name);
        strings << buildString([&](char* out) {
            return MXX_make_bt_conn_string(out, addressBytes.constData(), nameBytes.constData());
        });
        if (previous == name || previous == address)
            m_form->listBT->setCurrentRow(m_form->listBT->count() - 1);
    }
    // The discover button stays disabled from discoverRequest until a finished batch arrives or
    // discovery is stopped.
    if (finished)
        m_form->discoverButton->setEnabled(true);
    listRebuilt(m_form->listBT);
}

void ConnectDialog::updateCOMTab(QString prefix, QStringList names)
{
    if (m_form->tabWidget->indexOf(m_form->com_tab) == -1)
        return;
    // The ports are read again at every showing: a port that has gone leaves the list, even the last
    // one, and the port chosen before stays chosen while it is there.
    const QString previous = m_form->list_com->currentItem() ? m_form->list_com->currentItem()->text() : QString();
    // A prefix of "/dev" and a name of "ttyUSB0" give "/dev/ttyUSB0"; an empty prefix leaves names
    // as they are.
    const QString base = prefix.isEmpty() || prefix.endsWith(QLatin1Char('/')) ? prefix : prefix + QLatin1Char('/');
    QStringList& strings = pageStrings(m_form->com_tab);
    strings.clear();
    m_form->list_com->clear();
    for (const QString& name : std::as_const(names)) {
        const QByteArray path = fitted(base + name);
        strings << buildString([&](char* out) {
            return comm_make_conn_string_serial_path(out, path.constData(), SerialBaud, 8, 1, 0, 0);
        });
        m_form->list_com->addItem(base + name);
    }
    const QList<QListWidgetItem*> kept = m_form->list_com->findItems(previous, Qt::MatchExactly);
    int row = previous.isEmpty() || kept.isEmpty() ? -1 : m_form->list_com->row(kept.first());
    // Without the previous port, the first entry starting with prefix is chosen. An empty prefix
    // matches any entry, giving row 0; an empty list gives -1.
    for (int i = 0; i < m_form->list_com->count() && row == -1; ++i) {
        if (m_form->list_com->item(i)->text().startsWith(prefix))
            row = i;
    }
    m_form->list_com->setCurrentRow(row);
    listRebuilt(m_form->list_com);
}

void ConnectDialog::updateNetTab(QStringList hosts)
{
    const QString previous = m_form->list_net->currentItem() ? m_form->list_net->currentItem()->text() : QString();
    m_form->list_net->clear();
    QStringList& strings = pageStrings(m_form->net_tab);
    strings.clear();
    for (const QString& host : std::as_const(hosts)) {
        m_form->list_net->addItem(host);
        if (host == previous)
            m_form->list_net->setCurrentRow(m_form->list_net->count() - 1);
        const QByteArray hostBytes = fitted(host);
        strings << buildString([&](char* out) { return MXX_make_net_conn_string(out, hostBytes.constData(), NetPort); });
    }
    listRebuilt(m_form->list_net);
}

void ConnectDialog::discoverRequest()
{
    // Ignores a second request while the button is disabled.
    if (!m_form->discoverButton->isEnabled())
        return;
    m_form->discoverButton->setEnabled(false);
    m_seeker->discoverBT();
}

void ConnectDialog::discoverNetRequest()
{
    // The library's list and the page are both emptied before the broadcast goes out.
    MXX_net_broadcast_reset_list();
    m_form->list_net->clear();
    listRebuilt(m_form->list_net);
    MXX_send_broadcast_net_message(BroadcastAddress, MXX_DISCOVERY_PORT);
}

void ConnectDialog::checkboxNetStatus(int state)
{
    // A partially checked state changes nothing. Unchecking disables the connect button until the
    // selection changes again.
    if (state == Qt::Unchecked) {
        m_form->edit_net->setEnabled(false);
        m_form->connectButton->setEnabled(false);
    } else if (state == Qt::Checked) {
        m_form->edit_net->setEnabled(true);
        m_form->connectButton->setEnabled(true);
    }
}

void ConnectDialog::selectionChanged()
{
    QListWidget* list = currentList();
    // The connect button follows the current page and is enabled only when its list has a selected
    // row.
    m_form->connectButton->setEnabled(list && list->currentRow() >= 0);
}

bool ConnectDialog::typedAddressInUse() const
{
    return m_form->tabWidget->currentIndex() == NetPageIndex && m_form->checkbox_net->isChecked();
}

// Clearing a list reports no selection change: the connect button follows a rebuilt list here,
// unless the typed network address is in use.
void ConnectDialog::listRebuilt(QListWidget* list)
{
    if (list == currentList() && !typedAddressInUse())
        selectionChanged();
}

void ConnectDialog::keyPressEvent(QKeyEvent* event)
{
    // Up and Down move the selection within the current list and stop at its ends; other keys get
    // the dialog's usual handling.
    if (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down) {
        QDialog::keyPressEvent(event);
        return;
    }
    QListWidget* list = currentList();
    if (!list || list->currentRow() < 0)
        return;
    // On row 0, Up gives -1, which the check below ignores.
    const int row = list->currentRow() + (event->key() == Qt::Key_Up ? -1 : 1);
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row);
}

void ConnectDialog::connectRequest()
{
    if (typedAddressInUse()) {
        const QByteArray host = m_form->edit_net->text().toUtf8();
        const QString connString =
            buildString([&](char* out) { return MXX_make_net_conn_string(out, host.constData(), NetPort); });
        // An empty string means the library refused the typed address.
        if (connString.isEmpty()) {
            Dialogs::warning(this, tr("Connect"), tr("Invalid network address."));
            return;
        }
        m_connString = connString;
    } else {
        // Nothing chosen: no connection, rather than the one chosen the time before.
        QListWidget* list = currentList();
        if (!list || list->currentRow() < 0)
            return;
        // The row indexes the page's strings; a row past their end keeps the previous connection
        // string.
        m_connString = pageStrings(m_form->tabWidget->currentWidget()).value(list->currentRow(), m_connString);
    }
    accept();
}

void ConnectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event); // placed over the main window
    // Serial adapters come and go: the port list is read again at every showing.
    m_dirList->suggest(QString());
    // The Bluetooth page is enabled only when the seeker reports Bluetooth available.
    m_form->bluetoothTab->setEnabled(m_seeker->isBTAvailable());
    m_seeker->discoverNet();
    m_seeker->setEnabledNetTimer(true);
}

void ConnectDialog::stopDiscovery()
{
    // The discover button is re-enabled here as well as by a finished batch, so a stopped search
    // leaves it usable.
    m_seeker->cancelDiscoverBT();
    m_form->discoverButton->setEnabled(true);
    m_seeker->setEnabledNetTimer(false);
    m_seeker->cancelDiscoverNet();
}

void ConnectDialog::hideEvent(QHideEvent*)
{
    stopDiscovery();
}

void ConnectDialog::closeEvent(QCloseEvent*)
{
    stopDiscovery();
}
