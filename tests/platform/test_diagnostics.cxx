// What the program says on standard error never holds it up or ends it,
// whatever standard error is; and FLTK giving up runs the program's last
// words before anything is said.
#include "diagnostics.h"
#include "lost_display.h"

#include "standard_error.h"

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A line said on a standard error that cannot take it: the program goes on
// without it.  Nothing of the program's own waits on a full pipe, and
// nothing written to a pipe whose reader has gone ends the process, even a
// write that does not look first, as a library's own.  An uncaught
// exception still aborts the process, but does not hang it.
TEST(StandardError, SayingSomethingNeitherWaitsNorEndsTheProgram) {
  const auto uncaught = [] {
    try {
      throw std::runtime_error("out of luck");
    } catch (...) {
      std::terminate();
    }
  };
  struct Case {
    const char *what;
    StandardError::Kind kind;
    std::function<void()> say;
    int ended_by;  // the signal that ends the process; 0 when it goes on
  } cases[] = {
    {"a diagnostic line, full pipe", StandardError::FULL_PIPE, [] { print_diagnostic("said"); }, 0},
    {"a diagnostic line, reader gone", StandardError::READER_GONE, [] { print_diagnostic("said"); }, 0},
    {"FLTK's warning, full pipe", StandardError::FULL_PIPE, [] { Fl::warning("said %d", 1); }, 0},
    {"FLTK's warning, reader gone", StandardError::READER_GONE, [] { Fl::warning("said %d", 1); }, 0},
    {"FLTK's error, full pipe", StandardError::FULL_PIPE, [] { Fl::error("said %d", 1); }, 0},
    {"FLTK's error, reader gone", StandardError::READER_GONE, [] { Fl::error("said %d", 1); }, 0},
    {"a plain write, reader gone", StandardError::READER_GONE,
     [] { (void)!write(STDERR_FILENO, "said\n", 5); }, 0},
    {"an uncaught exception, full pipe", StandardError::FULL_PIPE, uncaught, SIGABRT},
    {"an uncaught exception, reader gone", StandardError::READER_GONE, uncaught, SIGABRT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t pid = fork();
    if (pid == 0) {
      // As a shell starts a program.
      signal(SIGPIPE, SIG_DFL);
      StandardError errors(c.kind);
      if (errors.give < 0 || dup2(errors.give, STDERR_FILENO) < 0) _exit(2);
      keep_standard_error_harmless();
      alarm(10);  // a write that waits is ended by SIGALRM
      c.say();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.ended_by) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.ended_by) << "child status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
  }
}

// What an uncaught exception was is still said where it can be.
TEST(StandardError, AnUncaughtExceptionIsStillReported) {
  EXPECT_DEATH(
      {
        keep_standard_error_harmless();
        try {
          throw std::runtime_error("out of luck");
        } catch (...) {
          std::terminate();
        }
      },
      "out of luck");
}

// FLTK's fatal error once the display is open: the last words run first,
// then what FLTK said is said, then the process ends through exit() with
// the lost display's status, so that what is registered to run at exit
// (the serial port's release) runs too.
TEST(LostDisplay, FltksFatalErrorRunsTheLastWordsFirst) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  EXPECT_EXIT(
      {
        on_lost_display([] { std::fputs("switched off\n", stderr); });
        std::atexit([] { std::fputs("given back\n", stderr); });
        Fl::fatal("display %s", "unusable");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(lost_display_status), "switched off\ndisplay unusable\ngiven back");
}

}  // namespace
