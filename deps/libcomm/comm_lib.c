/* Start and stop of the library. */
#define _GNU_SOURCE
#include "comm_internal.h"

#include <stdlib.h>
#include <string.h>

int comm_init(void)
{
    const char *fail = getenv("TQ70_COMM_INIT_FAIL");
    if (fail && *fail && strcmp(fail, "0") != 0)
        return -1;
    comm_usb_start();
    return 0;
}

int comm_shut(void)
{
    comm_close_all_links();
    comm_net_broadcast_stop();
    comm_bt_stop();
    comm_usb_stop(); /* no USB link can hold the context now */
    comm_accept_links();
    return 0;
}
