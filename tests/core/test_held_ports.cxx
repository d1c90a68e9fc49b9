// A port that another program holds, however it holds it, is neither listed
// nor opened; the port this program holds carries a lock file naming it for
// as long as it is open.  Real pseudo-terminals, real other processes, and
// the system's lock folder.
#include "comm_seam.h"
#include "pty_pair.h"
#include "tavik_comm.h"
#include "tavik_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string lock_folder = "/run/lock";

// "/run/lock/LCK..pts_7" for /dev/pts/7.
std::string lock_file_of(const std::string& port) {
  std::string name = port.substr(5);
  std::replace(name.begin(), name.end(), '/', '_');
  return lock_folder + "/LCK.." + name;
}

// The process a lock file names; 0 when there is no file or no number.
long lock_owner(const std::string& path) {
  std::ifstream in(path);
  long pid = 0;
  return (in >> pid) ? pid : 0;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Whether the tty refuses further opens (TIOCEXCL): to root it does not, so
// root asks.
bool exclusive(const std::string& port) {
  const int fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == EBUSY;
  int taken = 0;
  const bool asked = ioctl(fd, TIOCGEXCL, &taken) == 0;
  close(fd);
  return asked && taken;
}

enum class Holds { NOTHING, OPEN, FLOCK, EXCL, ENDED, ENDED_NOT_REAPED };

// Another program.  It opens the port (and takes flock or TIOCEXCL) if
// asked, then waits to be ended; or it ends at once, and is reaped or not.
class OtherProgram {
public:
  OtherProgram(const std::string& port, Holds how) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      if (how == Holds::OPEN || how == Holds::FLOCK || how == Holds::EXCL) {
        const int fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 || (how == Holds::FLOCK && flock(fd, LOCK_EX | LOCK_NB) != 0) ||
            (how == Holds::EXCL && ioctl(fd, TIOCEXCL) != 0))
          _exit(1);
      }
      if (how == Holds::ENDED || how == Holds::ENDED_NOT_REAPED) _exit(0);
      (void)!write(ready[1], "r", 1);
      for (;;) pause();
    }
    close(ready[1]);
    char c;
    if (how == Holds::ENDED) {
      waitpid(pid, nullptr, 0);
      reaped = true;
    } else if (how == Holds::ENDED_NOT_REAPED) {
      siginfo_t info{};
      waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } else {
      started = read(ready[0], &c, 1) == 1;
    }
    close(ready[0]);
  }
  ~OtherProgram() {
    if (pid > 0 && !reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid = -1;
  bool started = true;
  bool reaped = false;
};

// A lock file the test writes, removed at the end whatever became of it.
struct TestLockFile {
  std::string path;
  TestLockFile(const std::string& file, const std::string& text) : path(file) {
    if (!path.empty()) std::ofstream(path) << text;
  }
  ~TestLockFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

TEST(HeldPorts, PortAnotherProgramHoldsIsNeitherListedNorOpened) {
  // Without a lock folder to write to (a bare container may have none), the
  // rows of lock files cannot run, but the others still do.
  const bool can_lock = access(lock_folder.c_str(), W_OK) == 0;
  if (!can_lock) std::printf("%s is not writable: no lock-file rows\n", lock_folder.c_str());
  enum class Lock { NONE, OF_PROGRAM, EMPTY };
  struct Row {
    const char* what;
    Holds holds;
    Lock lock;
    bool free;
  };
  const Row rows[] = {
    {"nobody", Holds::NOTHING, Lock::NONE, true},
    {"plain open", Holds::OPEN, Lock::NONE, false},
    {"flock", Holds::FLOCK, Lock::NONE, false},
    {"TIOCEXCL", Holds::EXCL, Lock::NONE, false},
    {"lock file of a running program", Holds::NOTHING, Lock::OF_PROGRAM, false},
    {"lock file of an ended program", Holds::ENDED, Lock::OF_PROGRAM, true},
    {"lock file of an ended program not yet reaped", Holds::ENDED_NOT_REAPED, Lock::OF_PROGRAM,
     true},
    {"empty lock file", Holds::NOTHING, Lock::EMPTY, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (!can_lock && r.lock != Lock::NONE) continue;
    PtyPair pty;
    ASSERT_FALSE(pty.slave.empty());
    OtherProgram other(pty.slave, r.holds);
    ASSERT_TRUE(other.started);
    const std::string lock = lock_file_of(pty.slave);
    char text[16] = "";
    if (r.lock == Lock::OF_PROGRAM) snprintf(text, sizeof(text), "%10ld\n", long{other.pid});
    TestLockFile theirs(r.lock == Lock::NONE ? "" : lock, text);

    const std::vector<std::string> listed = find_serial_ports({pty.slave});
    EXPECT_EQ(std::count(listed.begin(), listed.end(), pty.slave), r.free ? 1 : 0);

    progstatus.serial_port = pty.slave;
    EXPECT_EQ(Init_Serial(), r.free ? 0 : 1);
    EXPECT_EQ(serial.IsOpen(), r.free);
    if (!can_lock) {
      // Nothing to look at.
    } else if (r.free) {
      // A stale lock file is replaced by this program's own.
      EXPECT_EQ(lock_owner(lock), static_cast<long>(getpid()));
    } else if (r.lock == Lock::OF_PROGRAM) {
      EXPECT_EQ(lock_owner(lock), static_cast<long>(other.pid)) << "another program's lock file";
    } else {
      EXPECT_FALSE(exists(lock));
    }

    serial.ClosePort();
    if (can_lock) {
      EXPECT_EQ(exists(lock), !r.free && r.lock != Lock::NONE);
    }
    // Looking at the port takes nothing from the program that holds it.
    if (r.holds == Holds::EXCL) {
      EXPECT_TRUE(exclusive(pty.slave));
    }
  }
}

}  // namespace
