// The Win32 serial calls on a real pseudo-terminal whose far side goes away,
// as a radio's USB adapter does when it is pulled out; and the bounded wait
// for output still on its way when a port is let go.
#include "core/pty_pair.h"
#include "serial_quirks.h"
#include "stalled_line.h"
#include "win_serial.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <chrono>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST(WinSerial, HungUpDeviceFailsAtOnce) {
  PtyPair pty;
  ASSERT_FALSE(pty.slave.empty());
  HANDLE h = CreateFileA(("//./" + pty.slave).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Time-outs far longer than the calls may take once the device is gone.
  COMMTIMEOUTS t{0, 0, 5000, 0, 5000};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  close(pty.master);
  pty.master = -1;

  const auto t0 = std::chrono::steady_clock::now();
  char buf[8];
  DWORD count = 99;
  EXPECT_FALSE(ReadFile(h, buf, sizeof(buf), &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
  EXPECT_EQ(count, 0u);
  count = 99;
  EXPECT_FALSE(WriteFile(h, "uFL1;", 5, &count, nullptr));
  EXPECT_EQ(count, 0u);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - t0)
                      .count();
  EXPECT_LT(ms, 2500) << "waited out a time-out";
  EXPECT_TRUE(CloseHandle(h));
}

// A port let go while its line has stalled (an adapter that hangs, a
// handshake line held low): what was written is waited for no longer than
// the bound, then discarded before the old settings are put back, so that
// neither they nor close() are held up by it.  The line here is a pseudo-
// terminal whose calls the test bends (stalled_line.h): what it shows is the
// order of the calls and that close() is not left to wait for the queue; a
// real driver's closing wait, and that discarding ends it, it cannot show.
TEST(WinSerial, AStalledLineHoldsItsPortNoLongerThanTheBound) {
  struct Case {
    const char* what;
    int queued;  // bytes the line keeps
    const char* calls;
  } cases[] = {
    {"the output leaves", 0, "settings close"},
    {"the line has stalled", 9, "discard settings close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPair pty;
    ASSERT_FALSE(pty.slave.empty());
    HANDLE h = CreateFileA(("//./" + pty.slave).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(h, "uXE;uFL0;", 9, &count, nullptr));
    struct stat st {};
    ASSERT_EQ(stat(pty.slave.c_str(), &st), 0);
    // A closing wait well beyond the bound, far short of a real one's 30 s.
    stall_line(st.st_rdev, c.queued, 4000);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(CloseHandle(h));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - t0)
                        .count();
    EXPECT_EQ(stalled_line_calls(), c.calls);
    EXPECT_LT(ms, 2500);
  }
}

// The wait for output still on its way when a port is let go.  A pseudo-
// terminal never holds output back, so a socket stands in for a line that
// no longer takes data: TIOCOUTQ counts the bytes its peer has not read.
TEST(SerialDrain, WaitsForTheOutputToLeaveButNoLongerThanItsBound) {
  // A bound well beyond the far end's 0.2 s, so that a reader slow to
  // wake on a busy machine is still seen; and returning well before it.
  struct Case {
    const char* what;
    int read_after_ms;  // when the far end takes the bytes; -1: never
    int bound_ms;
    bool left;
    int at_least_ms, below_ms;
  } cases[] = {
    {"taken at once", 0, 500, true, 0, 300},
    {"taken after 0.2 s", 200, 3000, true, 150, 2500},
    {"never taken", -1, 500, false, 450, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const std::string words(4000, 'x');
    ASSERT_EQ(write(sv[0], words.data(), words.size()), static_cast<ssize_t>(words.size()));
    std::thread far_end([&] {
      if (c.read_after_ms < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.read_after_ms));
      char buf[8192];
      size_t got = 0;
      while (got < words.size()) {
        const ssize_t n = read(sv[1], buf, sizeof buf);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(serial_drain_output(sv[0], c.bound_ms), c.left);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - t0)
                        .count();
    EXPECT_GE(ms, c.at_least_ms);
    EXPECT_LT(ms, c.below_ms);
    far_end.join();
    close(sv[0]);
    close(sv[1]);
  }
}

// tcdrain() waits for the hardware without a limit of its own; a read of a
// pipe that never gets a byte blocks the same way.  It is cut short at the
// bound, and SIGALRM is left as it was found.
TEST(SerialDrain, ACallThatBlocksIsCutShortAtTheBound) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto read_one = [](int fd) {
    char c;
    return read(fd, &c, 1) == 1 ? 0 : -1;
  };
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(serial_call_within(300, read_one, fds[0]), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - t0)
                      .count();
  EXPECT_GE(ms, 250);
  EXPECT_LT(ms, 1500);
  struct sigaction now{};
  ASSERT_EQ(sigaction(SIGALRM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);

  ASSERT_EQ(write(fds[1], "u", 1), 1);
  EXPECT_EQ(serial_call_within(300, read_one, fds[0]), 0);
  close(fds[0]);
  close(fds[1]);
}
