// Why saves work the way they do.
//
// A save replaces the file whole or not at all: the new content is written
// to a file of its own beside the old one, synced, and renamed over it, so a
// full disk, a crash or a cut power supply part way through leaves the
// operator's memories and settings as they were, never half written.
//
// Yet the rename is only how the file is written, not a right of its own.
// What a user may do with a file is what its owner set: the save writes a
// file only where opening it for writing would be allowed, as a plain
// program would do.  A file protected against writing (chmod 444) stays as
// it is, though the folder would allow a new file beside it, and though the
// user is root, whom no mode bit stops from opening it.
//
// Nor does a save change who owns the file or who may read it.  A list that
// several operators share (linked from their data folders to a folder of
// their group, or to a sticky folder such as /tmp) belongs to whoever made
// it; a new file would belong to whoever saved last, and the others could
// no longer write it, or even read it.  So the new file takes the old one's
// owner, group and permission bits.  Where it cannot (an ordinary user may
// not give a file away, nor to a group of which the user is no member), or
// where no file can be made beside it (a folder closed to this user), the
// file is written in place, as opening it for writing allowed.  That also
// keeps a list that another user left in a sticky folder (as /tmp is set
// up), where the folder lets no one but the owner replace it.  A file with
// more than one name (a hard link to it from another user's data folder,
// say) is written in place too: a new file would take one of the names
// only, and the others would keep the old content.
//
// Written in place, a file is still never left cut off: the room the new
// content needs is taken before any old byte is overwritten, and without
// that room the file keeps its old bytes.  Where the file system can
// reserve room it is reserved; where it cannot (some network and FUSE file
// systems), the part beyond the old end is written and synced first.
//
// What the operator set up around the file stays too: a link (to a synced
// folder, say) is followed to its target and stays a link.
//
// A save that does not happen says so on standard error, with the reason:
// the program has no window left to say it in when most saves run, at exit.
#include "stored_file.h"

#include "diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool read_text_lines(const std::string& path, std::vector<std::string>& lines) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<std::string> read;
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t n;
  // getline takes a line of any length whole, so a long line is neither cut
  // nor split into several entries.
  while ((n = getline(&buf, &cap, f)) != -1) {
    size_t len = static_cast<size_t>(n);
    if (len && buf[len - 1] == '\n') --len;
    if (len && buf[len - 1] == '\r') --len;
    if (len) read.emplace_back(buf, len);
  }
  std::free(buf);
  std::fclose(f);
  lines.insert(lines.end(), read.begin(), read.end());
  return true;
}

namespace {

// Most saves run at exit, which nothing may hold up: the line goes only if
// standard error takes it at once.
bool not_saved(const std::string& path, int error) {
  print_diagnostic(path + ": not saved: " + std::strerror(error));
  return false;
}

// The file a save replaces.  An operator may keep a file in a synced folder
// and link to it from the data folder: renaming over the link would turn it
// into a plain file and leave the target with the old content, so the link is
// followed to its target (a dangling link names the file to create there).
// False for a loop of links or one that cannot be read, with errno set.
bool save_target(const std::string& path, std::string& target) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = p;
      return true;
    }
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) {
      if (n >= 0) errno = ENAMETOOLONG;
      return false;
    }
    std::string next(buf.data(), static_cast<size_t>(n));
    if (next[0] != '/') {
      const size_t slash = p.rfind('/');
      if (slash != std::string::npos) next = p.substr(0, slash + 1) + next;
    }
    p = next;
  }
  errno = ELOOP;
  return false;
}

std::string folder_of(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "." : file.substr(0, slash + 1);
}

// errno of the failure, or 0 when the `size` bytes at `data` are written at
// `offset` of the file.
int write_at(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return 0;
}

// Puts `bytes` over the open file of `old_size` bytes; errno of the first
// step that failed, or 0.  Nothing of the old content is overwritten before
// the room for the new is taken; a save that finds no room leaves the file
// as it was.
int overwrite(int fd, const std::string& bytes, off_t old_size) {
  const off_t size = static_cast<off_t>(bytes.size());
  bool reserved = false;
  if (size > 0) {
    reserved = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0;
    if (!reserved && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  }
  if (size > old_size) {
    // Written past the old end, the new tail takes its room on the disk; a
    // file system that cannot reserve room may only find out that there is
    // none when the data is synced.
    int error = write_at(fd, bytes.data() + old_size, static_cast<size_t>(size - old_size), old_size);
    if (!error && !reserved && fsync(fd) != 0) error = errno;
    if (error) {
      if (ftruncate(fd, old_size) == 0) fsync(fd);
      return error;
    }
  }
  int error = write_at(fd, bytes.data(), static_cast<size_t>(std::min(size, old_size)), 0);
  if (!error && size < old_size && ftruncate(fd, size) != 0) error = errno;
  if (!error && fsync(fd) != 0) error = errno;
  return error;
}

// The bytes go over the file itself, which keeps its owner, group and mode.
int write_in_place(const std::string& target, const std::string& bytes) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  else error = overwrite(fd, bytes, st.st_size);
  if (close(fd) != 0 && !error) error = errno;
  return error;
}

// What `write_beside` returns where the new file cannot take the old one's
// owner, group and permission bits.  Nothing has changed then.
constexpr int NO_STAND_IN = -1;

// Gives the new file `fd` the old one's owner, group and permission bits.
// A new file that could take them is also one that a sticky folder lets
// replace the old: its owner, or a user with the right to set any file's
// mode, may.
int take_over(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return errno;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0)
    return NO_STAND_IN;
  // After the owner, whose change clears the set-id bits.
  return fchmod(fd, old.st_mode & 07777) != 0 ? NO_STAND_IN : 0;
}

// The bytes go to a new file beside the target, which is renamed over it.
int write_beside(const std::string& target, const std::string& bytes, const struct stat* old) {
  // Beside the target, so the rename stays within one file system.  The
  // process id keeps two running copies of the program apart; a file of
  // this name can only be left by an earlier process that ended mid-save.
  const std::string fresh = target + "." + std::to_string(getpid()) + ".new";
  unlink(fresh.c_str());
  const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = old ? take_over(fd, *old) : 0;
  if (!error) error = write_at(fd, bytes.data(), bytes.size(), 0);
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(fresh.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    unlink(fresh.c_str());
    return error;
  }
  // The rename itself reaches the disk with the folder; the file is whole
  // either way, so a failure here changes nothing for the caller.
  const int dir = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

}  // namespace

bool replace_file(const std::string& path, const std::string& bytes) {
  std::string target;
  if (!save_target(path, target)) return not_saved(path, errno);
  struct stat old;
  const bool had_old = stat(target.c_str(), &old) == 0;
  if (had_old && !S_ISREG(old.st_mode)) return not_saved(path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  if (had_old && access(target.c_str(), W_OK) != 0) return not_saved(path, errno);
  // Root may write any file, so access() lets root through; the mode bits
  // still say that nobody is to write this one.
  if (had_old && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return not_saved(path, EACCES);

  // A file of several names (hard links) is one file: a new one would take
  // this name alone and leave the others with the old content.
  const bool in_place = had_old && (old.st_nlink > 1 || access(folder_of(target).c_str(), W_OK | X_OK) != 0);
  int error = in_place ? NO_STAND_IN : write_beside(target, bytes, had_old ? &old : nullptr);
  if (error == NO_STAND_IN) error = write_in_place(target, bytes);
  return error ? not_saved(path, error) : true;
}

bool write_text_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 1;
  bytes.reserve(size);
  for (const std::string& line : lines) {
    bytes += line;
    bytes += '\n';
  }
  return replace_file(path, bytes);
}
