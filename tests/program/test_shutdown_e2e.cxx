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
#include "fixtures/private_dev.h"
#include "private_x_server.h"
#include "standard_error.h"
#include "x_windows.h"

#include <X11/Xlib.h>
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
    // It ends: how soon is for the record only, and a loaded machine takes
    // its time with the sanitizers' work at exit.
    EXPECT_EQ(tavik->wait_exit(15), 1);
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
  EXPECT_EQ(tavik->wait_exit(15), 0);  // it ends, however loaded the machine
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

// strace on the running program's main thread, with `options` saying what
// it traces, does and where it writes.  Ended with the object, or with the
// program.
class Strace {
public:
  Strace(pid_t traced, std::vector<std::string> options) : traced(traced) {
    std::vector<std::string> args = {"strace", "-qq"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-p");
    args.push_back(std::to_string(traced));
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, "strace", nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
  }
  ~Strace() {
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
  // Saves made slow, as on a busy or failing disk: every fsync is held up
  // 1.5 s before it runs.
  Strace slow(tavik->pid, {"-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:delay_enter=1500000"});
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

// What strace saw on the port `port` (its path, as strace -y shows it),
// from its last write to the call that gives it its settings back or
// closes it: that write, the calls between, and that call.  Each call is
// its name with the request and, for TIOCOUTQ, the count read ("TIOCOUTQ
// [0]", "TCSBRK 1", "TCSETS", "close").
struct LastWords {
  std::string write, restore;
  std::vector<std::string> between;
  // The output was waited for: drained (tcdrain), read as gone, or the
  // settings given back only once it had drained.
  bool waited() const {
    for (const std::string &c : between)
      if (c == "TCSBRK 1" || c == "TIOCOUTQ [0]") return true;
    return restore == "TCSETSW" || restore == "TCSETSF";
  }
  std::string said() const {
    std::string s = "write " + write + " |";
    for (const std::string &c : between) s += " " + c + ",";
    return s + " then " + restore;
  }
};

LastWords last_words(const std::string &trace, const std::string &port) {
  std::vector<std::string> calls;
  std::ifstream in(trace);
  std::string line;
  const std::string on = "<" + port + ">";
  while (std::getline(in, line)) {
    const size_t fd = line.find(on);
    if (fd == std::string::npos) continue;
    const std::string name = line.substr(0, line.find('('));
    const size_t args = fd + on.size() + 2;  // past ", "
    if (name == "write") {
      calls.push_back("write " + line.substr(args, line.find(',', args) - args));
    } else if (name == "ioctl") {
      std::string request = line.substr(args, line.find(',', args) - args);
      const size_t either = request.rfind(" or ");
      if (either != std::string::npos) request.erase(0, either + 4);
      const size_t value = args + line.substr(args).find(',') + 2;
      if (request == "TIOCOUTQ" || request == "TCSBRK")
        request += " " + line.substr(value, line.find(')', value) - value);
      calls.push_back(request);
    } else {
      calls.push_back(name);
    }
  }
  LastWords w;
  size_t last = calls.size();
  for (size_t i = 0; i < calls.size(); i++)
    if (calls[i].rfind("write ", 0) == 0) last = i;
  if (last == calls.size()) return w;
  w.write = calls[last].substr(6);
  for (size_t i = last + 1; i < calls.size(); i++) {
    const std::string &c = calls[i];
    if (c == "TCSETS" || c == "TCSETSW" || c == "TCSETSF" || c == "close") {
      w.restore = c;
      break;
    }
    w.between.push_back(c);
  }
  return w;
}

// Every way a radio is let go, with PTT on: another radio picked, File/Exit,
// a stop signal, the X display lost.  Its last words, "uXE;" and "uFL0;",
// were written to the port; a real serial port still sends them when the
// program gives the port its old settings back, at once, and the radio
// would hear them at the old speed.  So the program waits for the output in
// between, as strace shows: a drain, a count of the output queue read as
// empty, or a restore that itself drains.  Each row on an X server of its
// own, which the last one ends; the radios behind a /dev of the test's own,
// where the ports list offers them.
TEST_F(Shutdown, ARadioLetGoHearsItsLastWordsBeforeItsPortChangesSpeed) {
  PrivateDev &dev = PrivateDev::get();
  if (!dev.ready) GTEST_SKIP() << "no private /dev for the radios (" << dev.why << ")";
  struct Case {
    const char *what;
    std::function<void(TavikProcess &, const std::string &win, PrivateXServer &)> let_go;
    int status;  // the exit status; -1: the program goes on
  } cases[] = {
    {"another radio picked",
     [](TavikProcess &, const std::string &, PrivateXServer &x) {
       const std::string ports = window("Configure Ports", 10, x.display());
       ASSERT_FALSE(ports.empty());
       click(ports, 329, 18, 1, x.display());  // the list's arrow
       click(ports, 150, 56, 1, x.display());  // /dev/ttyUSB1
     },
     -1},
    {"File/Exit",
     [](TavikProcess &, const std::string &win, PrivateXServer &x) {
       click(win, 15, 11, 1, x.display());
       click(win, 25, 33, 1, x.display());
     },
     0},
    {"SIGTERM", [](TavikProcess &t, const std::string &, PrivateXServer &) { kill(t.pid, SIGTERM); },
     0},
    {"X display lost", [](TavikProcess &, const std::string &, PrivateXServer &x) { x.kill_it(SIGTERM); },
     1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PrivateXServer x;
    ASSERT_FALSE(x.display().empty());
    SimRadio radio1, radio2;
    dev.link("ttyUSB0", radio1.path());
    dev.link("ttyUSB1", radio2.path());
    prefer_port("/dev/ttyUSB0");
    // LeakSanitizer cannot run in a process that strace traces.
    TavikProcess tavik(home, {"DISPLAY=" + x.display(), sanitizer_options("detect_leaks=0")});
    const std::string win = window(MAIN, 20, x.display());
    ASSERT_FALSE(win.empty());
    ASSERT_TRUE(eventually([&] { return commands_since(radio1, 0).find("uDOF;") != std::string::npos; }, 10));
    pause_for(1.5);  // the start-up's replies, each decoded with a wait
    shell(xdotool(x.display()) + "windowmove " + win + " 20 300");
    pause_for(0.3);
    const size_t mark = radio1.commands().size();
    click(win, 30, 197, 1, x.display());  // PTT
    ASSERT_TRUE(eventually([&] { return commands_without_poll(radio1, mark) == "uXS;"; }, 3));
    if (c.status < 0) {
      click(win, 65, 11, 1, x.display());  // Misc
      click(win, 80, 74, 1, x.display());  // Configure I/O
      const std::string ports = window("Configure Ports", 10, x.display());
      ASSERT_FALSE(ports.empty());
      shell(xdotool(x.display()) + "windowmove " + ports + " 600 300");
      pause_for(0.5);
    }

    const std::string trace = std::string(home) + "/strace";
    {
      Strace strace(tavik.pid, {"-y", "-e", "trace=write,ioctl,close", "-o", trace});
      ASSERT_TRUE(eventually([&] { return strace.attached(); }, 5));
      c.let_go(tavik, win, x);
      if (c.status < 0) {
        EXPECT_TRUE(eventually([&] { return commands_since(radio2, 0).find("uFL1;") != std::string::npos; }, 10));
      } else {
        EXPECT_EQ(tavik.wait_exit(10), c.status);
      }
    }
    EXPECT_EQ(commands_without_poll(radio1, mark), "uXS;uXE;uFL0;");
    const LastWords w = last_words(trace, radio1.path());
    std::printf("[ trace  ] %s: %s\n", c.what, w.said().c_str());
    EXPECT_EQ(w.write, "\"uFL0;\"");
    EXPECT_NE(w.restore, "");
    EXPECT_TRUE(w.waited()) << w.said();
  }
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
  double end = now_monotonic() + 15;  // it ends, however loaded the machine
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
