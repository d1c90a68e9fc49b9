// The scoped lock around the companion queue.
#pragma once

#include <pthread.h>

// Locks in its constructor, unlocks in its destructor, so that a push or a
// drain cannot leave the queue's mutex held on an early return.  The tag is
// kept for the callers' sake and has no effect; every caller passes 0.
class guard_lock {
public:
  guard_lock(pthread_mutex_t* m, int tag = 0);
  ~guard_lock();

  guard_lock(const guard_lock&) = delete;
  guard_lock& operator=(const guard_lock&) = delete;

private:
  pthread_mutex_t* mutex;
  [[maybe_unused]] int tag;
};
