// The C-runtime and kernel calls of the Windows original that Linux names
// differently or lacks.
#pragma once

#include <cstddef>
#include <ctime>

int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, std::size_t n);

// Creates one folder level; 0 on success, -1 with errno set (EEXIST when it
// is there already).
int _mkdir(const char* path);

struct _timeb {
  std::time_t time;        // whole seconds
  unsigned short millitm;  // milliseconds
  short timezone;
  short dstflag;
};

// Every caller measures time-outs with it, so it reads the monotonic clock:
// a wall-clock step (NTP, an operator setting the date) must not stretch or
// cut a time limit.  Only differences between readings mean anything.
void _ftime(_timeb* tb);
// The same clock in seconds, for this program's own time budgets.
double monotonic_seconds();

// Pauses the calling thread; 0 or less returns at once.
void Sleep(unsigned long milliseconds);
