/*
 * Stands in, through the linker's __wrap_ symbols, for ioctl, tcflush, tcsetattr and close on the
 * one device given to stall_line, which sets the shared state; other descriptors reach the real
 * calls unchanged. An output flush empties the queue that close waits on.
 */
#include "stalled_line.h"

#include <cstdarg>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

dev_t stalled = 0;
bool stalling = false;
int queued = 0;
int closing_wait_ms = 0;
std::string calls;

// Matches only after stall_line has been called, and only a character device whose device number
// is the stalled one.
bool is_stalled(int fd) {
  struct stat st {};
  return stalling && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == stalled;
}

void note(const char* call) {
  if (!calls.empty()) calls += ' ';
  calls += call;
}

}  // namespace

void stall_line(dev_t dev, int bytes, int wait_ms) {
  stalled = dev;
  stalling = true;
  queued = bytes;
  closing_wait_ms = wait_ms;
  calls.clear();
}

std::string stalled_line_calls() { return calls; }

extern "C" {
int __real_ioctl(int fd, unsigned long request, ...);
int __real_tcflush(int fd, int queue);
int __real_tcsetattr(int fd, int when, const termios* t);
int __real_close(int fd);

int __wrap_ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (request == TIOCOUTQ && is_stalled(fd)) {
    *static_cast<int*>(arg) = queued;
    return 0;
  }
  return __real_ioctl(fd, request, arg);
}

int __wrap_tcflush(int fd, int queue) {
  if ((queue == TCOFLUSH || queue == TCIOFLUSH) && is_stalled(fd)) {
    note("discard");
    queued = 0;
  }
  return __real_tcflush(fd, queue);
}

int __wrap_tcsetattr(int fd, int when, const termios* t) {
  if (is_stalled(fd)) note("settings");
  return __real_tcsetattr(fd, when, t);
}

int __wrap_close(int fd) {
  if (is_stalled(fd)) {
    note("close");
    // Mimics a driver draining its output at close; the wait is skipped once a flush has emptied
    // the queue.
    if (queued > 0) std::this_thread::sleep_for(std::chrono::milliseconds(closing_wait_ms));
  }
  return __real_close(fd);
}
}
