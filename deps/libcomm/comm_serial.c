/* Serial-port and FTDI serial links (termios) and the list of the machine's serial ports. */
#define _GNU_SOURCE
#include "comm_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

/* Only the listed rates are supported: 9600 gives B9600, while 14400 gives B0, which
   configure_line rejects. */
static speed_t speed_of(int baud)
{
    static const struct {
        int baud;
        speed_t speed;
    } speeds[] = {{300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},
                  {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
                  {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},
                  {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
                  {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
                  {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000}};
    for (size_t i = 0; i < sizeof speeds / sizeof speeds[0]; i++)
        if (speeds[i].baud == baud)
            return speeds[i].speed;
    return B0;
}

/* Raw mode with the link's line settings. */
static int configure_line(int fd, const comm_target_t *target)
{
    struct termios tio;
    speed_t speed = speed_of(target->baud);
    if (speed == B0 || tcgetattr(fd, &tio) != 0)
        return -1;
    cfmakeraw(&tio);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    /* CLOCAL ignores the modem control lines; CREAD turns the receiver on. */
    tio.c_cflag |= sizes[target->data_bits - 5] | CLOCAL | CREAD;
    if (target->parity != 'N')
        tio.c_cflag |= PARENB | (target->parity == 'O' ? PARODD : 0);
    if (target->stop_bits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(tcflag_t)(IXON | IXOFF | IXANY);
    /* VMIN and VTIME of 0 make a read return at once with what is there; the waiting is left to
       the poll in comm_wait_fd. */
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 || tcsetattr(fd, TCSANOW, &tio) != 0)
        return -1;
    /* Drops bytes received before the line was set up. */
    tcflush(fd, TCIFLUSH);
    return 0;
}

static int open_device(comm_link_t *link, const char *path)
{
    /* O_NOCTTY keeps the port from becoming the controlling terminal; O_NONBLOCK gives EAGAIN,
       which comm_fd_receive and comm_fd_write_all handle. */
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!isatty(fd) || configure_line(fd, &link->target) != 0) {
        close(fd);
        return -1;
    }
    ioctl(fd, TIOCEXCL); /* keeps other programs off the port; not every driver supports it */
    /* Not a socket, so comm_fd_write_all uses plain write. */
    link->fd = fd;
    link->fd_is_socket = 0;
    return 0;
}

static int serial_open(comm_link_t *link)
{
    return open_device(link, link->target.name);
}

/* Reads a one-line sysfs attribute without its line end. */
static int read_attribute(const char *dir, const char *name, char *value, size_t size)
{
    char path[PATH_MAX];
    if ((size_t)snprintf(path, sizeof path, "%s/%s", dir, name) >= sizeof path)
        return -1;
    FILE *file = fopen(path, "re");
    if (!file)
        return -1;
    int ok = fgets(value, (int)size, file) != NULL;
    fclose(file);
    if (!ok)
        return -1;
    value[strcspn(value, "\r\n")] = '\0';
    return 0;
}

/* The serial number of the USB device above a tty, if it sits on USB. */
static int usb_serial_of_tty(const char *tty, char *serial, size_t size)
{
    char link_path[PATH_MAX];
    char device[PATH_MAX];
    snprintf(link_path, sizeof link_path, "/sys/class/tty/%s/device", tty);
    if (!realpath(link_path, device))
        return -1;
    char *end = device + strlen(device);
    while (end > device) {
        char vendor[16];
        if (read_attribute(device, "idVendor", vendor, sizeof vendor) == 0)
            return read_attribute(device, "serial", serial, size);
        end = strrchr(device, '/');
        if (!end)
            break;
        *end = '\0';
    }
    return -1;
}

/* The tty device of the USB serial converter whose serial number is the device id. */
static int find_ftdi_device(const char *device_id, char *path, size_t size)
{
    DIR *dir = opendir("/sys/class/tty");
    if (!dir)
        return -1;
    int found = -1;
    struct dirent *entry;
    while (found != 0 && (entry = readdir(dir)) != NULL) {
        char serial[COMM_CONN_STRING_SIZE];
        if (entry->d_name[0] == '.' || usb_serial_of_tty(entry->d_name, serial, sizeof serial) != 0)
            continue;
        if (strcmp(serial, device_id) == 0 && (size_t)snprintf(path, size, "/dev/%s", entry->d_name) < size)
            found = 0;
    }
    closedir(dir);
    return found;
}

static int ftdi_open(comm_link_t *link)
{
    char path[PATH_MAX];
    if (find_ftdi_device(link->target.name, path, sizeof path) != 0)
        return -1;
    return open_device(link, path);
}

/* Serial and FTDI links share fd receive, write and close; they differ only in how the device path
   is found. */
const comm_transport_t comm_serial_transport = {serial_open, comm_fd_receive, comm_fd_write_all, comm_fd_close};
const comm_transport_t comm_ftdi_transport = {ftdi_open, comm_fd_receive, comm_fd_write_all, comm_fd_close};

/* A tty backed by hardware: it has a device, and a legacy UART slot that the kernel found a chip behind. */
static int is_real_port(const char *tty)
{
    char dir[PATH_MAX];
    char device[PATH_MAX];
    snprintf(dir, sizeof dir, "/sys/class/tty/%s", tty);
    snprintf(device, sizeof device, "/sys/class/tty/%s/device", tty);
    struct stat info;
    if (stat(device, &info) != 0)
        return 0;
    char type[16];
    if (read_attribute(dir, "type", type, sizeof type) == 0 && strcmp(type, "0") == 0)
        return 0;
    char node[PATH_MAX];
    snprintf(node, sizeof node, "/dev/%s", tty);
    return access(node, F_OK) == 0;
}

static int compare_names(const void *a, const void *b)
{
    return strcmp((const char *)a, (const char *)b);
}

/* Fills up to max_entries fixed-width entries of COMM_CONN_STRING_SIZE with /dev paths and sorts
   them; with no sysfs tty class it returns 0 and a count of 0. */
int comm_list_serial_ports(char *buffer, int max_entries, int *count)
{
    if (!count)
        return -1;
    *count = 0;
    if (max_entries < 0 || (max_entries > 0 && !buffer))
        return -1;
    DIR *dir = opendir("/sys/class/tty");
    if (!dir)
        return 0;
    struct dirent *entry;
    /* Stops at max_entries, so with more ports only the first ones found in directory order are
       kept and then sorted. */
    while (*count < max_entries && (entry = readdir(dir)) != NULL) {
        char *slot = buffer + (size_t)*count * COMM_CONN_STRING_SIZE;
        /* A skipped name leaves its entry to be overwritten by the next port. */
        if (entry->d_name[0] == '.' || !is_real_port(entry->d_name) ||
            (size_t)snprintf(slot, COMM_CONN_STRING_SIZE, "/dev/%s", entry->d_name) >= COMM_CONN_STRING_SIZE)
            continue;
        (*count)++;
    }
    closedir(dir);
    if (*count > 1)
        qsort(buffer, (size_t)*count, COMM_CONN_STRING_SIZE, compare_names);
    return 0;
}
