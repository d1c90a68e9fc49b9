// The Win32 serial calls on a real pseudo-terminal whose far side goes away,
// as a radio's USB adapter does when it is pulled out.
#include "core/pty_pair.h"
#include "win_serial.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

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
