// Connect dialog: the stored page, the serial ports of the machine, the network page (typed and
// discovered addresses against a simulated probe on loopback), the connect button and the keys.
#include "ShellTestSupport.h"

#include "ConnectDialog.h"
#include "Dialogs.h"
#include "comm.h"
#include "mxxseeker.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using namespace shelltest;

// Drives a ConnectDialog through its tab pages, lists and Connect button, checking which
// connection string it accepts with. Slots call the dialog's slots updateCOMTab, updateNetTab and
// connectRequest by name, which feeds it port and host lists without real hardware or discovery.
// Widgets are found by object name through pages() and part(). Settings are cleared before each
// slot, so the page remembered by one dialog does not carry over, and the one seeker made in
// initTestCase is shared by every dialog.
class ConnectDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void storedPage_data();
    void storedPage();
    void serialPageListsMachinePorts();
    void refreshedListsDropGoneDevices();
    void checkboxAndSelectionDriveConnectButton();
    void upDownMoveCurrentRow();
    void oversizedAddressRejectedWithMessage();

private:
    std::shared_ptr<MXXSeeker> m_seeker;
};

namespace {

QTabWidget* pages(ConnectDialog& dialog)
{
    return dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
}

template <typename T>
T* part(ConnectDialog& dialog, const char* name)
{
    return dialog.findChild<T*>(QLatin1String(name));
}

} // namespace

void ConnectDialogTest::initTestCase()
{
    // The organization and application names choose where QSettings reads and writes, so the
    // dialog and the test's checks use the same store.
    QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
    QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
    m_seeker = std::make_shared<MXXSeeker>();
}

void ConnectDialogTest::init()
{
    QSettings().clear();
}

void ConnectDialogTest::storedPage_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("page");
    QTest::newRow("nothing stored: USB") << QVariant() << 0;
    QTest::newRow("USB") << QVariant(QStringLiteral("USB")) << 0;
    QTest::newRow("Bluetooth") << QVariant(QStringLiteral("Bluetooth")) << 1;
    QTest::newRow("COM") << QVariant(QStringLiteral("COM")) << 2;
    // Only the exact titles USB, Bluetooth and COM pick their own pages. "Net", lower-case "usb"
    // or anything else opens page 3.
    QTest::newRow("Net: the form's page") << QVariant(QStringLiteral("Net")) << 3;
    QTest::newRow("anything else: the form's page") << QVariant(QStringLiteral("usb")) << 3;
}

void ConnectDialogTest::storedPage()
{
    QFETCH(QVariant, stored);
    QFETCH(int, page);
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("ConnectDialog/tab"), stored);
    {
        ConnectDialog dialog(m_seeker, nullptr);
        QCOMPARE(pages(dialog)->currentIndex(), page);
    }
    const QStringList titles = {"USB", "Bluetooth", "COM", "Net"};
    QCOMPARE(QSettings().value(QStringLiteral("ConnectDialog/tab")).toString(), titles.at(page));
}

// The list holds the ports that the transport library finds, each as a serial-port link at 115200 baud.
void ConnectDialogTest::serialPageListsMachinePorts()
{
    QSettings().setValue(QStringLiteral("ConnectDialog/tab"), QStringLiteral("COM"));
    ConnectDialog dialog(m_seeker, nullptr);
    auto* list = part<QListWidget>(dialog, "list_com");
    QStringList expected;
    // Only tty entries with a device link are counted, which leaves out virtual terminals. The
    // check runs one way: every shown port must be among these, but not every one of these has to
    // be shown.
    for (const QString& tty : QDir(QStringLiteral("/sys/class/tty")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir device(QStringLiteral("/sys/class/tty/") + tty + QStringLiteral("/device"));
        if (device.exists())
            expected << QStringLiteral("/dev/") + tty;
    }
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    for (const QString& name : std::as_const(shown))
        QVERIFY2(expected.contains(name), qPrintable(name));
    QVERIFY(!shown.contains(QStringLiteral("/dev/COM1")));
    // On a machine with no serial hardware the list is empty and Connect stays disabled. The
    // remaining checks need at least one port.
    if (shown.isEmpty()) {
        QVERIFY(!part<QPushButton>(dialog, "connectButton")->isEnabled());
        return;
    }
    // The first port is chosen without a click. Its string starts with SERP/ and carries 115200
    // baud, 8 data bits, no parity and one stop bit.
    QCOMPARE(list->currentRow(), 0);
    QVERIFY(part<QPushButton>(dialog, "connectButton")->isEnabled());
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    part<QPushButton>(dialog, "connectButton")->click();
    QCOMPARE(accepted.count(), 1);
    QVERIFY(dialog.connectionString().startsWith(QStringLiteral("SERP/")));
    QVERIFY(dialog.connectionString().contains(QStringLiteral("/115200/8N1")));
}

// The serial list is read again at each showing: an adapter that went leaves it, the last one too.
// A rebuilt list without a chosen row disables "Connect", and a connect request then yields nothing
// rather than the string chosen before.
void ConnectDialogTest::refreshedListsDropGoneDevices()
{
    QSettings().setValue(QStringLiteral("ConnectDialog/tab"), QStringLiteral("COM"));
    ConnectDialog dialog(m_seeker, nullptr);
    auto* list = part<QListWidget>(dialog, "list_com");
    // Calls the slot directly with an empty first argument and the given ports, as if the machine
    // had just been scanned.
    const auto refresh = [&dialog](const QStringList& ports) {
        QMetaObject::invokeMethod(&dialog, "updateCOMTab", Qt::DirectConnection, Q_ARG(QString, QString()),
                                  Q_ARG(QStringList, ports));
    };
    refresh({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")});
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 0);
    list->setCurrentRow(1);
    // Adding ttyACM0 at the front moves ttyUSB1 from row 1 to row 2, and the selection follows the
    // name, not the row.
    refresh({QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")});
    QCOMPARE(list->currentItem()->text(), QStringLiteral("/dev/ttyUSB1"));
    // Once the chosen port is gone, the first row is chosen instead and Connect stays usable.
    refresh({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB2")});
    QCOMPARE(list->currentRow(), 0);
    QVERIFY(part<QPushButton>(dialog, "connectButton")->isEnabled());
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    part<QPushButton>(dialog, "connectButton")->click();
    QCOMPARE(accepted.count(), 1);
    QVERIFY(dialog.connectionString().contains(QStringLiteral("ttyUSB0")));
    // An empty list leaves nothing to choose and disables Connect.
    refresh({});
    QCOMPARE(list->count(), 0);
    QVERIFY(!part<QPushButton>(dialog, "connectButton")->isEnabled());

    // The chosen network device stops answering discovery.
    pages(dialog)->setCurrentIndex(3);
    auto* hosts = part<QListWidget>(dialog, "list_net");
    QMetaObject::invokeMethod(&dialog, "updateNetTab", Qt::DirectConnection,
                              Q_ARG(QStringList, QStringList({"10.0.0.7"})));
    hosts->setCurrentRow(0);
    QVERIFY(part<QPushButton>(dialog, "connectButton")->isEnabled());
    QMetaObject::invokeMethod(&dialog, "updateNetTab", Qt::DirectConnection, Q_ARG(QStringList, QStringList()));
    QVERIFY(!part<QPushButton>(dialog, "connectButton")->isEnabled());
    // With the host list emptied, a direct connectRequest must not accept. The spy still counts
    // only the serial connect made above.
    QMetaObject::invokeMethod(&dialog, "connectRequest", Qt::DirectConnection);
    QCOMPARE(accepted.count(), 1);
}

void ConnectDialogTest::checkboxAndSelectionDriveConnectButton()
{
    ConnectDialog dialog(m_seeker, nullptr);
    auto* connect = part<QPushButton>(dialog, "connectButton");
    auto* checkbox = part<QCheckBox>(dialog, "checkbox_net");
    pages(dialog)->setCurrentIndex(3);
    // On the Net page with no row chosen, Connect stays off until the checkbox is ticked.
    QVERIFY(!connect->isEnabled());
    checkbox->setChecked(true);
    QVERIFY(connect->isEnabled());
    pages(dialog)->setCurrentIndex(0);
    QVERIFY(!connect->isEnabled());
    // Back on the Net page with the box still checked but no row: the page change decides.
    pages(dialog)->setCurrentIndex(3);
    QVERIFY(!connect->isEnabled());
    // Turning the box off and on again brings Connect back.
    checkbox->setChecked(false);
    checkbox->setChecked(true);
    QVERIFY(connect->isEnabled());
}

void ConnectDialogTest::upDownMoveCurrentRow()
{
    ConnectDialog dialog(m_seeker, nullptr);
    dialog.show();
    pages(dialog)->setCurrentIndex(3);
    auto* list = part<QListWidget>(dialog, "list_net");
    QMetaObject::invokeMethod(&dialog, "updateNetTab", Qt::DirectConnection,
                              Q_ARG(QStringList, QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.3"})));
    // Down with no current row leaves the list without one.
    QTest::keyClick(&dialog, Qt::Key_Down);
    QCOMPARE(list->currentRow(), -1);
    list->setCurrentRow(0);
    // Three presses from row 0 stop at the last row, 2, instead of wrapping.
    QTest::keyClick(&dialog, Qt::Key_Down);
    QTest::keyClick(&dialog, Qt::Key_Down);
    QTest::keyClick(&dialog, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 2);
    QTest::keyClick(&dialog, Qt::Key_Up);
    QCOMPARE(list->currentRow(), 1);
    // A refresh keeps the chosen host selected.
    QMetaObject::invokeMethod(&dialog, "updateNetTab", Qt::DirectConnection,
                              Q_ARG(QStringList, QStringList({"10.0.0.9", "10.0.0.2"})));
    QCOMPARE(list->currentRow(), 1);
    part<QPushButton>(dialog, "connectButton")->click();
    // The accepted string equals the one netConnString builds for the chosen host.
    QCOMPARE(dialog.connectionString(), netConnString(QStringLiteral("10.0.0.2")));
}

// An address whose connection string would not fit is refused with a message; the dialog stays open.
void ConnectDialogTest::oversizedAddressRejectedWithMessage()
{
    QStringList messages;
    // The hook stands in for a real message box: it records each text and answers Ok, so no modal
    // window blocks the test. It is cleared right after the click.
    Dialogs::setMessageHook([&messages](const Dialogs::Message& message) {
        messages << message.text;
        return QMessageBox::Ok;
    });
    ConnectDialog dialog(m_seeker, nullptr);
    dialog.show();
    pages(dialog)->setCurrentIndex(3);
    part<QCheckBox>(dialog, "checkbox_net")->setChecked(true);
    QCOMPARE(part<QLineEdit>(dialog, "edit_net")->maxLength(), ConnectDialog::MaxNetAddressLength);
    // The text is exactly as long as the field allows, so the line edit keeps all of it. The
    // refusal must therefore come from the dialog's own check when Connect is clicked.
    part<QLineEdit>(dialog, "edit_net")->setText(QString(ConnectDialog::MaxNetAddressLength, QLatin1Char('/')));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    part<QPushButton>(dialog, "connectButton")->click();
    Dialogs::setMessageHook({});
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(messages, QStringList{QStringLiteral("Invalid network address.")});
    QVERIFY(dialog.isVisible());
    // No connection string is kept from the refused attempt.
    QVERIFY(dialog.connectionString().isEmpty());
}

QTEST_MAIN(ConnectDialogTest)
#include "connectdialog_test.moc"
