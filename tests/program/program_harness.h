// The real tavik program under the test's X display, with a throwaway data
// folder, its serial port on the simulated radio and, where a test asks, the
// Sonvek stand-in on its default address.  Real X input through xdotool.
// The display and the network with that address are the test's own (see
// private_session.h), so tests run side by side.
#pragma once

#include <gtest/gtest.h>

#include <FL/Fl_Preferences.H>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "private_session.h"
#include "shell_command.h"
#include "sim_radio_client.h"
#include "tavik_spawn.h"

extern char **environ;

inline void pause_for(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

inline double now_monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Polls `ok` every 0.1 s for up to `seconds`; its last answer.
inline bool eventually(const std::function<bool()> &ok, double seconds) {
  for (double end = now_monotonic() + seconds; now_monotonic() < end; pause_for(0.1))
    if (ok()) return true;
  return ok();
}

class TavikProcess {
public:
  // home: the folder USERPROFILE names; the data folder is inside it.
  // more: further variables, such as another DISPLAY.  standard_error: the
  // program's standard error, when not the test's own.
  explicit TavikProcess(const std::string &home, const std::vector<std::string> &more = {},
                        int standard_error = -1) {
    started = now_monotonic();
    pid = spawn_tavik(TAVIK_PROGRAM, home, more, standard_error);
  }
  ~TavikProcess() {
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Waits up to `seconds` for the program to end; its exit status, or -1.
  int wait_exit(double seconds) {
    for (double end = now_monotonic() + seconds; now_monotonic() < end; pause_for(0.05)) {
      int st;
      if (waitpid(pid, &st, WNOHANG) == pid) {
        exited = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
    }
    return -1;
  }
  pid_t pid = -1;
  bool exited = false;
  double started = 0;
};

class ProgramRun : public ::testing::Test {
protected:
  char home[64] = "/tmp/tavik-e2e-XXXXXX";
  std::string data;

  void SetUp() override {
    ASSERT_NE(mkdtemp(home), nullptr);
    data = std::string(home) + "/tavik.files/";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  }
  void TearDown() override { shell(std::string("rm -rf ") + home); }

  // A preferences file that names the radio's port, as a first run of the
  // program would leave it after the operator chose the port.
  void prefer_port(const std::string &port) {
    Fl_Preferences p(data.c_str(), "tavik.project", "tavik");
    p.set("version", "0.10.00");
    p.set("serial_port", port.c_str());
  }

  // xdotool on the test's display, or on `display` (":5") when given.
  static std::string xdotool(const std::string &display) {
    return display.empty() ? "xdotool " : "DISPLAY=" + display + " xdotool ";
  }
  // The X window whose title is exactly `name`, waiting up to `seconds`.
  static std::string window(const std::string &name, double seconds = 10,
                            const std::string &display = "") {
    for (double end = now_monotonic() + seconds; now_monotonic() < end; pause_for(0.1)) {
      std::string id = shell(xdotool(display) + "search --onlyvisible --name '^" + name +
                             "$' 2>/dev/null | head -1");
      if (!id.empty()) return id;
    }
    return "";
  }
  static bool visible(const std::string &name) {
    return !shell("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null").empty();
  }
  static void click(const std::string &win, int x, int y, int button = 1,
                    const std::string &display = "") {
    shell(xdotool(display) + "mousemove --window " + win + " " + std::to_string(x) + " " +
          std::to_string(y) + " click " + std::to_string(button));
    pause_for(0.3);
  }
  static void keys(const std::string &win, const std::string &keys) {
    shell("xdotool key --window " + win + " " + keys);
    pause_for(0.3);
  }

  // The commands the radio received since the index `from`, joined.
  static std::string commands_since(const SimRadio &radio, size_t from) {
    std::string s;
    auto all = radio.commands();
    for (size_t i = from; i < all.size(); i++) s += all[i];
    return s;
  }
  // The commands the radio received, less the once-a-second poll.
  static std::string commands_without_poll(const SimRadio &radio, size_t from) {
    std::string s;
    auto all = radio.commands();
    for (size_t i = from; i < all.size(); i++)
      if (!is_poll(all[i])) s += all[i];
    return s;
  }
};
