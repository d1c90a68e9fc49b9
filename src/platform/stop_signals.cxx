#include "stop_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

const int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

int pipe_fds[2] = {-1, -1};
volatile sig_atomic_t stops_seen = 0;
// Read and written by the handler alone, which never runs twice at once.
timespec first_stop{};
volatile sig_atomic_t held = 0;
// A late signal that came while the steps were held: it ends the program
// when they are over.
volatile sig_atomic_t deferred = 0;

double seconds_between(const timespec &a, const timespec &b) {
  return (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) / 1e9;
}

// Ends the process with the signal's default action: at once, or, inside
// the handler, where the signal is blocked, as soon as the handler returns.
void end_by(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_stop_signal(int sig) {
  const int saved = errno;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (stops_seen == 0) {
    stops_seen = 1;
    first_stop = now;
    const char byte = 1;
    (void)!write(pipe_fds[1], &byte, 1);
  } else if (seconds_between(first_stop, now) >= late_stop_seconds) {
    if (held) deferred = sig;
    else end_by(sig);
  }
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

sigset_t hold_back_stop_signals() {
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : stop_signals) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  return before;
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

void hold_late_stop() { held = 1; }

void release_late_stop(int status) {
  held = 0;
  // A late signal from now on ends the program in its handler, which can do
  // no more than the signal's default action.  One that came before is
  // taken up here, outside any handler, where the ordinary exit can run.
  if (deferred) std::exit(status);
}
