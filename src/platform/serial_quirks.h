// Linux serial-device behaviours the Win32 layer has to work around, one
// small file each.  Internal to win_serial.
#pragma once

// Exclusive use (serial_exclusive.cxx).  True when this descriptor now holds
// the device alone.
bool serial_take_exclusive(int fd);
void serial_release_exclusive(int fd);

// Modem control lines (serial_modem_lines.cxx).  Devices without them count
// as success for setting and report every line low.
bool serial_set_line(int fd, int line, bool raised);
int serial_get_lines(int fd);
