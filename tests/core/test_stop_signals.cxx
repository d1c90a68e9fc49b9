// The stop signals: the first is only written into the pipe the event loop
// watches, whichever of the three it is; more that come soon after it are
// the same request; a late one ends the process at once with its own default
// action, or, when it comes during held steps, through the ordinary exit
// once they are over.
#include "stop_signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void wait_until_late() {
  std::this_thread::sleep_for(std::chrono::duration<double>(late_stop_seconds + 0.2));
}

// A closing terminal's two hang-ups, SIGTERM then an impatient Ctrl+C, two
// Ctrl+C: one request; only a signal well after them ends the process.
TEST(StopSignals, SignalsSoonAfterTheFirstAreOneRequestALateOneEndsTheProcess) {
  struct Case {
    int first, second, late;
  } cases[] = {{SIGHUP, SIGHUP, SIGHUP}, {SIGTERM, SIGINT, SIGTERM}, {SIGINT, SIGINT, SIGHUP}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EXIT(
        {
          const int fd = watch_stop_signals();
          if (fd < 0) std::_Exit(2);
          if (take_stop_signal(fd)) std::_Exit(3);  // nothing yet
          raise(c.first);
          raise(c.second);
          if (!take_stop_signal(fd)) std::_Exit(4);
          if (take_stop_signal(fd)) std::_Exit(5);  // taken once
          std::fputs("still running\n", stderr);
          wait_until_late();
          raise(c.late);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(c.late), "still running");
  }
}

// A late signal while the steps that must not be cut short run waits for
// them and then ends the process through the ordinary exit, with the status
// given, so that what is registered to run at exit (the serial port's
// release) still runs; releasing them with none pending changes nothing.
TEST(StopSignals, ALateSignalWaitsForHeldStepsToEnd) {
  EXPECT_EXIT(
      {
        const int fd = watch_stop_signals();
        if (fd < 0) std::_Exit(2);
        std::atexit([] { std::fputs("given back\n", stderr); });
        raise(SIGTERM);
        hold_late_stop();
        raise(SIGTERM);
        release_late_stop(7);
        hold_late_stop();
        wait_until_late();
        raise(SIGINT);
        std::fputs("steps done\n", stderr);
        release_late_stop(7);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(7), "steps done\ngiven back");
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
