// The frequency-and-mode queue on its own: order, the bound, and the mutex
// that guards it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "threads.h"
#include "xml_io.h"

namespace {

std::vector<FREQMODE> drain(FREQMODE_queue &q) {
  std::vector<FREQMODE> out;
  while (!q.empty()) {
    out.push_back(q.front());
    q.pop();
  }
  return out;
}

TEST(XmlQueue, KeepsOrderBelowTheBoundAndTheNewestAtIt) {
  const std::string modes[] = {"USB", "LSB", " CW", "CWR", "SWU", "SWL", "CWP"};
  struct Case {
    int pushed;
    int kept;
  } cases[] = {{1, 1}, {63, 63}, {64, 64}, {65, 64}, {64 + 10, 64}, {1000, 64}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pushed);
    FREQMODE_queue q;
    for (int i = 0; i < c.pushed; ++i)
      q.push(FREQMODE{7000000 + i, modes[i % 7]});
    ASSERT_EQ(q.size(), size_t(c.kept));
    std::vector<FREQMODE> got = drain(q);
    int first = c.pushed - c.kept;
    for (int k = 0; k < c.kept; ++k) {
      EXPECT_EQ(got[k].freq, 7000000 + first + k);
      EXPECT_EQ(got[k].mode, modes[(first + k) % 7]);
    }
  }
}

TEST(XmlQueueMutexDeathTest, ASecondLockOnTheSameThreadStopsLoudlyInTests) {
  // A nested lock, as a callback run inside an event wait under the lock
  // would take, must show up as a failure rather than as a hung test run.
  EXPECT_DEATH(
      {
        guard_lock outer(&mutex_xmlrpc, 0);
        guard_lock inner(&mutex_xmlrpc, 0);
      },
      "guard_lock: cannot lock");
  guard_lock again(&mutex_xmlrpc, 0); // and this process never held it
}

} // namespace
