/* Connection strings: builders, parser and device names. */
#define _GNU_SOURCE
#include "comm_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_FIELDS 4
#define MAX_CONNECT_TIMEOUT_MS 600000
#define MAX_USB_SERIAL 32

/* Only these rates pass baud_supported, both when building and when parsing. */
static const int k_bauds[] = {300,    600,    1200,    2400,    4800,    9600,    19200,   38400,
                              57600,  115200, 230400,  460800,  500000,  576000,  921600,  1000000,
                              1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

static int baud_supported(int baud)
{
    for (size_t i = 0; i < sizeof k_bauds / sizeof k_bauds[0]; i++)
        if (k_bauds[i] == baud)
            return 1;
    return 0;
}

/* Appends to a 128-byte output; remembers when something did not fit. */
typedef struct builder {
    char *out;
    size_t length;
    /* Once set, finish clears the output and returns -1; later puts still run but cannot undo it. */
    int failed;
} builder_t;

static void put_char(builder_t *b, char c)
{
    /* Keeps at most COMM_CONN_STRING_SIZE - 1 characters and rewrites the terminator after each
       one, so the output stays a valid string even while it overflows. */
    if (b->length + 1 >= COMM_CONN_STRING_SIZE) {
        b->failed = 1;
        return;
    }
    b->out[b->length++] = c;
    b->out[b->length] = '\0';
}

static void put_text(builder_t *b, const char *text)
{
    while (*text)
        put_char(b, *text++);
}

/* A field: not empty, no control characters; '/' and '%' escaped. */
static void put_field(builder_t *b, const char *field)
{
    /* A null or empty field fails, because the parser rejects empty fields. */
    if (!field || !*field) {
        b->failed = 1;
        return;
    }
    /* For example, "a/b%c" is written as "a%2Fb%25c", which split_fields turns back into the
       original. */
    for (const unsigned char *p = (const unsigned char *)field; *p; p++) {
        /* A control character marks failure, but the loop goes on; finish then discards the whole
           output. */
        if (*p < 0x20 || *p == 0x7F)
            b->failed = 1;
        else if (*p == '/')
            put_text(b, "%2F");
        else if (*p == '%')
            put_text(b, "%25");
        else
            put_char(b, (char)*p);
    }
}

static void put_number(builder_t *b, long value)
{
    char text[24];
    /* 24 bytes hold any long of up to 64 bits in decimal, with sign and terminator. */
    snprintf(text, sizeof text, "%ld", value);
    put_text(b, text);
}

static int finish(builder_t *b)
{
    if (b->failed) {
        /* Clearing the output means a caller never gets a partial string alongside -1. */
        b->out[0] = '\0';
        return -1;
    }
    return 0;
}

/* Returns -1 only for a null output; otherwise it resets the builder and writes the kind prefix. */
static int start(builder_t *b, char *out, const char *prefix)
{
    if (!out)
        return -1;
    b->out = out;
    b->length = 0;
    b->failed = 0;
    out[0] = '\0';
    put_text(b, prefix);
    return 0;
}

static char parity_letter(int parity)
{
    static const char letters[] = {'N', 'O', 'E'};
    /* 0 gives 'N', 1 gives 'O' and 2 gives 'E'. Any other value gives 0, which put_line treats as
       invalid. */
    return parity >= 0 && parity <= 2 ? letters[parity] : 0;
}

/* "/<baud>/<data bits><parity><stop bits>" */
static void put_line(builder_t *b, int baud, int data_bits, int stop_bits, int parity, int flow_control)
{
    char letter = parity_letter(parity);
    /* Flow control must be 0, and any other value fails. For example, 9600 baud, 8 data bits, 1
       stop bit and parity 2 give "/9600/8E1". */
    if (!baud_supported(baud) || data_bits < 5 || data_bits > 8 || stop_bits < 1 || stop_bits > 2 || !letter ||
        flow_control != 0) {
        b->failed = 1;
        return;
    }
    put_char(b, '/');
    put_number(b, baud);
    put_char(b, '/');
    put_char(b, (char)('0' + data_bits));
    put_char(b, letter);
    put_char(b, (char)('0' + stop_bits));
}

int comm_make_conn_string_net(char *out, const char *host, unsigned short port, int timeout_ms)
{
    builder_t b;
    if (start(&b, out, "NETW/"))
        return -1;
    put_field(&b, host);
    put_char(&b, '/');
    put_number(&b, port);
    put_char(&b, '/');
    put_number(&b, timeout_ms);
    b.failed |= port == 0 || timeout_ms <= 0 || timeout_ms > MAX_CONNECT_TIMEOUT_MS;
    return finish(&b);
}

int comm_make_conn_string_serial_path(char *out, const char *path, int baud, int data_bits, int stop_bits,
                                      int parity, int flow_control)
{
    builder_t b;
    if (start(&b, out, "SERP/"))
        return -1;
    put_field(&b, path);
    put_line(&b, baud, data_bits, stop_bits, parity, flow_control);
    return finish(&b);
}

int comm_make_conn_string_serial(char *out, int port, int baud, int data_bits, int stop_bits, int parity,
                                 int flow_control)
{
    if (!out)
        return -1;
    /* Port 1 maps to /dev/ttyS0. The path is escaped, so port 1 at 9600 8N1 gives
       "SERP/%2Fdev%2FttyS0/9600/8N1". */
    if (port < 1 || port > 256) {
        out[0] = '\0';
        return -1;
    }
    char path[32];
    snprintf(path, sizeof path, "/dev/ttyS%d", port - 1);
    return comm_make_conn_string_serial_path(out, path, baud, data_bits, stop_bits, parity, flow_control);
}

int comm_make_conn_string_ftdi_serial(char *out, const char *device_id, int baud, int data_bits, int stop_bits,
                                      int parity, int flow_control)
{
    builder_t b;
    if (start(&b, out, "FTDI/"))
        return -1;
    put_field(&b, device_id);
    put_line(&b, baud, data_bits, stop_bits, parity, flow_control);
    return finish(&b);
}

/* Writes "BTRF/<address>/<channel>" and keeps the PIN and timeout in memory through
   comm_bt_remember_pairing; the name and class mask are unused. */
int comm_make_conn_string_bt(char *out, const char *address, const char *name, unsigned class_mask, int channel,
                             const char *pin, int timeout_ms)
{
    (void)name;
    (void)class_mask;
    builder_t b;
    if (start(&b, out, "BTRF/"))
        return -1;
    comm_target_t check;
    put_field(&b, address);
    put_char(&b, '/');
    put_number(&b, channel);
    /* Parsing the built string checks the address form and a channel of 1 to 30. It also yields
       the upper-cased address under which bt_open later looks up the pairing. */
    if (finish(&b) || comm_parse_conn_string(out, &check)) {
        out[0] = '\0';
        return -1;
    }
    /* The output is cleared if the pairing table refuses the address or PIN, so a string is
       returned only together with its stored pairing. */
    if (comm_bt_remember_pairing(check.name, pin, timeout_ms)) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

/* Writes "USBS/<serial>/<product id as four upper-case hex digits>"; the vendor id is only
   range-checked. With no serial given, the serial field of a USB listing entry is used. */
int comm_make_conn_string_usb(char *out, const char *entry, const char *serial, unsigned vendor_id,
                              unsigned product_id)
{
    builder_t b;
    if (start(&b, out, "USBS/"))
        return -1;
    comm_target_t listed;
    if (!serial || !*serial) {
        /* The serial of the listing entry. */
        if (!entry || comm_parse_conn_string(entry, &listed) || listed.kind != COMM_LINK_USB)
            listed.name[0] = '\0';
        serial = listed.name;
    }
    if (strlen(serial) > MAX_USB_SERIAL || vendor_id > 0xFFFF || product_id > 0xFFFF)
        b.failed = 1;
    put_field(&b, serial);
    char pid[8];
    /* Product 0x6001 gives "/6001". The mask keeps the text to four digits even when the range
       check has already failed. */
    snprintf(pid, sizeof pid, "/%04X", product_id & 0xFFFFu);
    put_text(&b, pid);
    return finish(&b);
}

/* Splits at '/' and unescapes each field; the number of fields, or -1 when malformed. */
static int split_fields(const char *text, char fields[MAX_FIELDS + 1][COMM_CONN_STRING_SIZE])
{
    /* Each '/' or the end closes the current field. An empty field, a field over
       COMM_CONN_STRING_SIZE - 1 bytes, a control character or a '%' other than %2F, %2f or %25
       fails. Up to MAX_FIELDS + 1 fields can come back, and callers reject wrong counts:
       "NETW/h/1/2" gives 4, while "NETW/h/" fails on its empty last field. */
    int count = 0;
    size_t length = 0;
    fields[0][0] = '\0';
    for (const char *p = text;; p++) {
        if (*p == '/' || *p == '\0') {
            if (length == 0)
                return -1; /* empty field */
            fields[count][length] = '\0';
            count++;
            length = 0;
            if (*p == '\0')
                return count;
            /* After a fifth field ends in '/', there is no row left for a sixth. */
            if (count > MAX_FIELDS)
                return -1;
            continue;
        }
        char c = *p;
        if ((unsigned char)c < 0x20 || c == 0x7F)
            return -1;
        if (c == '%') {
            if (p[1] == '2' && (p[2] == 'F' || p[2] == 'f'))
                c = '/';
            else if (p[1] == '2' && p[2] == '5')
                c = '%';
            else
                return -1;
            /* Skips the two escape characters; the loop's p++ then moves past the last one. */
            p += 2;
        }
        if (length + 1 >= COMM_CONN_STRING_SIZE)
            return -1;
        fields[count][length++] = c;
    }
}

/* A decimal number within [min, max]. */
static int parse_number(const char *text, long min, long max, long *value)
{
    /* At most 9 digits keeps the value below 10^9, so strtol cannot overflow. Signs and spaces
       fail the digit loop, while leading zeros pass ("0502" is 502). */
    if (!*text || strlen(text) > 9)
        return -1;
    for (const char *p = text; *p; p++)
        if (*p < '0' || *p > '9')
            return -1;
    *value = strtol(text, NULL, 10);
    return *value < min || *value > max ? -1 : 0;
}

static int parse_hex16(const char *text, unsigned *value)
{
    size_t length = strlen(text);
    /* One to four hex digits in either case, so the value never exceeds 0xFFFF. */
    if (length == 0 || length > 4)
        return -1;
    unsigned result = 0;
    for (const char *p = text; *p; p++) {
        int digit = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10
                                                       : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10 : -1;
        if (digit < 0)
            return -1;
        result = result * 16 + (unsigned)digit;
    }
    *value = result;
    return 0;
}

/* "<baud>" and "<data bits><parity><stop bits>" */
static int parse_line(const char *baud, const char *frame, comm_target_t *target)
{
    long value;
    /* For the frame "8N1" this gives 8 data bits, parity 'N' and 1 stop bit. Parity is kept as the
       letter, not as the 0 to 2 code the builders take. */
    if (parse_number(baud, 1, 4000000, &value) || !baud_supported((int)value) || strlen(frame) != 3)
        return -1;
    target->baud = (int)value;
    target->data_bits = frame[0] - '0';
    target->parity = frame[1];
    target->stop_bits = frame[2] - '0';
    if (target->data_bits < 5 || target->data_bits > 8 || target->stop_bits < 1 || target->stop_bits > 2)
        return -1;
    return target->parity == 'N' || target->parity == 'O' || target->parity == 'E' ? 0 : -1;
}

/* "XX:XX:XX:XX:XX:XX" in hexadecimal digits. */
static int valid_bt_address(const char *text)
{
    if (strlen(text) != 17)
        return 0;
    for (int i = 0; i < 17; i++) {
        char c = text[i];
        int hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        /* Positions 2, 5, 8, 11 and 14 must be ':' and the rest hex digits, as in
           "01:23:45:67:89:ab". */
        if (i % 3 == 2 ? c != ':' : !hex)
            return 0;
    }
    return 1;
}

int comm_parse_conn_string(const char *conn_string, comm_target_t *target)
{
    if (!conn_string || !target)
        return -1;
    /* strnlen stops at COMM_CONN_STRING_SIZE, so an unterminated or over-long input is rejected
       without reading further. */
    size_t length = strnlen(conn_string, COMM_CONN_STRING_SIZE);
    if (length == 0 || length >= COMM_CONN_STRING_SIZE)
        return -1;
    char fields[MAX_FIELDS + 1][COMM_CONN_STRING_SIZE];
    int count = split_fields(conn_string, fields);
    if (count < 3)
        return -1;
    /* The target is zeroed only after the split succeeds; a failure after this point leaves the
       fields set so far. */
    memset(target, 0, sizeof *target);
    /* Field 1 is the name for every kind: the host, serial, device path, FTDI id or Bluetooth
       address, cut to fit target->name. */
    snprintf(target->name, sizeof target->name, "%s", fields[1]);
    const char *kind = fields[0];
    long value;
    if (strcmp(kind, "NETW") == 0) {
        target->kind = COMM_LINK_NET;
        if (count != 4 || parse_number(fields[2], 1, 65535, &value))
            return -1;
        target->port = (int)value;
        if (parse_number(fields[3], 1, MAX_CONNECT_TIMEOUT_MS, &value))
            return -1;
        target->timeout_ms = (int)value;
        return 0;
    }
    /* Any four-letter kind starting with "USB" is taken as a USB link, with exactly a serial and a
       product id. */
    if (strncmp(kind, "USB", 3) == 0 && strlen(kind) == 4) { /* USBS, or USBF/USBU as the layer above marks it */
        target->kind = COMM_LINK_USB;
        return count == 3 && strlen(fields[1]) <= MAX_USB_SERIAL ? parse_hex16(fields[2], &target->product_id)
                                                                  : -1;
    }
    if (strcmp(kind, "SERP") == 0 || strcmp(kind, "FTDI") == 0) {
        target->kind = kind[0] == 'S' ? COMM_LINK_SERIAL : COMM_LINK_FTDI;
        return count == 4 ? parse_line(fields[2], fields[3], target) : -1;
    }
    if (strcmp(kind, "BTRF") == 0) {
        target->kind = COMM_LINK_BT;
        if (count != 3 || !valid_bt_address(fields[1]) || parse_number(fields[2], 1, 30, &value))
            return -1;
        target->port = (int)value;
        /* Upper-casing makes "ab:..." and "AB:..." the same key for the Bluetooth pairing table. */
        for (char *p = target->name; *p; p++)
            if (*p >= 'a' && *p <= 'f')
                *p = (char)(*p - 'a' + 'A');
        return 0;
    }
    return -1;
}

/* Writes an identifier of the link into out, which must hold COMM_CONN_STRING_SIZE bytes:
   "host:port" for network links and the name field otherwise. On failure out is left empty. */
int comm_get_devid_string(const char *conn_string, char *out)
{
    if (!out)
        return -1;
    out[0] = '\0';
    comm_target_t target;
    if (comm_parse_conn_string(conn_string, &target))
        return -1;
    if (target.kind == COMM_LINK_NET) {
        /* At most 118 characters of host fit in a connection string, so the name is never cut. */
        snprintf(out, COMM_CONN_STRING_SIZE, "%.118s:%d", target.name, target.port);
    } else {
        snprintf(out, COMM_CONN_STRING_SIZE, "%s", target.name);
    }
    return 0;
}
