// Serial programs of the UUCP tradition (terminal, modem and packet-radio
// programs) announce the port they use with a lock file LCK..<device> in the
// system's lock folder, holding their process id as ten right-aligned digits
// and a line end, and may take no other lock.  Their lock files are honoured
// here, and one is written while this program holds a port, so that they
// keep out too.  A lock file whose process has ended is stale: the port is
// free, and the file is replaced.
//
// The lock folder is open to every local user, so anything may stand under
// a lock file's name.  Only a regular file is some program's lock; a FIFO,
// a folder, a link or a socket there is none, and reading it must never
// wait (a FIFO's open waits for a writer for ever).  Such a thing is left
// where it is, the port is free as far as it goes, and no lock file is
// written in that folder.
#include "serial_quirks.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Where lock files live; on most systems the second is a link to the first.
const char* const lock_folders[] = {"/run/lock", "/var/lock"};

std::vector<std::string> existing_folders() {
  std::vector<std::string> out;
  for (const char* folder : lock_folders) {
    char real[PATH_MAX];
    if (!realpath(folder, real)) continue;
    bool seen = false;
    for (const std::string& f : out) seen = seen || f == real;
    if (!seen) out.emplace_back(real);
  }
  return out;
}

// "LCK..ttyUSB0" for /dev/ttyUSB0 and for any link to it; "LCK..pts_7" for
// /dev/pts/7, so that the names of pseudo-terminals stay apart.
std::string lock_name(const std::string& device) {
  char real[PATH_MAX];
  std::string name = realpath(device.c_str(), real) ? real : device;
  if (name.compare(0, 5, "/dev/") == 0) name.erase(0, 5);
  else name.erase(0, name.rfind('/') + 1);
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return "LCK.." + name;
}

// What stands under a lock file's name.
enum Found { NOTHING, LOCK, NOT_A_LOCK };

// What stands at `path`, and for a lock the process id it names (0 when
// it holds no number).  The open neither waits nor follows a link, and only
// a regular file is read.
Found lock_at(const std::string& path, long& pid) {
  pid = 0;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return NOTHING;
    // A link (ELOOP) or a socket (ENXIO) does not open; a lock file this
    // user may not read still is one, and names no process that counts.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return NOTHING;
    return S_ISREG(st.st_mode) ? LOCK : NOT_A_LOCK;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return NOT_A_LOCK;
  }
  char text[32] = {};
  const ssize_t n = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (n > 0) {
    const long named = std::strtol(text, nullptr, 10);
    if (named > 0 && named <= INT_MAX) pid = named;
  }
  return LOCK;
}

// Whether the process still runs: one that has exited but is not yet
// reaped holds nothing.
bool alive(long pid) {
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%ld/stat", pid);
  FILE* f = std::fopen(path, "r");
  if (!f) return true;
  char line[512] = {};
  const size_t n = std::fread(line, 1, sizeof(line) - 1, f);
  std::fclose(f);
  // The state letter follows the command name, which is in parentheses.
  const char* state = n ? std::strrchr(line, ')') : nullptr;
  return !(state && state[1] == ' ' && (state[2] == 'Z' || state[2] == 'X'));
}

enum Cleared { CLEAR, HELD_THERE, NO_LOCK_HERE };

// HELD_THERE when the lock file names another live process; a stale one is
// removed (a folder that does not let it go leaves it in place, and this
// program then writes none).  NO_LOCK_HERE when something that is no lock
// file takes the name.
Cleared clear_stale(const std::string& path) {
  long pid = 0;
  const Found found = lock_at(path, pid);
  if (found == NOT_A_LOCK) return NO_LOCK_HERE;
  if (found == NOTHING) return CLEAR;
  if (pid != 0 && pid != getpid() && alive(pid)) return HELD_THERE;
  unlink(path.c_str());
  return CLEAR;
}

enum Written { WRITTEN, NOT_WRITTEN, HELD };

// The file is made whole under another name and linked into place, so that
// no other program ever reads it half written, and two that write at once
// cannot both win.
Written write_lock(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  const std::string temp = folder + "/LTMP." + std::to_string(getpid());
  // The folder is open to every user: the file is made anew, never one that
  // someone else left under that name.
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return NOT_WRITTEN;
  char text[16];
  const int len = std::snprintf(text, sizeof(text), "%10ld\n", static_cast<long>(getpid()));
  const bool whole = write(fd, text, static_cast<size_t>(len)) == len;
  close(fd);
  Written result = NOT_WRITTEN;
  for (int attempt = 0; whole && attempt < 2; ++attempt) {
    if (link(temp.c_str(), path.c_str()) == 0) {
      result = WRITTEN;
      break;
    }
    if (errno != EEXIST) break;
    // Another program wrote one meanwhile, or put something else there.
    const Cleared cleared = clear_stale(path);
    if (cleared == HELD_THERE) result = HELD;
    if (cleared != CLEAR) break;
  }
  unlink(temp.c_str());
  return result;
}

}  // namespace

bool serial_lock_file_take(const std::string& device, std::string& written) {
  written.clear();
  const std::string name = lock_name(device);
  const std::vector<std::string> folders = existing_folders();
  // Every folder first: another program may use either.
  std::vector<std::string> writable;
  for (const std::string& folder : folders) {
    const Cleared cleared = clear_stale(folder + "/" + name);
    if (cleared == HELD_THERE) return false;
    if (cleared == CLEAR) writable.push_back(folder);
  }
  for (const std::string& folder : writable) {
    const Written w = write_lock(folder, name);
    if (w == HELD) return false;
    if (w == WRITTEN) {
      written = folder + "/" + name;
      break;
    }
  }
  return true;
}

void serial_lock_file_release(const std::string& written) {
  long pid = 0;
  if (!written.empty() && lock_at(written, pid) == LOCK && pid == getpid()) unlink(written.c_str());
}
