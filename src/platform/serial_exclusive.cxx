// Windows gives an unshared port to one handle at a time; Linux lets any
// number of programs open a tty.  Two locks together come closest:
// - flock() is honoured by other serial programs and by a second open in this
//   process, and by root, but only by programs that ask for it;
// - TIOCEXCL makes the kernel refuse further opens, but not to root.
// A port that another program holds with either lock does not open here; for
// root the TIOCEXCL of another program is asked for, and left as it is, since
// clearing it would let others in behind that program's back.
// Programs that take neither are found by their open descriptor
// (serial_open_elsewhere.cxx) or their lock file (serial_lock_file.cxx).
#include "serial_quirks.h"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

bool serial_take_exclusive(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  int taken = 0;
  if (ioctl(fd, TIOCGEXCL, &taken) == 0 && taken) {
    flock(fd, LOCK_UN);
    return false;
  }
  // Devices that are not ttys (a test's file) refuse TIOCEXCL; the flock
  // above still keeps a second handle out.
  ioctl(fd, TIOCEXCL);
  return true;
}

void serial_release_exclusive(int fd) {
  // TIOCEXCL outlives close() while the tty stays allocated (a pseudo-
  // terminal whose other side is still open), so it is cleared explicitly.
  ioctl(fd, TIOCNXCL);
  flock(fd, LOCK_UN);
}
