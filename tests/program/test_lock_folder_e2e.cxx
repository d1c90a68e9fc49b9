// What any local user can leave in the lock folder under the name of a
// port's lock file: the real program still lists the port, opens it, and
// ends on SIGTERM, and the thing stays where it was.  The test process has
// a lock folder and a /dev of its own (a mount namespace that the program
// started from here shares), so the lock name is the one of a port in the
// list, and no other test's lock files are in the way.
#include "program_harness.h"

#include "fixtures/private_dev.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

const char MAIN[] = "Tavik Remote Control Program - V 0.10.00";
const std::string PORT_NAME = "ttyUSB0";
const std::string PORT = "/dev/" + PORT_NAME;
const std::string LOCKS = "/run/lock";
const std::string LOCK = LOCKS + "/LCK..ttyUSB0";

// What stands at a path, by kind.
enum class Kind { NONE, FILE, FIFO, FOLDER, LINK, SOCKET, OTHER };
Kind kind_at(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return Kind::NONE;
  if (S_ISREG(st.st_mode)) return Kind::FILE;
  if (S_ISFIFO(st.st_mode)) return Kind::FIFO;
  if (S_ISDIR(st.st_mode)) return Kind::FOLDER;
  if (S_ISLNK(st.st_mode)) return Kind::LINK;
  if (S_ISSOCK(st.st_mode)) return Kind::SOCKET;
  return Kind::OTHER;
}

// The names in the lock folder, sorted.
std::string lock_folder() {
  return shell("ls -A " + LOCKS + " | tr '\\n' ' '");
}

// The process a lock file names; 0 when it names none.
long lock_owner(const std::string &path) {
  std::ifstream in(path);
  long pid = 0;
  return (in >> pid) ? pid : 0;
}

// Whether the radio got the handshake and, after the last command of the
// start-up's synchronisation, a poll of VFO A.
bool polled(const SimRadio &radio) {
  const auto got = radio.commands();
  const auto handshake = std::find(got.begin(), got.end(), "uFL1;");
  const auto synced = std::find(handshake, got.end(), "uDOF;");
  return synced != got.end() && std::find(synced, got.end(), "uLA;") != got.end();
}

void make_socket(const std::string &path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  close(fd);  // the socket file stays
}

class LockFolder : public ProgramRun {
protected:
  void SetUp() override {
    PrivateDev &dev = PrivateDev::get();
    if (!dev.ready)
      GTEST_SKIP() << "no lock folder and /dev of this test's own (" << dev.why
                   << "): the shared ones would mix with other tests' ports";
    ProgramRun::SetUp();
  }
  void TearDown() override {
    PrivateDev::get().unbind(PORT_NAME);
    ProgramRun::TearDown();
  }
  // The radio's pseudo-terminal, as the port PORT itself, so that its lock
  // file is named after PORT.
  void plug(const SimRadio &radio) { ASSERT_TRUE(PrivateDev::get().bind(PORT_NAME, radio.path())); }
};

// Each row puts something under the lock file's name of the port that the
// list offers and the settings choose.  Only the empty file is a lock file,
// and a stale one: the program replaces it by its own while it holds the
// port and removes that at exit.  Everything else is no lock: it is left as
// it is, and no lock file is written under its name.  A FIFO put over the
// program's own lock file while it runs must not hold up its exit either.
//
// The program is ended by SIGTERM, and once from its File menu: either way
// it must end, with the port let go, whatever stands under the name.
TEST_F(LockFolder, WhateverStandsUnderTheLockNameThePortIsListedOpenedAndLetGo) {
  enum class Put { NOTHING, FIFO, FOLDER, LINK_TO_FIFO, SOCKET, EMPTY_FILE };
  struct Row {
    const char *what;
    Put put;
    bool fifo_while_running;  // over the program's own lock file
    bool by_menu;             // ended by File/Exit, else by SIGTERM
    Kind stays;               // what stands under the name from start to end
  };
  const Row rows[] = {
    {"a FIFO", Put::FIFO, false, false, Kind::FIFO},
    {"a FIFO, and File/Exit", Put::FIFO, false, true, Kind::FIFO},
    {"a folder", Put::FOLDER, false, false, Kind::FOLDER},
    {"a link to a FIFO", Put::LINK_TO_FIFO, false, false, Kind::LINK},
    {"a socket", Put::SOCKET, false, false, Kind::SOCKET},
    {"an empty file", Put::EMPTY_FILE, false, false, Kind::NONE},
    {"the program's own lock file, replaced by a FIFO", Put::NOTHING, true, false, Kind::FIFO},
  };
  const std::string elsewhere = LOCKS + "/elsewhere";
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    shell("rm -rf " + LOCKS + "/* " + LOCKS + "/.[!.]*");
    switch (r.put) {
      case Put::NOTHING: break;
      case Put::FIFO: ASSERT_EQ(mkfifo(LOCK.c_str(), 0666), 0); break;
      case Put::FOLDER: ASSERT_EQ(mkdir(LOCK.c_str(), 0755), 0); break;
      case Put::LINK_TO_FIFO:
        ASSERT_EQ(mkfifo(elsewhere.c_str(), 0666), 0);
        ASSERT_EQ(symlink(elsewhere.c_str(), LOCK.c_str()), 0);
        break;
      case Put::SOCKET: make_socket(LOCK); break;
      case Put::EMPTY_FILE: close(open(LOCK.c_str(), O_CREAT | O_WRONLY, 0644)); break;
    }
    const std::string before = lock_folder();
    SimRadio radio;
    plug(radio);
    prefer_port(PORT);

    TavikProcess tavik(home);
    ASSERT_GT(tavik.pid, 0);
    // Listed and opened: the handshake reaches the radio and is answered,
    // and the start-up's synchronisation ends in the once-a-second poll.
    EXPECT_TRUE(eventually([&] { return polled(radio); }, 15));
    const std::string win = window(MAIN, 10);
    EXPECT_FALSE(win.empty());
    if (r.put == Put::NOTHING || r.put == Put::EMPTY_FILE) {
      EXPECT_EQ(kind_at(LOCK), Kind::FILE);
      EXPECT_EQ(lock_owner(LOCK), static_cast<long>(tavik.pid));
    } else {
      EXPECT_EQ(lock_folder(), before) << "nothing written, nothing taken away";
    }
    if (r.fifo_while_running) {
      ASSERT_EQ(mkfifo(elsewhere.c_str(), 0666), 0);
      ASSERT_EQ(rename(elsewhere.c_str(), LOCK.c_str()), 0);
    }

    if (r.by_menu) {
      if (win.empty()) continue;  // the failure is told above; on to the next row
      click(win, 20, 11);  // "File"
      click(win, 30, 34);  // "Exit"
    } else {
      kill(tavik.pid, SIGTERM);
    }
    EXPECT_EQ(tavik.wait_exit(15), 0);
    EXPECT_TRUE(eventually(
        [&] {
          auto got = radio.commands();
          return !got.empty() && got.back() == "uFL0;";
        },
        5))
        << "the radio leaves CAT mode";
    EXPECT_EQ(kind_at(LOCK), r.stays);
    if (r.put == Put::LINK_TO_FIFO) {
      EXPECT_EQ(shell("readlink " + LOCK), elsewhere);
    }
    if (!r.fifo_while_running) {
      EXPECT_EQ(lock_folder(), r.put == Put::EMPTY_FILE ? "" : before);
    }
  }
}

}  // namespace
