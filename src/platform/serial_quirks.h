// Linux serial-device behaviours the Win32 layer has to work around, one
// small file each.  Internal to win_serial.
#pragma once

#include <string>

// Exclusive use (serial_exclusive.cxx).  True when this descriptor now holds
// the device alone.
bool serial_take_exclusive(int fd);
void serial_release_exclusive(int fd);

// Other processes (serial_open_elsewhere.cxx).  True when a process other
// than this one has the device of this descriptor open.
bool serial_open_elsewhere(int fd);

// UUCP lock files (serial_lock_file.cxx).  For the device at `device`: false
// when a lock file names another live process; otherwise true, with the lock
// file this process wrote in `written` (empty when no lock folder lets it
// write, or something that is no lock file takes the name).  A lock file
// whose process has ended is replaced.  Never waits.
bool serial_lock_file_take(const std::string& device, std::string& written);
// Removes the lock file serial_lock_file_take wrote, while it still names
// this process.
void serial_lock_file_release(const std::string& written);

// Modem control lines (serial_modem_lines.cxx).  Devices without them count
// as success for setting and report every line low.
bool serial_set_line(int fd, int line, bool raised);
int serial_get_lines(int fd);

// Output still on its way (serial_drain.cxx).  Waits until what was written
// to the tty has left, `bound_ms` at most; true when it was seen to leave.
bool serial_drain_output(int fd, int bound_ms);
// Runs call(fd), which may block for good, and cuts it short after `ms`
// with a signal to this thread alone: its result, with errno ETIMEDOUT when
// cut short.
int serial_call_within(int ms, int (*call)(int), int fd);
