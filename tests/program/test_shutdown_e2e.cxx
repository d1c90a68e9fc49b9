// Ending the program and keying the transmitter, end to end: whatever ends
// the program (File/Exit, the close box, a signal or two close together, the
// X display lost whatever standard error is, a signal while a menu or list
// is open) the transmitter is switched off first and nothing follows
// "uFL0;"; a late second signal during slow saves still leaves the port as
// it was found; a CW message being keyed never holds back switching off; a
// shut-down taken inside a reply's decoding still ends the program; and an
// operator's action that sets a VFO ends a frequency being typed into its
// display.
//
// The tests that end the program print, for the record, when the switch-off
// and "uFL0;" reached the radio and when the program had ended, counted
// from the moment the ending began.
#include "program_harness.h"

#include "companion_standin.h"
#include "standard_error.h"
#include "x_windows.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <spawn.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>

namespace {

const char MAIN[] = "Tavik Remote Control Program - V 0.10.00";

// What a window manager sends when the operator clicks a window's close box.
void close_box(const std::string &win) {
  Display *dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = std::stoul(win);
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev);
  XFlush(dpy);
  XCloseDisplay(dpy);
}

// How many windows directly under `parent` (the root window when 0) are
// mapped and viewable; -1 when the display does not answer.
int viewable_windows(unsigned long parent = 0) {
  std::vector<XWindowAttributes> shown;
  return viewable_children(shown, parent) ? static_cast<int>(shown.size()) : -1;
}

// An X server of the test's own, which it may end: Xvfb chooses a free
// display number itself and writes it to the pipe.  Ended with SIGTERM, as
// a display manager ends the server at logout, it also removes its socket
// and lock file; to its clients it is gone as abruptly as after a crash.
class PrivateXServer {
public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    const char *argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&pid, "Xvfb", &fa, nullptr, const_cast<char **>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (pid > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name = ":" + number;
  }
  ~PrivateXServer() { kill_it(SIGTERM); }
  const std::string &display() const { return name; }
  void kill_it(int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

private:
  pid_t pid = -1;
  std::string name;
};

// When `what` first reached the radio at or after `t0`, in seconds after it;
// -1 when it did not.
double reached_after(const SimRadio &radio, const std::string &what, double t0) {
  for (const auto &e : radio.log("cmd"))
    if (e.time >= t0 && e.text == what) return e.time - t0;
  return -1;
}

void report(const std::string &what, const SimRadio &radio, const char *off, double t0,
            double ended) {
  std::printf("[ timing ] %s: %s after %.3f s, uFL0; after %.3f s, ended within %.3f s\n",
              what.c_str(), off, reached_after(radio, off, t0), reached_after(radio, "uFL0;", t0),
              ended - t0);
}

// The companion program's calls since the first `from`, less the frequency
// and mode updates and the look at the companion, which the link may send
// at any time.
std::vector<std::string> calls_since(CompanionStandin &sonvek, size_t from) {
  std::vector<std::string> out;
  auto calls = sonvek.calls();
  for (size_t i = from; i < calls.size(); i++)
    if (calls[i].method.rfind("rig.set_", 0) != 0 && calls[i].method != "rig.get_name")
      out.push_back(calls[i].method);
  return out;
}

// The keys of the preferences file, in order.
std::vector<std::string> prefs_keys(const std::string &file) {
  std::ifstream prefs(file);
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(prefs, line)) {
    if (line.empty() || line[0] == ';' || line[0] == '[') continue;
    keys.push_back(line.substr(0, line.find(':')));
  }
  return keys;
}

class Shutdown : public ProgramRun {
protected:
  static void file_exit(const std::string &win) {
    click(win, 15, 11);  // File
    click(win, 25, 33);  // its one item, Exit
  }
  // Starts the program on `radio` and waits until the replies to the
  // start-up's commands have been decoded; on the test's display, or on
  // `display` when given; with the test's standard error, or
  // `standard_error`; with the variables `more`.
  std::string start(std::unique_ptr<TavikProcess> &tavik, SimRadio &radio,
                    const std::string &display = "", int standard_error = -1,
                    std::vector<std::string> more = {}) {
    prefer_port(radio.path());
    if (!display.empty()) more.push_back("DISPLAY=" + display);
    tavik.reset(new TavikProcess(home, more, standard_error));
    std::string win = window(MAIN, 20, display);
    EXPECT_FALSE(win.empty());
    EXPECT_TRUE(eventually(
        [&] {
          std::string all = commands_since(radio, 0);
          return all.find("uDOF;") != std::string::npos &&
                 all.find("uLA;uLB;", all.find("uDOF;")) != std::string::npos;
        },
        8));
    // The start-up's replies, each decoded with a wait, are still being
    // read; the last of them ("uCV0;") would select VFO A again.
    pause_for(1.5);
    return win;
  }
};

// Two stop signals 20 ms apart, as a closing terminal sends two hang-ups
// (the shell's and the kernel's), or a service manager's SIGTERM followed by
// an impatient Ctrl+C: the second is part of the same request.
std::function<void(TavikProcess &, const std::string &)> burst(int first, int second) {
  return [=](TavikProcess &t, const std::string &) {
    kill(t.pid, first);
    pause_for(0.02);
    kill(t.pid, second);
  };
}

// Each way of ending the program, with a transmit switch on: the switch goes
// off, then the radio leaves CAT mode, and nothing follows; the state and the
// memories are saved, the port gets its settings back and the exit status is
// 0.  The times of File/Exit and the close box include xdotool's own.
TEST_F(Shutdown, EveryWayOfEndingSwitchesTheTransmitterOffFirst) {
  struct Case {
    const char *what;
    int switch_x;  // PTT or Tune
    const char *on, *off;
    bool ptt;
    std::function<void(TavikProcess &, const std::string &)> end;
  } cases[] = {
    {"PTT, File/Exit", 30, "uXS;", "uXE;", true,
     [](TavikProcess &, const std::string &win) { file_exit(win); }},
    {"PTT, close box", 30, "uXS;", "uXE;", true,
     [](TavikProcess &, const std::string &win) { close_box(win); }},
    {"Tune, File/Exit", 85, "uTS;", "uTE;", false,
     [](TavikProcess &, const std::string &win) { file_exit(win); }},
    {"PTT, SIGTERM", 30, "uXS;", "uXE;", true,
     [](TavikProcess &t, const std::string &) { kill(t.pid, SIGTERM); }},
    {"PTT, SIGINT", 30, "uXS;", "uXE;", true,
     [](TavikProcess &t, const std::string &) { kill(t.pid, SIGINT); }},
    {"PTT, SIGHUP", 30, "uXS;", "uXE;", true,
     [](TavikProcess &t, const std::string &) { kill(t.pid, SIGHUP); }},
    {"PTT, SIGHUP then SIGHUP", 30, "uXS;", "uXE;", true, burst(SIGHUP, SIGHUP)},
    {"PTT, SIGTERM then SIGINT", 30, "uXS;", "uXE;", true, burst(SIGTERM, SIGINT)},
    {"PTT, SIGINT then SIGINT", 30, "uXS;", "uXE;", true, burst(SIGINT, SIGINT)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    shell("rm -f " + data + "tavik.prefs " + data + "memory.txt");
    CompanionStandin sonvek(false, 7362);
    SimRadio radio;
    const std::string settings = radio.control("termios");
    std::unique_ptr<TavikProcess> tavik;
    std::string win = start(tavik, radio);
    ASSERT_FALSE(win.empty());
    // Online with the companion program, so that it is told of PTT.
    ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.set_modes"); }, 10));
    pause_for(0.5);

    size_t mark = radio.commands().size();
    size_t before = sonvek.calls().size();
    click(win, c.switch_x, 197);
    ASSERT_TRUE(eventually([&] { return commands_without_poll(radio, mark) == c.on; }, 3));
    if (c.ptt) {
      ASSERT_TRUE(eventually([&] { return sonvek.heard("main.tx", before); }, 3));
    }
    size_t before_end = sonvek.calls().size();

    const double t0 = now_monotonic();
    c.end(*tavik, win);
    EXPECT_EQ(tavik->wait_exit(10), 0);
    report(c.what, radio, c.off, t0, now_monotonic());
    pause_for(0.3);
    EXPECT_EQ(commands_without_poll(radio, mark), std::string(c.on) + c.off + "uFL0;");
    auto all = radio.commands();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "uFL0;");
    // Only what the PTT switch-off tells it.
    EXPECT_EQ(calls_since(sonvek, before_end),
              c.ptt ? std::vector<std::string>{"main.rx"} : std::vector<std::string>{});

    EXPECT_EQ(prefs_keys(data + "tavik.prefs").size(), 50u);
    EXPECT_TRUE(std::ifstream(data + "memory.txt").good());
    EXPECT_EQ(radio.control("termios"), settings);
  }
}

// The test build's sanitizers' options, with `more`, for the program's
// environment.  Ignored by a build without them.
std::string sanitizer_options(const std::string &more) {
  const char *asan = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + more;
}

// The X display goes away with PTT on, as when the desktop session ends or
// the display server crashes: the radio is switched off and leaves CAT mode,
// the settings (with the window's own size) and the memories are saved, the
// port gets its settings back and Sonvek hears main.rx, all before the
// program says anything, so that a standard error that cannot take a line
// holds none of it up.  The status stays 1, as for any program that lost
// its display.
TEST_F(Shutdown, LosingTheDisplaySwitchesTheTransmitterOffAndSaves) {
  struct Case {
    const char *what;
    StandardError::Kind kind;
  } cases[] = {
    {"standard error a file", StandardError::TO_FILE},
    {"standard error a pipe whose reader has gone", StandardError::READER_GONE},
    {"standard error a full pipe nobody reads", StandardError::FULL_PIPE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    shell("rm -f " + data + "tavik.prefs " + data + "memory.txt");
    StandardError errors(c.kind, std::string(home) + "/errors");
    ASSERT_GE(errors.give, 0);
    PrivateXServer x;
    ASSERT_FALSE(x.display().empty());
    CompanionStandin sonvek(false, 7362);
    SimRadio radio;
    const std::string settings = radio.control("termios");
    std::unique_ptr<TavikProcess> tavik;
    // The test build's sanitizers report at exit (the leak check's summary
    // at least), in writes of their own that would wait on a full pipe: a
    // file takes them, as a build without them has none.
    std::string win = start(tavik, radio, x.display(), errors.give,
                            {sanitizer_options("log_path=" + std::string(home) + "/sanitizer")});
    ASSERT_FALSE(win.empty());
    ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.set_modes"); }, 10));
    pause_for(0.5);

    const size_t mark = radio.commands().size();
    click(win, 30, 197, 1, x.display());  // PTT
    ASSERT_TRUE(eventually([&] { return commands_without_poll(radio, mark) == "uXS;"; }, 3));
    ASSERT_TRUE(eventually([&] { return sonvek.heard("main.tx"); }, 3));
    const size_t before_end = sonvek.calls().size();

    const double t0 = now_monotonic();
    x.kill_it(SIGTERM);
    EXPECT_EQ(tavik->wait_exit(5), 1);
    report(std::string("PTT, X server killed, ") + c.what, radio, "uXE;", t0, now_monotonic());
    pause_for(0.3);
    EXPECT_EQ(commands_without_poll(radio, mark), "uXS;uXE;uFL0;");
    EXPECT_EQ(calls_since(sonvek, before_end), std::vector<std::string>{"main.rx"});
    EXPECT_EQ(prefs_keys(data + "tavik.prefs").size(), 50u);
    Fl_Preferences saved(data.c_str(), "tavik.project", "tavik");
    int w = 0, h = 0;
    saved.get("main_w", w, 0);
    saved.get("main_h", h, 0);
    EXPECT_EQ(w, 510);
    EXPECT_EQ(h, 210);
    EXPECT_TRUE(std::ifstream(data + "memory.txt").good());
    EXPECT_EQ(radio.control("termios"), settings);
    // Said all the same where it can be.
    if (c.kind == StandardError::TO_FILE) {
      EXPECT_NE(errors.written().find("X I/O error"), std::string::npos);
    }
  }
}

// The X display goes away during start-up, while the connecting text is
// shown and before the memories are loaded: the radio leaves the CAT mode it
// was asked into, and the memory file is left as it was, not replaced by the
// empty list the program holds so far.
TEST_F(Shutdown, LosingTheDisplayDuringStartUpKeepsTheMemories) {
  PrivateXServer x;
  ASSERT_FALSE(x.display().empty());
  const std::string memories = "3573000\tUSB\tkept\n";
  std::ofstream(data + "memory.txt") << memories;
  SimRadio radio;
  prefer_port(radio.path());
  TavikProcess tavik(home, {"DISPLAY=" + x.display()});
  ASSERT_FALSE(window("Information", 20, x.display()).empty());

  x.kill_it(SIGTERM);
  EXPECT_EQ(tavik.wait_exit(10), 1);
  pause_for(0.3);
  auto all = radio.commands();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), "uFL0;");
  std::ifstream kept(data + "memory.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), memories);
}

// A stop signal while the Misc menu is pulled down (FLTK runs a loop of its
// own for it), or while the mode selector's list is open and holds the grab:
// the program still ends at once with status 0, after switching PTT off and
// leaving CAT mode, and leaves nothing on the screen.
TEST_F(Shutdown, ASignalWithAMenuOrAListOpenEndsTheProgram) {
  struct Case {
    const char *what;
    int x, y;        // where the click opens it
    bool top_level;  // a window of its own, else one inside the main window
  } cases[] = {
    {"Misc menu", 55, 11, true},
    {"mode list", 388, 37, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int nothing = viewable_windows();
    SimRadio radio;
    std::unique_ptr<TavikProcess> tavik;
    std::string win = start(tavik, radio);
    ASSERT_FALSE(win.empty());

    const size_t mark = radio.commands().size();
    click(win, 30, 197);  // PTT
    ASSERT_TRUE(eventually([&] { return commands_without_poll(radio, mark) == "uXS;"; }, 3));
    const unsigned long under = c.top_level ? 0 : std::stoul(win);
    const int closed = viewable_windows(under);
    click(win, c.x, c.y);
    ASSERT_TRUE(eventually([&] { return viewable_windows(under) > closed; }, 3));

    const double t0 = now_monotonic();
    kill(tavik->pid, SIGTERM);
    EXPECT_EQ(tavik->wait_exit(2), 0);
    report(std::string("PTT, SIGTERM with the ") + c.what + " open", radio, "uXE;", t0,
           now_monotonic());
    EXPECT_EQ(viewable_windows(), nothing);
    pause_for(0.3);
    EXPECT_EQ(commands_without_poll(radio, mark), "uXS;uXE;uFL0;");
  }
}

// A stop signal that comes while a call to a companion program that answers
// too late is still waiting: the failed call and the signal are taken up by
// the same pass of the event loop, and the program must still end.
TEST_F(Shutdown, ASignalDuringAFailingCompanionCallEndsTheProgram) {
  CompanionStandin sonvek(false, 7362);
  sonvek.command("delay 1.5");  // past the link's one-second limit
  SimRadio radio;
  std::unique_ptr<TavikProcess> tavik;
  std::string win = start(tavik, radio);
  ASSERT_FALSE(win.empty());

  const size_t from = sonvek.calls().size();
  ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.take_control", from); }, 10));
  kill(tavik->pid, SIGTERM);
  EXPECT_EQ(tavik->wait_exit(5), 0);
  pause_for(0.3);
  auto all = radio.commands();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), "uFL0;");
}

// The lock file the program keeps for `port` while it holds it: LCK.. and
// the device's name under /dev, each "/" made "_".
std::string lock_file_of(const std::string &port) {
  char real[PATH_MAX];
  std::string name = realpath(port.c_str(), real) ? real : port;
  name.erase(0, std::strlen("/dev/"));
  std::replace(name.begin(), name.end(), '/', '_');
  return "/run/lock/LCK.." + name;
}

// Saves made slow, as on a busy or failing disk: strace traces the process
// and holds every fsync up `seconds` before it runs.
class SlowSyncs {
public:
  SlowSyncs(pid_t traced, double seconds) : traced(traced) {
    const std::string delay = "inject=fsync:delay_enter=" + std::to_string(long(seconds * 1e6));
    const std::string of = std::to_string(traced);
    const char *argv[] = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                          "-e", delay.c_str(), "-p", of.c_str(), nullptr};
    if (posix_spawnp(&pid, "strace", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
      pid = -1;
  }
  ~SlowSyncs() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  // Whether the process is traced by now.
  bool attached() const {
    std::ifstream status("/proc/" + std::to_string(traced) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
    return false;
  }

private:
  pid_t traced;
  pid_t pid = -1;
};

// A stop signal, and another 3.5 s later, as an operator or a service
// manager sends one when the first seems to do nothing, while the saves are
// slow: the second comes while they run.  It waits for them, then ends the
// program as the first would have: besides the transmitter off and the
// saves, the lock file is removed and the port gets its settings back.
TEST_F(Shutdown, ALateSignalDuringSlowSavesStillGivesThePortBack) {
  SimRadio radio;
  const std::string settings = radio.control("termios");
  const std::string lock = lock_file_of(radio.path());
  std::unique_ptr<TavikProcess> tavik;
  // LeakSanitizer cannot run in a process that strace traces, and ends it
  // with an error of its own.
  std::string win = start(tavik, radio, "", -1, {sanitizer_options("detect_leaks=0")});
  ASSERT_FALSE(win.empty());
  if (access("/run/lock", W_OK) == 0) {
    EXPECT_EQ(access(lock.c_str(), F_OK), 0) << lock;
  }

  const size_t mark = radio.commands().size();
  click(win, 30, 197);  // PTT
  ASSERT_TRUE(eventually([&] { return commands_without_poll(radio, mark) == "uXS;"; }, 3));
  SlowSyncs slow(tavik->pid, 1.5);
  ASSERT_TRUE(eventually([&] { return slow.attached(); }, 5));

  const double t0 = now_monotonic();
  kill(tavik->pid, SIGTERM);
  pause_for(3.5);
  // The memories, saved last, are not there yet.
  EXPECT_FALSE(std::ifstream(data + "memory.txt").good());
  kill(tavik->pid, SIGTERM);
  EXPECT_EQ(tavik->wait_exit(15), 0);
  report("PTT, SIGTERM, SIGTERM 3.5 s later, slow saves", radio, "uXE;", t0, now_monotonic());
  pause_for(0.3);
  EXPECT_EQ(commands_without_poll(radio, mark), "uXS;uXE;uFL0;");
  EXPECT_EQ(prefs_keys(data + "tavik.prefs").size(), 50u);
  EXPECT_TRUE(std::ifstream(data + "memory.txt").good());
  EXPECT_NE(access(lock.c_str(), F_OK), 0) << lock;
  EXPECT_EQ(radio.control("termios"), settings);
}

// PTT on, then a CW message the radio does not report keyed yet: PTT off
// still reaches the radio, and PTT on is refused without a change on screen.
TEST_F(Shutdown, WhileACwMessageIsPendingPttOffGoesOutAndPttOnIsRefused) {
  SimRadio radio({"--sm-delay", "60"});
  radio.control("set mode 2");  // " CW"
  std::unique_ptr<TavikProcess> tavik;
  std::string win = start(tavik, radio);
  ASSERT_FALSE(win.empty());

  size_t mark = radio.commands().size();
  click(win, 30, 197);  // PTT on
  click(win, 205, 37);  // "Message"
  std::string cw = window("Tavik CW Message Manager");
  ASSERT_FALSE(cw.empty());
  click(cw, 300, 160);  // the text line
  shell("xdotool type --delay 20 cq && xdotool key Return");
  ASSERT_TRUE(eventually([&] { return commands_without_poll(radio, mark) == "uXS;uSMCQ;"; }, 3))
      << commands_since(radio, mark);

  mark = radio.commands().size();
  click(win, 30, 197);  // PTT off
  EXPECT_TRUE(eventually([&] { return commands_since(radio, mark) == "uXE;"; }, 2))
      << commands_since(radio, mark);
  // The transmit banner's place, and the PTT button's top edge, which shows
  // whether it is drawn down; the click itself may leave a focus box inside.
  auto ptt_shown = [&] { return region(win, 5, 150, 215, 15) + region(win, 5, 190, 50, 2); };
  const std::string off = ptt_shown();
  click(win, 30, 197);  // PTT on: refused
  pause_for(0.5);
  EXPECT_EQ(commands_since(radio, mark), "uXE;");
  EXPECT_EQ(ptt_shown(), off);
}

// File/Exit taken inside the decoding of a burst of replies, the last of
// which selects VFO A: the program ends, says nothing after "uFL0;" and shows
// no window again on the way.
TEST_F(Shutdown, ExitInsideAReplysDecodingEndsTheProgram) {
  SimRadio radio;
  std::unique_ptr<TavikProcess> tavik;
  std::string win = start(tavik, radio);
  ASSERT_FALSE(win.empty());

  std::string burst;
  for (int i = 0; i < 15; i++) burst += "uKS0020;";  // each decoded with a 0.1 s wait
  burst += "uFL1;uCV0;";
  ASSERT_EQ(radio.control("send " + burst), "ok");
  pause_for(0.4);
  close_box(win);

  bool gone = false, back = false;
  double end = now_monotonic() + 5;
  while (now_monotonic() < end && !tavik->exited) {
    if (visible(MAIN)) back = back || gone;
    else gone = true;
    if (tavik->wait_exit(0.05) >= 0) break;
  }
  EXPECT_TRUE(tavik->exited);
  EXPECT_FALSE(back);
  pause_for(0.5);
  auto all = radio.commands();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), "uFL0;");
}

// With VFO B current and "21" typed into its display, each operator action
// that sets a VFO ends the typing: display B shows the VFO's value again, and
// Enter in it afterwards sends nothing.
TEST_F(Shutdown, ActionsThatSetAVfoEndTypedEntry) {
  SimRadio radio;
  radio.control("set vfob 7040000");  // both VFOs alike, so every case ends on 7040.00
  std::unique_ptr<TavikProcess> tavik;
  std::string win = start(tavik, radio);
  ASSERT_FALSE(win.empty());
  click(win, 247, 79);  // VFO B
  pause_for(1.2);       // a poll shows both VFOs
  const std::string shown_b = region(win, 262, 55, 243, 45);

  // The keyboard reaches display B from the clock field, back past VFO B's
  // button.
  auto into_b = [&](const std::string &keys_after) {
    click(win, 60, 36);
    keys(win, "shift+Tab shift+Tab " + keys_after);
  };
  struct Case {
    const char *what;
    std::function<void()> act;
    const char *sent;
  } cases[] = {
    {"A=B", [&] { click(win, 140, 177); }, "uLA    7040000;uLB    7040000;"},
    {"VFO A, then VFO B", [&] {
       click(win, 247, 139);
       click(win, 247, 79);
     }, "uSA;uSB;"},
    // Last: split stays on.
    {"split on", [&] { click(win, 140, 197); }, "uSS;uLB00007040000;"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    size_t mark = radio.commands().size();
    into_b("2 1");
    EXPECT_NE(region(win, 262, 55, 243, 45), shown_b);  // typing shows
    c.act();
    pause_for(0.5);
    EXPECT_EQ(region(win, 262, 55, 243, 45), shown_b);
    into_b("Return");
    pause_for(0.5);
    EXPECT_EQ(commands_without_poll(radio, mark), c.sent);
  }
}

}  // namespace
