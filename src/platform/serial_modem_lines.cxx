// Pseudo-terminals, and some USB adapters, have no DTR or RTS: the kernel
// answers the modem-control ioctls with ENOTTY or EINVAL.  A program that
// only wants the lines low must still be able to configure such a port, so
// a device without modem lines is treated as having every line low.
#include "serial_quirks.h"

#include <cerrno>
#include <sys/ioctl.h>

namespace {
bool no_modem_lines(int err) { return err == ENOTTY || err == EINVAL; }
}  // namespace

bool serial_set_line(int fd, int line, bool raised) {
  if (ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
  return no_modem_lines(errno);
}

int serial_get_lines(int fd) {
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) == 0) return lines;
  return 0;
}
