// The stop signals: the first is only written into the pipe the event loop
// watches, whichever of the three it is; a second one ends the process at
// once with its own default action.
#include "stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

TEST(StopSignals, TheFirstIsRecordedTheSecondEndsTheProcess) {
  struct Case {
    int first, second;
  } cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGHUP}, {SIGHUP, SIGINT}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EXIT(
        {
          const int fd = watch_stop_signals();
          if (fd < 0) std::_Exit(2);
          if (take_stop_signal(fd)) std::_Exit(3);  // nothing yet
          raise(c.first);
          if (!take_stop_signal(fd)) std::_Exit(4);
          if (take_stop_signal(fd)) std::_Exit(5);  // taken once
          raise(c.second);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(c.second), "");
  }
}

// Started as nohup starts a program, with SIGHUP ignored: closing the
// terminal must leave it running, while the other two still ask it to end.
TEST(StopSignals, OneTheProgramWasStartedWithIgnoredStaysIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        const int fd = watch_stop_signals();
        if (fd < 0) std::_Exit(2);
        raise(SIGHUP);
        if (take_stop_signal(fd)) std::_Exit(3);
        raise(SIGTERM);
        if (!take_stop_signal(fd)) std::_Exit(4);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
