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
// it is, though the folder would allow a new file beside it.  A file the
// user may write in a folder the user may not (a list that several operators
// share through links) is opened and written in place, as opening it for
// writing always allowed: there no file can be made beside it, and losing
// the save would be worse than losing the all-or-nothing replace.
//
// What the operator set up around the file stays too.  A link (to a synced
// folder, say) is followed to its target and stays a link, and the new file
// takes the old one's permission bits.
//
// A save that does not happen says so on standard error, with the reason:
// the program has no window left to say it in when most saves run, at exit.
#include "stored_file.h"

#include "diagnostics.h"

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

// errno of the failure, or 0 when every byte was written.
int write_all(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

// Writes, syncs and closes `fd`; errno of the first step that failed, or 0.
// The descriptor is closed either way.
int finish(int fd, const std::string& bytes, off_t truncate_to = -1) {
  int error = write_all(fd, bytes);
  if (!error && truncate_to >= 0 && ftruncate(fd, truncate_to) != 0) error = errno;
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  return error;
}

// The bytes go over the file itself.  The room they need is taken first, so
// that a full disk stops the save before it has changed anything; the old
// length is cut only after the new content is there.
int write_in_place(const std::string& target, const std::string& bytes) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  // Where the file system cannot reserve room, the bytes are written anyway.
  else if (!bytes.empty() &&
           fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
           errno != EOPNOTSUPP && errno != ENOSYS)
    error = errno;
  if (error) {
    close(fd);
    return error;
  }
  return finish(fd, bytes, static_cast<off_t>(bytes.size()));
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
  int error = old && fchmod(fd, old->st_mode & 07777) != 0 ? errno : 0;
  if (error) close(fd);
  else error = finish(fd, bytes);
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

  const bool folder_closed = had_old && access(folder_of(target).c_str(), W_OK | X_OK) != 0;
  const int error = folder_closed ? write_in_place(target, bytes)
                                  : write_beside(target, bytes, had_old ? &old : nullptr);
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
