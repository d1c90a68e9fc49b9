#include "threads.h"

#include "diagnostics.h"

#include <cstdlib>
#include <cstring>

guard_lock::guard_lock(pthread_mutex_t* m, int t) : mutex(m), tag(t) {
  // A plain mutex never fails here.  The test build's error-checking mutex
  // does when its holder on this thread locks it again: stop there, loudly,
  // instead of carrying on unguarded (or hanging, as the plain one would).
  int err = pthread_mutex_lock(mutex);
  if (err != 0) {
    print_diagnostic(std::string("guard_lock: cannot lock the mutex: ") + std::strerror(err));
    std::abort();
  }
}

guard_lock::~guard_lock() { pthread_mutex_unlock(mutex); }
