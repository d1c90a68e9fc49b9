// A pseudo-terminal pair for serial tests: the test holds the master side
// and looks at the line settings the slave side was given.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>

struct PtyPair {
  int master = -1;
  std::string slave;

  PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
  }
  ~PtyPair() {
    if (master >= 0) close(master);
  }
  // The slave's settings, as seen from the master side.
  termios settings() const {
    termios t{};
    tcgetattr(master, &t);
    return t;
  }
};
