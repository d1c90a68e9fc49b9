#include "stop_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

int pipe_fds[2] = {-1, -1};
volatile sig_atomic_t stops_seen = 0;

void on_stop_signal(int sig) {
  if (stops_seen > 0) {
    // The signal is blocked while its handler runs: it ends the process,
    // with its default action, as soon as the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  stops_seen = 1;
  const int saved = errno;
  const char byte = 1;
  (void)!write(pipe_fds[1], &byte, 1);
  errno = saved;
}

}  // namespace

int watch_stop_signals() {
  if (pipe_fds[0] >= 0) return pipe_fds[0];
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  // One handler at a time, whichever of the three comes.
  sigemptyset(&sa.sa_mask);
  for (int sig : stop_signals) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESTART;
  for (int sig : stop_signals) {
    // One the program was started with ignored stays ignored: nohup asks
    // that closing the terminal leave it running, and a shell without job
    // control starts a background job with SIGINT ignored so that Ctrl+C
    // spares it.
    struct sigaction inherited {};
    if (sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  return pipe_fds[0];
}

bool take_stop_signal(int fd) {
  bool got = false;
  char buf[16];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return got;
  }
}
