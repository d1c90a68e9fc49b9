/*
 * Checks that guard_lock holds a mutex while it is in scope and releases it when the scope ends.
 */
#include "threads.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(GuardLock, HoldsTheMutexForItsScopeOnly) {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  {
    guard_lock lock(&m, 0);
    EXPECT_EQ(pthread_mutex_trylock(&m), EBUSY);
  }
  ASSERT_EQ(pthread_mutex_trylock(&m), 0);
  pthread_mutex_unlock(&m);
}
