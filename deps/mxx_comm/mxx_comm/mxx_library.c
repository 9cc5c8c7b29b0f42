/* Wrappers of the transport library: start and stop, USB, Bluetooth, connection strings, idle wait. */
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

#include "mxx_comm.h"
#include "mxx_usb.h"

#define VENDOR_ID 0x1781
/* The listing range starts at the same product as the FTDI one; products 0x0C44 to 0x0C4D are the
   ones handed to the library. */
#define PRODUCT_FIRST 0x0C44
#define PRODUCT_FTDI 0x0C44
#define PRODUCT_USBU 0x0C45
#define PRODUCT_LAST 0x0C4D
#define BT_CLASS_MASK 0xFFE050
#define BT_CHANNEL 1
#define BT_TIMEOUT_MS 60000
#define NET_TIMEOUT_MS 1000
#define SERIAL_BAUD 115200
#define PIN_DIGITS 4

/* Atomic so that MXX_idle_wait on any thread sees what MXX_init and MXX_shut store. */
static _Atomic(MXX_wait_fn) waitCallback;

static pthread_mutex_t pinLock = PTHREAD_MUTEX_INITIALIZER;
static char pairingPin[PIN_DIGITS + 1] = MXX_DEFAULT_BT_PIN;

int MXX_init(MXX_wait_fn wait, comm_usb_callback_t usbCallback, void *user)
{
    /* On failure the wait function is left as it was and no USB callback is registered. */
    if (comm_init() != 0)
        return -1;
    atomic_store(&waitCallback, wait);
    /* The USB registration's code is returned as is; comm_shut is not called when it fails. */
    return comm_usb_register(usbCallback, user);
}

int MXX_shut(void)
{
    comm_usb_deregister();
    comm_shut();
    atomic_store(&waitCallback, NULL);
    return 0;
}

int MXX_idle_wait(int a, int b, int c)
{
    MXX_wait_fn wait = atomic_load(&waitCallback);
    /* b keeps its low 16 bits: 70000 is passed on as 4464. */
    return wait ? wait(a, (int)(unsigned short)b, c) : 0;
}

/* Entries of the FTDI product are marked "USBF" in place of their prefix. */
static void mark_ftdi_entry(char *entry)
{
    /* The text after the last '/' must be 1 to 8 characters and is read as hex; "…/0c44" gives
       0x0C44, and the first four characters become "USBF". No slash, a trailing slash, a tail of
       more than 8 characters or an entry shorter than 4 leaves the entry unchanged. */
    size_t length = strnlen(entry, COMM_CONN_STRING_SIZE);
    size_t tail = length;
    while (tail > 0 && entry[tail - 1] != '/')
        --tail;
    if (tail == 0 || length < 4 || length - tail > 8)
        return;
    char digits[9] = {0};
    memcpy(digits, entry + tail, length - tail);
    char *end = NULL;
    unsigned long product = strtoul(digits, &end, 16);
    if (end != digits && product == PRODUCT_FTDI)
        memcpy(entry, "USBF", 4);
}

int MXX_list_usb_devices(char *buffer, int maxEntries, int *count)
{
    /* The vendor id is passed twice, followed by the first and last product of the range. */
    int result = comm_list_devices_usb(0, buffer, maxEntries, count, "", "", VENDOR_ID, VENDOR_ID, PRODUCT_FIRST,
                                       PRODUCT_LAST);
    /* The library's result is returned even when nothing is marked. */
    if (!buffer || !count)
        return result;
    /* Marks no more than maxEntries entries, even if the reported count is larger. */
    mxx_mark_usb_entries(buffer, *count < maxEntries ? *count : maxEntries);
    return result;
}

void mxx_mark_usb_entries(char *buffer, int count)
{
    for (int i = 0; i < count; ++i)
        mark_ftdi_entry(buffer + (size_t)i * COMM_CONN_STRING_SIZE);
}

int MXX_comm_bt_discover(comm_bt_discover_callback_t callback, void *user)
{
    return comm_bt_discover(callback, BT_CLASS_MASK, user);
}

int MXX_comm_bt_discover_cancel(void)
{
    return comm_bt_discover_cancel();
}

int MXX_comm_bt_discover_wait(int timeoutMs, int flags)
{
    return comm_bt_discover_wait(timeoutMs, flags);
}

int MXX_bt_is_available(void)
{
    return comm_bt_is_available();
}

int MXX_wait_connected(int connId, int timeoutMs)
{
    return comm_wait_connected(connId, timeoutMs);
}

int MXX_get_conn_state_id(int connId)
{
    return comm_get_state(connId);
}

int MXX_set_bt_pin(const char *pin)
{
    /* Exactly four ASCII digits: "123", "12345" and "12a4" all give -1 and leave the PIN
       unchanged. */
    if (!pin || strlen(pin) != PIN_DIGITS)
        return -1;
    for (int i = 0; i < PIN_DIGITS; ++i)
        if (pin[i] < '0' || pin[i] > '9')
            return -1;
    pthread_mutex_lock(&pinLock);
    /* Copies the terminating zero as well. */
    memcpy(pairingPin, pin, PIN_DIGITS + 1);
    pthread_mutex_unlock(&pinLock);
    return 0;
}

int MXX_get_bt_pin(char *out, int size)
{
    if (!out || size < PIN_DIGITS + 1)
        return -1;
    pthread_mutex_lock(&pinLock);
    memcpy(out, pairingPin, PIN_DIGITS + 1);
    pthread_mutex_unlock(&pinLock);
    return 0;
}

int MXX_make_bt_conn_string(char *out, const char *address, const char *name)
{
    char pin[PIN_DIGITS + 1];
    /* The result is ignored; the buffer is exactly PIN_DIGITS + 1 bytes, so the copy always fits. */
    MXX_get_bt_pin(pin, sizeof pin);
    return comm_make_conn_string_bt(out, address, name, BT_CLASS_MASK, BT_CHANNEL, pin, BT_TIMEOUT_MS);
}

int MXX_make_net_conn_string(char *out, const char *host, int port)
{
    /* The port keeps its low 16 bits; the time-out is 1000 ms. */
    return comm_make_conn_string_net(out, host, (unsigned short)port, NET_TIMEOUT_MS);
}

int MXX_make_usb_conn_string(char *out, const char *entry, const char *value)
{
    if (!entry)
        return -1;
    unsigned product;
    /* Only the first four bytes are compared, so the rest of the entry does not matter here. */
    if (strncmp(entry, "USBF", 4) == 0 || strncmp(entry, "USBS", 4) == 0)
        product = PRODUCT_FTDI;
    else if (strncmp(entry, "USBU", 4) == 0)
        product = PRODUCT_USBU;
    else
        return -1;
    return comm_make_conn_string_usb(out, entry, value, VENDOR_ID, product);
}

int MXX_make_serial_conn_string(char *out, int port)
{
    /* Both serial builders use 115200 baud with the same fixed arguments. */
    return comm_make_conn_string_serial(out, (unsigned short)port, SERIAL_BAUD, 8, 1, 0, 0);
}

int MXX_make_serial_path_conn_string(char *out, const char *path)
{
    return comm_make_conn_string_serial_path(out, path, SERIAL_BAUD, 8, 1, 0, 0);
}
