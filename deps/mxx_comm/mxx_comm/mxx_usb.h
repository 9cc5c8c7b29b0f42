/* USB list entries of the frame layer. Internal to the layer and its tests. */
#ifndef MXX_USB_H
#define MXX_USB_H

#ifdef __cplusplus
extern "C" {
#endif

/* Marks each of count 128-byte entries whose product id (hexadecimal, after the last '/') is 0x0C44 with the
 * prefix "USBF" in place of its first four characters. */
void mxx_mark_usb_entries(char *buffer, int count);

#ifdef __cplusplus
}
#endif

#endif
