// Linux lets any number of programs open a tty, and many serial programs
// take neither flock() nor TIOCEXCL: their plain open() leaves no trace but
// the descriptor itself.  So the descriptors of the other processes, listed
// in /proc/<pid>/fd, are looked through for the same device (by device
// number, whatever name under /dev it was opened by).  Processes whose
// descriptors this user may not read are not seen; their lock files still
// are.
#include "serial_quirks.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool same_device(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode)) return S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// fds: the process's /proc/<pid>/fd, which this takes over.
bool has_open(int fds, const struct stat& device) {
  DIR* dir = fdopendir(fds);
  if (!dir) {
    close(fds);
    return false;
  }
  bool found = false;
  while (const dirent* e = readdir(dir)) {
    // Only what was opened under /dev is looked at more closely: following
    // a link to any other file could wait on a stalled network or FUSE file
    // system.
    char target[6];
    if (readlinkat(fds, e->d_name, target, sizeof(target)) != sizeof(target) ||
        std::memcmp(target, "/dev/", 5) != 0)
      continue;
    struct stat st;
    if (fstatat(fds, e->d_name, &st, 0) == 0 && same_device(device, st)) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

bool serial_open_elsewhere(int fd) {
  struct stat device;
  if (fstat(fd, &device) != 0) return false;
  DIR* procs = opendir("/proc");
  if (!procs) return false;
  const long self = getpid();
  bool found = false;
  while (const dirent* e = readdir(procs)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    // A process that has ended meanwhile, or is not this user's to look at,
    // does not open.
    const int fds = openat(dirfd(procs), (std::string(e->d_name) + "/fd").c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds >= 0 && has_open(fds, device)) {
      found = true;
      break;
    }
  }
  closedir(procs);
  return found;
}
