/*
 * Maps the Windows runtime calls onto POSIX. The string compares and the one-level mkdir map
 * straight across; _ftime and monotonic_seconds read the monotonic clock, so only differences
 * between readings mean anything; Sleep carries on with the time left after each signal.
 */
#include "win_runtime.h"

#include <cerrno>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

int _stricmp(const char* a, const char* b) { return ::strcasecmp(a, b); }

int _strnicmp(const char* a, const char* b, std::size_t n) { return ::strncasecmp(a, b, n); }

int _mkdir(const char* path) { return ::mkdir(path, 0777); }

void _ftime(_timeb* tb) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  tb->time = ts.tv_sec;
  // Truncates, so 999999999 ns gives 999 ms and never reaches 1000.
  tb->millitm = static_cast<unsigned short>(ts.tv_nsec / 1000000);
  tb->timezone = 0;
  tb->dstflag = 0;
}

double monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void Sleep(unsigned long milliseconds) {
  if (milliseconds == 0) return;
  // For example, 1500 ms becomes 1 s plus 500000000 ns.
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>((milliseconds % 1000) * 1000000L)};
  // A signal must not cut the pause short.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
