/*
 * Checks the Win32 C runtime calls that win_runtime.h provides on a POSIX system: case-blind
 * string comparison, one-level _mkdir with errno, and _ftime time stamps against Sleep.
 */
#include "win_runtime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(WinRuntime, CaseInsensitiveCompare) {
  struct Row { const char* a; const char* b; int sign; };
  const Row rows[] = {
    {"NONE", "none", 0}, {"COM10", "com2", -1}, {"ttyUSB1", "TTYusb0", 1}, {"", "", 0},
  };
  for (const Row& r : rows) {
    const int got = _stricmp(r.a, r.b);
    // Only the sign is compared: (got > 0) - (got < 0) maps any result to -1, 0 or 1.
    EXPECT_EQ((got > 0) - (got < 0), r.sign) << r.a << " vs " << r.b;
  }
  EXPECT_EQ(_strnicmp("Iambic A", "IAMBIC B", 6), 0);
  EXPECT_NE(_strnicmp("Iambic A", "IAMBIC B", 8), 0);
}

TEST(WinRuntime, MkdirMakesOneLevelAndReportsExisting) {
  char tmpl[] = "/tmp/tavik-mkdir-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = std::string(tmpl) + "/data";
  EXPECT_EQ(_mkdir(dir.c_str()), 0);
  EXPECT_EQ(_mkdir(dir.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  // _mkdir creates no missing parents, so a path under the absent "a" fails with ENOENT.
  EXPECT_EQ(_mkdir((dir + "/a/b").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  rmdir(dir.c_str());
  rmdir(tmpl);
}

TEST(WinRuntime, FtimeAndSleepAgree) {
  _timeb a{}, b{};
  _ftime(&a);
  Sleep(120);
  _ftime(&b);
  // The seconds part makes up for a millisecond field that wraps: 1.950 s to 2.070 s gives 1 + (70
  // - 950) / 1000 = 0.12.
  const double dt = (b.time - a.time) + (b.millitm - a.millitm) / 1000.0;
  EXPECT_GE(dt, 0.119);
  EXPECT_LT(dt, 1.0);
  EXPECT_LT(a.millitm, 1000);
  const auto t0 = std::chrono::steady_clock::now();
  Sleep(0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
}
