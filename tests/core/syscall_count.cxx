/*
 * Counts the read and poll calls on one watched descriptor through the linker's --wrap, then
 * passes each call to the real function. count_calls_on sets the descriptor and resets the count,
 * and counted_calls reads it. descriptor_of finds a path's descriptor by reading the /proc/self/fd
 * links.
 */
#include "syscall_count.h"

#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {
int watched = -1;
long calls = 0;
}  // namespace

extern "C" {
ssize_t __real_read(int fd, void* buffer, size_t count);
int __real_poll(pollfd* fds, nfds_t n, int timeout);

ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  if (fd >= 0 && fd == watched) ++calls;
  return __real_read(fd, buffer, count);
}

int __wrap_poll(pollfd* fds, nfds_t n, int timeout) {
  for (nfds_t i = 0; i < n; ++i) {
    // A poll over several entries counts once, however many name the watched descriptor.
    if (fds[i].fd >= 0 && fds[i].fd == watched) {
      ++calls;
      break;
    }
  }
  return __real_poll(fds, n, timeout);
}
}

int descriptor_of(const std::string& path) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (const dirent* e = readdir(dir)) {
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n > 0 && path == std::string(target, static_cast<size_t>(n))) found = std::atoi(e->d_name);
  }
  closedir(dir);
  return found;
}

void count_calls_on(int fd) {
  watched = fd;
  calls = 0;
}

long counted_calls() { return calls; }
