/* USB through libusb-1.0: device list, hot-plug notice and bulk links. Without usbfs (no devices, no udev)
 * the list is empty and no notice comes; the library still starts. */
#define _GNU_SOURCE
#include "comm_internal.h"

#include <libusb.h>
#include <stdlib.h>
#include <string.h>

/* The longest single wait for event handling, reads and write slices, so stop and close requests
   are noticed within about this time. */
#define POLL_SLICE_MS 100

/* s_lock guards the context; the event thread reports changes outside libusb's event handling. */
static pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
/* Null until comm_usb_start succeeds and again after comm_usb_stop; each libusb use checks it
   under s_lock. */
static libusb_context *s_context;
static int s_hotplug_registered;
static libusb_hotplug_callback_handle s_hotplug_handle;
static pthread_t s_event_thread;
static int s_event_thread_running;
/* Set by comm_usb_stop to end the event loop, and cleared before each thread start. */
static atomic_int s_stop_events;
/* Set by hot-plug notices and cleared by the event thread, so several notices between two checks
   give one callback call. */
static atomic_int s_changed;
/* The user's callback runs under s_callback_lock, so deregistering waits for a running call. */
static pthread_mutex_t s_callback_lock = PTHREAD_MUTEX_INITIALIZER;
static comm_usb_callback_t s_callback;
static void *s_user;
/* Set only on the event thread, where s_callback_lock is already held around the user's callback. */
static _Thread_local int t_in_callback;

/* Can be called repeatedly. A failed libusb_init leaves s_context null, so listing finds nothing
   and opens fail. */
void comm_usb_start(void)
{
    pthread_mutex_lock(&s_lock);
    if (!s_context && libusb_init(&s_context) != LIBUSB_SUCCESS)
        s_context = NULL;
    pthread_mutex_unlock(&s_lock);
}

/* Registered for any vendor, product and class; it ignores which device changed and returns 0,
   which keeps the libusb registration in place. */
static int LIBUSB_CALL hotplug_noticed(libusb_context *context, libusb_device *device,
                                       libusb_hotplug_event event, void *user)
{
    (void)context;
    (void)device;
    (void)event;
    (void)user;
    atomic_store(&s_changed, 1); /* reported by the event thread, where libusb calls are allowed */
    return 0;
}

static void *event_thread(void *arg)
{
    libusb_context *context = arg;
    /* Lets a deregister or stop called from inside the user's callback skip relocking
       s_callback_lock. */
    t_in_callback = 1;
    while (!atomic_load(&s_stop_events)) {
        /* Each pass handles events for at most 100 ms (100 × 1000 microseconds), then checks for a
           change and for the stop flag. */
        struct timeval slice = {0, POLL_SLICE_MS * 1000};
        libusb_handle_events_timeout_completed(context, &slice, NULL);
        /* Reading and clearing in one step keeps a notice that arrives after the check for the
           next pass. */
        if (atomic_exchange(&s_changed, 0)) {
            pthread_mutex_lock(&s_callback_lock);
            if (s_callback)
                s_callback(s_user);
            pthread_mutex_unlock(&s_callback_lock);
        }
    }
    return NULL;
}

static void set_callback(comm_usb_callback_t callback, void *user)
{
    /* On the event thread the loop already holds the lock, and locking it again would deadlock. */
    if (!t_in_callback)
        pthread_mutex_lock(&s_callback_lock);
    s_callback = callback;
    s_user = user;
    if (!t_in_callback)
        pthread_mutex_unlock(&s_callback_lock);
}

int comm_usb_register(comm_usb_callback_t callback, void *user)
{
    /* The callback is stored before hot-plug setup, so the first notice already finds it. */
    set_callback(callback, user);
    pthread_mutex_lock(&s_lock);
    /* Registration happens once per context and needs both a context and hot-plug capability;
       otherwise no event thread starts. */
    if (s_context && !s_hotplug_registered && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        if (libusb_hotplug_register_callback(s_context, events, 0, LIBUSB_HOTPLUG_MATCH_ANY,
                                             LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, hotplug_noticed,
                                             NULL, &s_hotplug_handle) == LIBUSB_SUCCESS)
            s_hotplug_registered = 1;
    }
    if (s_hotplug_registered && !s_event_thread_running) {
        atomic_store(&s_stop_events, 0);
        /* The running flag is set only if the thread started, so a failed start is retried by the
           next register. */
        s_event_thread_running = pthread_create(&s_event_thread, NULL, event_thread, s_context) == 0;
    }
    pthread_mutex_unlock(&s_lock);
    return 0; /* without hot-plug support the list is simply not refreshed */
}

int comm_usb_deregister(void)
{
    /* Only the callback is cleared; the registration and event thread stay until comm_usb_stop.
       Because set_callback takes the lock, a running call has finished when this returns. */
    set_callback(NULL, NULL);
    return 0;
}

void comm_usb_stop(void)
{
    set_callback(NULL, NULL);
    pthread_mutex_lock(&s_lock);
    /* Taken out at once: a list, an open or a register meanwhile finds no context, never this closing one. */
    libusb_context *context = s_context;
    /* Read under the lock because the flags are reset before the lock is released. */
    int running = s_event_thread_running;
    if (s_hotplug_registered)
        libusb_hotplug_deregister_callback(context, s_hotplug_handle);
    s_hotplug_registered = 0;
    s_event_thread_running = 0;
    s_context = NULL;
    pthread_mutex_unlock(&s_lock);
    if (running) {
        atomic_store(&s_stop_events, 1);
        /* Wakes the event handling so the thread sees the stop flag without waiting out its slice. */
        libusb_interrupt_event_handler(context);
        if (t_in_callback) { /* stopped from the notice itself: the thread ends on its own and keeps the context */
            pthread_detach(s_event_thread);
            return;
        }
        /* Joined before libusb_exit so the thread is no longer using the context. */
        pthread_join(s_event_thread, NULL);
    }
    if (context)
        libusb_exit(context);
}

/* The ASCII serial number of a device; 0 when it was read. */
static int read_strings(libusb_device *device, const struct libusb_device_descriptor *descriptor, char *serial,
                        int serial_size, char *product, int product_size)
{
    libusb_device_handle *handle = NULL;
    /* Both strings are emptied first, so callers see empty text on every failure path. */
    serial[0] = product[0] = '\0';
    /* Devices with no serial-number string are skipped; reading string descriptors needs an open
       handle. */
    if (!descriptor->iSerialNumber || libusb_open(device, &handle) != LIBUSB_SUCCESS)
        return -1;
    int n = libusb_get_string_descriptor_ascii(handle, descriptor->iSerialNumber, (unsigned char *)serial,
                                               serial_size);
    /* A product string that fails to read becomes empty but does not reject the device; only the
       serial decides the result. */
    if (descriptor->iProduct &&
        libusb_get_string_descriptor_ascii(handle, descriptor->iProduct, (unsigned char *)product, product_size) < 0)
        product[0] = '\0';
    libusb_close(handle);
    /* n is the serial length or a negative libusb error, and an empty serial counts as a failure. */
    if (n <= 0) {
        serial[0] = '\0';
        return -1;
    }
    return 0;
}

int comm_list_devices_usb(int flags, char *buffer, int max_entries, int *count, const char *serial_filter,
                          const char *description_filter, unsigned vendor_min, unsigned vendor_max,
                          unsigned product_min, unsigned product_max)
{
    (void)flags;
    if (!count)
        return -1;
    *count = 0;
    /* max_entries of 0 with a null buffer is accepted and gives a count of 0. */
    if (max_entries < 0 || (max_entries > 0 && !buffer))
        return -1;
    /* The lock is held for the whole enumeration, so comm_usb_stop cannot exit the context midway. */
    pthread_mutex_lock(&s_lock);
    libusb_device **devices = NULL;
    ssize_t n = s_context ? libusb_get_device_list(s_context, &devices) : 0;
    for (ssize_t i = 0; i < n && *count < max_entries; i++) {
        struct libusb_device_descriptor descriptor;
        char serial[COMM_CONN_STRING_SIZE];
        char product[COMM_CONN_STRING_SIZE];
        /* Vendor and product ranges are inclusive, and devices without a readable serial are left
           out. */
        if (libusb_get_device_descriptor(devices[i], &descriptor) != LIBUSB_SUCCESS ||
            descriptor.idVendor < vendor_min || descriptor.idVendor > vendor_max ||
            descriptor.idProduct < product_min || descriptor.idProduct > product_max ||
            read_strings(devices[i], &descriptor, serial, sizeof serial, product, sizeof product) != 0)
            continue;
        /* The serial filter is a prefix match ("AB" keeps "AB123" but not "XAB1") and the
           description filter a substring of the product string; a null or empty filter matches
           all. */
        if (serial_filter && *serial_filter && strncmp(serial, serial_filter, strlen(serial_filter)) != 0)
            continue;
        if (description_filter && *description_filter && !strstr(product, description_filter))
            continue;
        /* Entry i starts i × COMM_CONN_STRING_SIZE bytes into buffer; the count grows only on
           success, so a failed build lets the next device reuse the slot. */
        char *entry = buffer + (size_t)*count * COMM_CONN_STRING_SIZE;
        if (comm_make_conn_string_usb(entry, NULL, serial, descriptor.idVendor, descriptor.idProduct) == 0)
            (*count)++;
    }
    if (devices)
        libusb_free_device_list(devices, 1);
    pthread_mutex_unlock(&s_lock);
    return 0;
}

/* An open bulk link. */
typedef struct usb_link {
    /* Opened, with the interface claimed, while the link is open. */
    libusb_device_handle *handle;
    int interface;
    /* Endpoint addresses as read from the descriptor, so the IN address carries the direction bit. */
    unsigned char endpoint_in;
    unsigned char endpoint_out;
    /* wMaxPacketSize of the bulk IN endpoint; 0 (left from calloc) makes usb_receive assume 64. */
    int packet_size;
} usb_link_t;

/* The first interface with a bulk IN and a bulk OUT endpoint. */
static int find_bulk_endpoints(libusb_device *device, usb_link_t *usb)
{
    struct libusb_config_descriptor *config = NULL;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS)
        return -1;
    int found = -1;
    /* Only alternate setting 0 of each interface is examined, and the loop stops at the first
       interface with both directions. */
    for (int i = 0; i < config->bNumInterfaces && found != 0; i++) {
        if (config->interface[i].num_altsetting < 1)
            continue;
        const struct libusb_interface_descriptor *setting = &config->interface[i].altsetting[0];
        /* Reset for each interface, so one that has only one direction does not carry its endpoint
           into the next. */
        usb->endpoint_in = usb->endpoint_out = 0;
        for (int e = 0; e < setting->bNumEndpoints; e++) {
            const struct libusb_endpoint_descriptor *endpoint = &setting->endpoint[e];
            if ((endpoint->bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
                continue;
            if (endpoint->bEndpointAddress & LIBUSB_ENDPOINT_IN) {
                if (!usb->endpoint_in) {
                    usb->endpoint_in = endpoint->bEndpointAddress;
                    usb->packet_size = endpoint->wMaxPacketSize;
                }
            } else if (!usb->endpoint_out) {
                usb->endpoint_out = endpoint->bEndpointAddress;
            }
        }
        if (usb->endpoint_in && usb->endpoint_out) {
            usb->interface = setting->bInterfaceNumber;
            found = 0;
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

/* Opens the attached device with the link's product id and serial number. */
static int open_matching(const comm_target_t *target, usb_link_t *usb)
{
    libusb_device **devices = NULL;
    ssize_t n = s_context ? libusb_get_device_list(s_context, &devices) : 0;
    int result = -1;
    /* Devices are matched on product id and exact serial, not vendor; the first that opens and
       claims its interface is kept, and the caller holds s_lock. */
    for (ssize_t i = 0; i < n && result != 0; i++) {
        struct libusb_device_descriptor descriptor;
        char serial[COMM_CONN_STRING_SIZE];
        char product[COMM_CONN_STRING_SIZE];
        if (libusb_get_device_descriptor(devices[i], &descriptor) != LIBUSB_SUCCESS ||
            descriptor.idProduct != target->product_id ||
            read_strings(devices[i], &descriptor, serial, sizeof serial, product, sizeof product) != 0 ||
            strcmp(serial, target->name) != 0 || find_bulk_endpoints(devices[i], usb) != 0 ||
            libusb_open(devices[i], &usb->handle) != LIBUSB_SUCCESS)
            continue;
        /* The kernel driver is detached on claim and reattached on release where libusb supports
           it. */
        libusb_set_auto_detach_kernel_driver(usb->handle, 1);
        if (libusb_claim_interface(usb->handle, usb->interface) == LIBUSB_SUCCESS) {
            result = 0;
        } else {
            /* A failed claim closes this handle and the search goes on with the next device. */
            libusb_close(usb->handle);
            usb->handle = NULL;
        }
    }
    if (devices)
        libusb_free_device_list(devices, 1);
    return result;
}

static int usb_open(comm_link_t *link)
{
    usb_link_t *usb = calloc(1, sizeof *usb);
    if (!usb)
        return -1;
    /* s_lock keeps the context alive while devices are enumerated and opened. */
    pthread_mutex_lock(&s_lock);
    int result = open_matching(&link->target, usb);
    pthread_mutex_unlock(&s_lock);
    if (result != 0) {
        free(usb);
        return -1;
    }
    link->transport_data = usb;
    return 0;
}

static int usb_receive(comm_link_t *link, unsigned char *buffer, int capacity, int timeout_ms)
{
    usb_link_t *usb = link->transport_data;
    /* Whole packets only, so a packet never overflows the buffer. */
    int packet = usb->packet_size > 0 ? usb->packet_size : 64;
    /* Example: with a packet of 64, capacity 200 reads 192 bytes, while capacity 50 is passed as
       is. */
    int length = capacity >= packet ? capacity - capacity % packet : capacity;
    /* A negative or over-100 ms time-out waits 100 ms and 1 to 100 ms are used as given; 0 becomes
       1 ms because libusb treats 0 as no time-out. */
    int slice = timeout_ms < 0 || timeout_ms > POLL_SLICE_MS ? POLL_SLICE_MS : timeout_ms > 0 ? timeout_ms : 1;
    int transferred = 0;
    int status = libusb_bulk_transfer(usb->handle, usb->endpoint_in, buffer, length, &transferred,
                                      (unsigned)slice);
    /* Bytes that arrived are returned even with an error status; with nothing read, a time-out or
       interruption gives 0, a vanished device COMM_RX_EOF, and anything else COMM_RX_ERROR. */
    if (transferred > 0)
        return transferred;
    if (status == LIBUSB_SUCCESS || status == LIBUSB_ERROR_TIMEOUT || status == LIBUSB_ERROR_INTERRUPTED)
        return 0;
    return status == LIBUSB_ERROR_NO_DEVICE ? COMM_RX_EOF : COMM_RX_ERROR;
}

static int usb_write_all(comm_link_t *link, const unsigned char *bytes, int length, int timeout_ms)
{
    usb_link_t *usb = link->transport_data;
    int64_t deadline = comm_now_ms() + timeout_ms;
    int done = 0;
    while (done < length && !atomic_load(&link->closing)) {
        int64_t left = deadline - comm_now_ms();
        if (left <= 0)
            return -1;
        /* In slices, so a close is noticed while the device does not take the bytes. */
        int slice = left > POLL_SLICE_MS ? POLL_SLICE_MS : (int)left;
        int transferred = 0;
        int status = libusb_bulk_transfer(usb->handle, usb->endpoint_out, (unsigned char *)bytes + done,
                                          length - done, &transferred, (unsigned)slice);
        /* Bytes sent before a slice timed out are counted, so the next slice continues where this
           one stopped. */
        done += transferred;
        if (status != LIBUSB_SUCCESS && status != LIBUSB_ERROR_TIMEOUT)
            return -1;
    }
    /* A close noticed with bytes left gives -1. */
    return done == length ? 0 : -1;
}

static void usb_close(comm_link_t *link)
{
    usb_link_t *usb = link->transport_data;
    if (!usb)
        return;
    /* The interface is released before the handle is closed, and transport_data is cleared so a
       second close returns at once. */
    libusb_release_interface(usb->handle, usb->interface);
    libusb_close(usb->handle);
    free(usb);
    link->transport_data = NULL;
}

const comm_transport_t comm_usb_transport = {usb_open, usb_receive, usb_write_all, usb_close};
