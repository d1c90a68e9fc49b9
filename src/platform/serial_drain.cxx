// A tty takes new settings at once when they are set with TCSANOW, and
// letting a port go puts its old settings back that way.  Bytes written
// just before and still on their way (in the kernel's buffer, a USB
// adapter's, the UART's FIFO) would then leave at the old speed, or be
// lost, and the radio would never hear its last words: "uXE;", which
// unkeys it, and "uFL0;".  So what was written is waited for first.
//
// TIOCOUTQ counts what the kernel still holds; once it reads 0, tcdrain()
// waits for the hardware's own buffer, which that count does not see.  A
// pseudo-terminal holds nothing, and both return at once.
//
// The wait is bounded: a line that no longer takes data (an adapter that
// hangs) must never hang the program as it lets the port go or ends.  The
// count is read again every few milliseconds until the bound; tcdrain() has
// no limit of its own, so a timer signal aimed at this thread alone cuts it
// short there.
#include "serial_quirks.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Its only work is to be there: without SA_RESTART, a call it interrupts
// returns EINTR.
void interrupt(int) {}

}  // namespace

int serial_call_within(int ms, int (*call)(int), int fd) {
  if (ms <= 0) {
    errno = ETIMEDOUT;
    return -1;
  }
  struct sigaction quiet{}, before{};
  quiet.sa_handler = interrupt;
  sigemptyset(&quiet.sa_mask);
  if (sigaction(SIGALRM, &quiet, &before) != 0) return -1;
  sigset_t alarm, mask;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm, &mask);
  sigevent ev{};
  ev.sigev_notify = SIGEV_THREAD_ID;
  ev.sigev_signo = SIGALRM;
  ev._sigev_un._tid = gettid();  // glibc has no name of its own for it
  timer_t timer;
  int r = -1;
  if (timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0) {
    itimerspec at{};
    at.it_value.tv_sec = ms / 1000;
    at.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    if (timer_settime(timer, 0, &at, nullptr) == 0) {
      r = call(fd);
      itimerspec rest{};
      if (r != 0 && errno == EINTR && timer_gettime(timer, &rest) == 0 && rest.it_value.tv_sec == 0 &&
          rest.it_value.tv_nsec == 0)
        errno = ETIMEDOUT;
    }
    const int err = errno;
    // Gone before the handler: a signal that came after the call is taken
    // by the handler, never by SIGALRM's default action.
    timer_delete(timer);
    errno = err;
  }
  const int err = errno;
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGALRM, &before, nullptr);
  errno = err;
  return r;
}

bool serial_drain_output(int fd, int bound_ms) {
  const std::int64_t deadline = now_ms() + bound_ms;
  for (;;) {
    int queued = 0;
    // Not a tty, or one that hung up: nothing more will leave.
    if (ioctl(fd, TIOCOUTQ, &queued) != 0) return false;
    const std::int64_t left = deadline - now_ms();
    if (queued <= 0) {
      if (serial_call_within(static_cast<int>(left), tcdrain, fd) == 0) return true;
      // Another signal came first: the rest of the time is still there.
      if (errno == EINTR) continue;
      // Not a tty (TIOCOUTQ also counts a socket's queue): nothing further.
      return errno == ENOTTY || errno == EINVAL;
    }
    if (left <= 0) return false;
    const long pause_ms = left < 5 ? static_cast<long>(left) : 5;
    timespec pause{0, pause_ms * 1000000};
    nanosleep(&pause, nullptr);
  }
}
