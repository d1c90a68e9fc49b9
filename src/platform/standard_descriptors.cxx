#include "standard_descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void open_missing_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened on the lowest free number: this one, unless /dev/null could
    // not be opened on one below it.
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || null == fd) continue;
    dup2(null, fd);
    close(null);
  }
}
