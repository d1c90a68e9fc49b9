// The companion program as the real program keeps it informed: the
// frequency the operator is on, each change once, a companion started again
// while nothing changes, and a slow companion that must not hold up the
// window or the radio.  The Sonvek stand-in listens on the default port 7362.
#include "program_harness.h"

#include "companion_standin.h"

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace {

const char MAIN[] = "Tavik Remote Control Program - V 0.10.00";

std::string freq_params(int hz) { return "(" + std::to_string(hz) + ".0,)"; }

// The frequencies of the stand-in's "rig.set_frequency" calls, in order.
std::vector<std::string> frequencies(CompanionStandin &sonvek) {
  std::vector<std::string> out;
  for (const StandinCall &c : sonvek.calls())
    if (c.method == "rig.set_frequency") out.push_back(c.params);
  return out;
}


// The methods of the stand-in's calls from index `from` on, in order.
std::vector<std::string> methods(CompanionStandin &sonvek, size_t from = 0) {
  std::vector<std::string> out;
  const std::vector<StandinCall> calls = sonvek.calls();
  for (size_t i = from; i < calls.size(); i++) out.push_back(calls[i].method);
  return out;
}

size_t count(const std::string &s, const std::string &what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
  return n;
}

TEST_F(ProgramRun, SonvekHoldsTheCurrentVfoAndHearsEachChangeOnce) {
  CompanionStandin sonvek(false, 7362);
  SimRadio radio;  // VFO A 7040000, VFO B 14060000, A current
  prefer_port(radio.path());
  TavikProcess tavik(home);
  std::string win = window(MAIN, 20);
  ASSERT_FALSE(win.empty());
  ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.set_modes"); }, 15));
  pause_for(2.5);

  // A is current: Sonvek holds A's frequency and never hears B's.
  std::vector<std::string> told = frequencies(sonvek);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), freq_params(7040000));
  EXPECT_EQ(std::count(told.begin(), told.end(), freq_params(14060000)), 0);

  // Polls with nothing changed tell it nothing more; it is only asked its
  // rig's name, about every 2 s.
  size_t calls = sonvek.calls().size();
  size_t mark = radio.commands().size();
  pause_for(6.0);
  EXPECT_GE(count(commands_since(radio, mark), "uLA;"), 5u);
  std::vector<std::string> asked = methods(sonvek, calls);
  EXPECT_LE(std::count(asked.begin(), asked.end(), "rig.get_name"), 4);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "rig.get_name"), long(asked.size()))
      << testing::PrintToString(asked);

  // A moves: Sonvek follows within two polls, once.
  mark = radio.commands().size();
  radio.control("set vfoa 7012345");
  size_t polls = 0;
  for (double end = now_monotonic() + 5; now_monotonic() < end; pause_for(0.1)) {
    told = frequencies(sonvek);
    polls = count(commands_since(radio, mark), "uLA;");
    if (told.back() == freq_params(7012345)) break;
  }
  EXPECT_EQ(told.back(), freq_params(7012345));
  EXPECT_LE(polls, 2u);
  pause_for(2.0);
  told = frequencies(sonvek);
  EXPECT_EQ(std::count(told.begin(), told.end(), freq_params(7012345)), 1);

  // B moves while A is current: not a word; B chosen: B's frequency.
  radio.control("set vfob 21074000");
  pause_for(2.5);
  EXPECT_EQ(frequencies(sonvek).back(), freq_params(7012345));
  click(win, 247, 79);  // VFO B
  pause_for(1.0);
  EXPECT_EQ(frequencies(sonvek).back(), freq_params(21074000));
}

// Sonvek closed and started again on the same port while the radio sits on
// one frequency: the new one is told the handshake and where the radio is,
// whether it was away long enough for a call to fail on the way or came back
// between two of the link's calls, so that nothing failed; and with PTT on,
// that the radio transmits.
TEST_F(ProgramRun, SonvekStartedAgainIsToldTheHandshakeAndTheCurrentFrequencyAndMode) {
  auto sonvek = std::make_unique<CompanionStandin>(false, 7362);
  SimRadio radio;  // VFO A 7040000 current, USB
  prefer_port(radio.path());
  TavikProcess tavik(home);
  const std::string win = window(MAIN, 20);
  ASSERT_FALSE(win.empty());
  ASSERT_TRUE(eventually([&] { return sonvek->heard("rig.set_mode"); }, 15));

  struct Case {
    const char *what;
    double away;  // seconds between the old one's end and the new one's start
    bool ptt;
  } cases[] = {{"away for 3 s", 3.0, false},
               {"back at once", 0.0, false},
               {"away for 3 s, PTT on", 3.0, true},
               {"back at once, PTT on", 0.0, true}};
  bool ptt = false;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.ptt && !ptt) {
      click(win, 30, 197);  // PTT on
      ptt = true;
      ASSERT_TRUE(eventually([&] { return sonvek->heard("main.tx"); }, 5));
    }
    // Started ahead, so that it takes over the port the moment it is told,
    // however long Python takes to start.
    auto next = std::make_unique<CompanionStandin>(false, 0);
    if (c.away == 0) {
      // Right after the link asked the old one, so that the next question
      // comes when the new one already answers.
      const size_t from = sonvek->calls().size();
      ASSERT_TRUE(eventually([&] { return sonvek->heard("rig.get_name", from); }, 10));
    }
    sonvek.reset();
    pause_for(c.away);
    next->listen(7362);
    sonvek = std::move(next);
    ASSERT_TRUE(eventually([&] { return sonvek->heard("rig.set_mode"); }, 10));

    std::vector<StandinCall> calls = sonvek->calls();
    std::vector<std::string> told;
    for (const StandinCall &call : calls)
      if (call.method != "rig.get_name") told.push_back(call.method + " " + call.params);
    std::vector<std::string> expected{
        "rig.take_control ()", "rig.set_name ('tavik',)",
        "rig.set_modes (['USB', 'LSB', 'CW', 'CWR', 'SWU', 'SWL'],)"};
    if (c.ptt) expected.push_back("main.tx ()");
    expected.push_back("rig.set_frequency (7040000.0,)");
    expected.push_back("rig.set_mode ('USB',)");
    EXPECT_EQ(told, expected);
    // Back at once, no call failed: it was the question that found it.
    if (c.away == 0) {
      EXPECT_EQ(calls.front().method, "rig.get_name");
    }
  }
}

// Companions that keep no name: one that answers the question for its rig's
// name with a fault, and one that refuses rig.set_name and so answers ''
// after every handshake.  Neither is shaken hands with on every look; the
// looking goes on, about every 2 s, and each still hears every change.
TEST_F(ProgramRun, ASonvekThatKeepsNoNameIsNotShakenHandsWithOnEveryLook) {
  struct Case {
    const char *what, *rule;
    long handshakes;  // at most, from the first on, in 30 s
  } cases[] = {{"the look answered with a fault", "fault rig.get_name 1 1000", 1},
               {"rig.set_name refused", "fault rig.set_name 1 1000", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CompanionStandin sonvek(false, 7362);
    sonvek.command(c.rule);
    SimRadio radio;
    prefer_port(radio.path());
    TavikProcess tavik(home);
    ASSERT_FALSE(window(MAIN, 20).empty());
    ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.take_control"); }, 20));

    const size_t from = sonvek.calls().size();
    pause_for(30.0);
    std::vector<std::string> asked = methods(sonvek);
    EXPECT_LE(std::count(asked.begin(), asked.end(), "rig.take_control"), c.handshakes)
        << testing::PrintToString(asked);
    asked = methods(sonvek, from);
    const long looks = std::count(asked.begin(), asked.end(), "rig.get_name");
    EXPECT_GE(looks, 10);
    EXPECT_LE(looks, 16);
    radio.control("set vfoa 7012345");
    ASSERT_TRUE(eventually([&] { return frequencies(sonvek).back() == freq_params(7012345); }, 5));
  }
}

// Sonvek answers its rig's name once with a fault, then is closed and started
// again while the radio sits on one frequency: a fault tells nothing about a
// restart, so the looking goes on and finds the new one.
TEST_F(ProgramRun, ASonvekStartedAgainAfterAFaultIsToldTheHandshakeAndTheCurrentFrequencyAndMode) {
  auto sonvek = std::make_unique<CompanionStandin>(false, 7362);
  sonvek->command("fault rig.get_name 1 1");
  SimRadio radio;  // VFO A 7040000 current, USB
  prefer_port(radio.path());
  TavikProcess tavik(home);
  ASSERT_FALSE(window(MAIN, 20).empty());
  ASSERT_TRUE(eventually([&] { return sonvek->heard("rig.get_name"); }, 20));
  sonvek.reset();
  pause_for(0.5);
  sonvek = std::make_unique<CompanionStandin>(false, 7362);
  ASSERT_TRUE(eventually([&] { return sonvek->heard("rig.set_mode"); }, 10));
  std::vector<std::string> told;
  for (const StandinCall &call : sonvek->calls())
    if (call.method != "rig.get_name") told.push_back(call.method + " " + call.params);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "rig.take_control ()", "rig.set_name ('tavik',)",
                      "rig.set_modes (['USB', 'LSB', 'CW', 'CWR', 'SWU', 'SWL'],)",
                      "rig.set_frequency (7040000.0,)", "rig.set_mode ('USB',)"}));
}

std::string open_ports_dialog(const std::string &win);
std::string last_ptt(CompanionStandin &sonvek);

// The program on a simulated radio, with Sonvek on its default port.
class ProgramWithSonvek : public ProgramRun {
protected:
  // Starts the program on `radio`: its main window, once Sonvek has been
  // told the frequency and mode.
  std::string start(std::unique_ptr<TavikProcess> &tavik, SimRadio &radio,
                    CompanionStandin &sonvek) {
    prefer_port(radio.path());
    tavik = std::make_unique<TavikProcess>(home);
    const std::string win = window(MAIN, 20);
    EXPECT_FALSE(win.empty());
    EXPECT_TRUE(eventually([&] { return sonvek.heard("rig.set_mode"); }, 20));
    pause_for(1.0);
    return win;
  }

  // As start, then the ports dialog opened beside the main window, and PTT
  // switched on, which Sonvek has heard: the ports dialog, "" if any of it
  // failed.
  std::string start_keyed_with_ports(std::unique_ptr<TavikProcess> &tavik, SimRadio &radio,
                                     CompanionStandin &sonvek, std::string &win) {
    win = start(tavik, radio, sonvek);
    const std::string ports = win.empty() ? "" : open_ports_dialog(win);
    if (ports.empty()) return "";
    click(win, 30, 197);  // PTT on
    return eventually([&] { return last_ptt(sonvek) == "main.tx"; }, 5) ? ports : "";
  }
};

// A real click, without the pause that click() makes after it: when it was
// made.
double click_at(const std::string &win, int x, int y) {
  const double t = now_monotonic();
  shell("xdotool mousemove --window " + win + " " + std::to_string(x) + " " + std::to_string(y) +
        " click 1");
  return t;
}

// Whether the latest frequency and mode Sonvek was told are these.
bool holds(CompanionStandin &sonvek, int hz, const std::string &mode) {
  std::string frequency, last_mode;
  for (const StandinCall &c : sonvek.calls()) {
    if (c.method == "rig.set_frequency") frequency = c.params;
    if (c.method == "rig.set_mode") last_mode = c.params;
  }
  return frequency == freq_params(hz) && last_mode == "('" + mode + "',)";
}

// Whatever Sonvek does, the window never waits for it: with Sonvek answering
// each call after 0.9 s, or stopped (it takes connections and never
// answers), with the radio idle and with VFO A changing every 2 s, every
// Band-Up click and the PTT click reach the radio at once, and the radio is
// polled on time.  Once Sonvek answers promptly again it is told where the
// radio is.
TEST_F(ProgramWithSonvek, NeitherASlowNorAStoppedSonvekHoldsUpAClickOrThePoll) {
  CompanionStandin sonvek(false, 7362);
  SimRadio radio;  // VFO A 7040000 current, USB
  std::unique_ptr<TavikProcess> tavik;
  const std::string win = start(tavik, radio, sonvek);
  ASSERT_FALSE(HasFailure());

  struct Case {
    const char *what;
    bool stopped;  // else answering after 0.9 s
    bool moving;   // VFO A changes every 2 s
  } cases[] = {{"slow, radio idle", false, false},
               {"slow, VFO A moving", false, true},
               {"stopped, radio idle", true, false},
               {"stopped, VFO A moving", true, true}};
  int vfoa = 7040000;
  bool ptt = false;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stopped)
      sonvek.suspend();
    else
      sonvek.command("delay 0.9");
    const double start = now_monotonic();
    std::vector<double> clicks;
    double next_move = start;
    for (int i = 0; i < 15; i++) {
      if (c.moving && now_monotonic() >= next_move) {
        radio.control("set vfoa " + std::to_string(vfoa += 1000));
        next_move += 2.0;
      }
      clicks.push_back(click_at(win, 207, 155));  // Band Up
      pause_for(0.5 + 0.05 * (i % 5));
    }
    ptt = !ptt;
    const double ptt_click = click_at(win, 30, 197);
    pause_for(1.5);
    const double end = now_monotonic();

    // Each click is handled in turn: the n-th "uBU;" answers the n-th click.
    std::vector<double> band_up;
    for (const auto &e : radio.log("cmd"))
      if (e.time >= start && e.text == "uBU;") band_up.push_back(e.time);
    ASSERT_EQ(band_up.size(), clicks.size());
    double worst = 0;
    for (size_t i = 0; i < clicks.size(); i++) worst = std::max(worst, band_up[i] - clicks[i]);
    EXPECT_LE(worst, 0.3);
    double keyed = -1;
    for (const auto &e : radio.log("cmd"))
      if (e.time >= ptt_click && e.text == (ptt ? "uXS;" : "uXE;")) {
        keyed = e.time - ptt_click;
        break;
      }
    EXPECT_GE(keyed, 0);
    EXPECT_LE(keyed, 0.3);
    double last = start, longest = 0;
    for (const auto &e : radio.log("cmd")) {
      if (e.time < start || e.time > end || e.text != "uLA;") continue;
      longest = std::max(longest, e.time - last);
      last = e.time;
    }
    EXPECT_LE(std::max(longest, end - last), 1.3);
    std::printf("[ timing ] %s: worst click to radio %.3f s, PTT %.3f s, longest poll gap %.3f s\n",
                c.what, worst, keyed, std::max(longest, end - last));

    if (c.stopped)
      sonvek.resume();
    else
      sonvek.command("delay 0");
    EXPECT_TRUE(eventually([&] { return holds(sonvek, vfoa, "USB"); }, 10));
  }
}

// Holds one thread of the program still while its other threads go on, as a
// thread busy with a long piece of work is held: what comes for it meanwhile
// is found ready all at once when it goes on.
class HeldThread {
public:
  explicit HeldThread(pid_t tid) : tid(tid) {
    int status = 0;
    seized = ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) == 0;
    held = seized && ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0 &&
           waitpid(tid, &status, __WALL) == tid && WIFSTOPPED(status);
  }
  ~HeldThread() {
    if (seized) ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
  }
  HeldThread(const HeldThread &) = delete;
  HeldThread &operator=(const HeldThread &) = delete;
  bool held = false;

private:
  pid_t tid;
  bool seized = false;
};

// Whether a held thread was waiting for its descriptors.
bool held_in_wait(pid_t pid, pid_t tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
  long nr = -1;
  in >> nr;
  for (long waiting : {long(SYS_pselect6), long(SYS_ppoll)})
    if (nr == waiting) return true;
#ifdef SYS_select
  if (nr == SYS_select) return true;
#endif
#ifdef SYS_poll
  if (nr == SYS_poll) return true;
#endif
  return false;
}

// The operator opens a menu just as Sonvek stops answering: the window's
// thread learns of the click and of the failed call in one wait, opens the
// menu for the click first, and the failure is taken up while the menu is
// open.  Once the menu is closed the window answers as ever.
TEST_F(ProgramWithSonvek, AMenuOpenedAsSonvekFailsLeavesTheWindowAnswering) {
  CompanionStandin sonvek(false, 7362);
  SimRadio radio;
  std::unique_ptr<TavikProcess> tavik;
  const std::string win = start(tavik, radio, sonvek);
  ASSERT_FALSE(HasFailure());

  // Longer than the link waits: a call heard from now on fails while the
  // window's thread is held.  One already under way is over first.
  sonvek.command("delay 1.5");
  pause_for(2.5);
  const size_t from = sonvek.calls().size();
  ASSERT_TRUE(eventually([&] { return sonvek.calls().size() > from; }, 8));
  std::unique_ptr<HeldThread> window_thread;
  for (int i = 0; i < 200 && !window_thread; i++) {
    window_thread = std::make_unique<HeldThread>(tavik->pid);
    if (!window_thread->held || !held_in_wait(tavik->pid, tavik->pid)) {
      window_thread.reset();
      pause_for(0.003);
    }
  }
  ASSERT_TRUE(window_thread) << "the window's thread was never found waiting";
  pause_for(1.5);         // the call fails meanwhile
  click_at(win, 15, 11);  // File
  pause_for(0.3);
  window_thread.reset();
  pause_for(0.5);
  shell("xdotool key Escape");
  pause_for(0.5);

  const size_t mark = radio.commands().size();
  click(win, 30, 197);  // PTT
  EXPECT_TRUE(eventually([&] { return commands_without_poll(radio, mark) == "uXS;"; }, 3))
      << commands_since(radio, mark);
}

// The PTT calls Sonvek received, in order.
std::vector<std::string> ptt_calls(CompanionStandin &sonvek) {
  std::vector<std::string> ptt;
  for (const StandinCall &c : sonvek.calls())
    if (c.method == "main.tx" || c.method == "main.rx") ptt.push_back(c.method);
  return ptt;
}

// The last PTT call Sonvek received, "" when none.
std::string last_ptt(CompanionStandin &sonvek) {
  const std::vector<std::string> ptt = ptt_calls(sonvek);
  return ptt.empty() ? "" : ptt.back();
}

// Exit with PTT on while Sonvek is stopped: the radio is switched off and
// leaves CAT mode as ever, the program ends within 2.5 s of the request,
// whether a call to Sonvek was under way or not, and Sonvek, once it goes
// on, ends on "main.rx".
TEST_F(ProgramWithSonvek, ExitWithPttOnAndSonvekStoppedEndsInTimeAndOnMainRx) {
  CompanionStandin sonvek(false, 7362);
  SimRadio radio;
  std::unique_ptr<TavikProcess> tavik;
  const std::string win = start(tavik, radio, sonvek);
  ASSERT_FALSE(HasFailure());
  const size_t mark = radio.commands().size();
  click(win, 30, 197);  // PTT on
  ASSERT_TRUE(eventually([&] { return sonvek.heard("main.tx"); }, 5));
  sonvek.suspend();

  click_at(win, 15, 11);  // File
  pause_for(0.3);
  const double t0 = click_at(win, 25, 33);  // Exit
  EXPECT_EQ(tavik->wait_exit(5), 0);
  const double ended = now_monotonic() - t0;
  EXPECT_LE(ended, 2.5);
  EXPECT_EQ(commands_without_poll(radio, mark), "uXS;uXE;uFL0;");
  double off = -1;
  for (const auto &e : radio.log("cmd"))
    if (e.text == "uFL0;") off = e.time - t0;
  std::printf("[ timing ] uFL0; %.3f s, ended %.3f s after the Exit click\n", off, ended);
  sonvek.resume();
  pause_for(0.5);
  EXPECT_EQ(last_ptt(sonvek), "main.rx") << testing::PrintToString(methods(sonvek));
}

// A companion that takes 0.9 s over every call, with a burst of changes to
// hear: the radio is still polled and PTT still reaches it promptly.
TEST_F(ProgramRun, ASlowSonvekWithABacklogHoldsUpNeitherThePollNorPtt) {
  CompanionStandin sonvek(false, 7362);
  sonvek.command("delay 0.9");
  SimRadio radio;
  prefer_port(radio.path());
  TavikProcess tavik(home);
  std::string win = window(MAIN, 20);
  ASSERT_FALSE(win.empty());
  ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.set_modes"); }, 20));
  pause_for(3.0);  // the handshake's answers and what start-up queued

  // Thirty changes of VFO A at once, as the radio's knob spun fast: each
  // reply queues one entry, two calls of 0.9 s each to drain.
  const int backlog = 30;
  std::string replies;
  std::vector<std::string> queued;
  for (int i = 1; i <= backlog; i++) {
    char reply[32];
    snprintf(reply, sizeof reply, "uLA%011d;", 7100000 + 100 * i);
    replies += reply;
    queued.push_back(freq_params(7100000 + 100 * i));
  }
  const size_t calls_before = sonvek.calls().size();
  ASSERT_EQ(radio.control("send " + replies), "ok");
  const double start = now_monotonic();
  pause_for(5.0);
  const double clicked = now_monotonic();
  click(win, 30, 197);  // PTT on
  pause_for(7.0);
  const double end = now_monotonic();

  // The poll, window ends included, never pauses for more than about 2.5 s.
  double last = start, longest = 0;
  for (const auto &e : radio.log("cmd")) {
    if (e.time < start || e.time > end || e.text != "uLA;") continue;
    longest = std::max(longest, e.time - last);
    last = e.time;
  }
  longest = std::max(longest, end - last);
  EXPECT_LE(longest, 2.5);

  double keyed = -1;
  for (const auto &e : radio.log("cmd"))
    if (e.time >= clicked && e.text == "uXS;") {
      keyed = e.time;
      break;
    }
  ASSERT_GE(keyed, 0) << "PTT never reached the radio";
  EXPECT_LE(keyed - clicked, 2.5);

  // Of the changes, the ones superseded before they went out are passed
  // over; what it was told of them comes in their order.
  EXPECT_GE(sonvek.calls().size() - calls_before, 3u);
  std::vector<std::string> told;
  for (const std::string &f : frequencies(sonvek))
    if (std::find(queued.begin(), queued.end(), f) != queued.end()) told.push_back(f);
  EXPECT_LT(told.size(), queued.size());
  std::vector<size_t> order;
  for (const std::string &f : told)
    order.push_back(std::find(queued.begin(), queued.end(), f) - queued.begin());
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()) &&
              std::adjacent_find(order.begin(), order.end()) == order.end())
      << testing::PrintToString(told);
}

// The harness's X helpers, for the helpers below that tests of either
// fixture use.
struct XHelpers : ProgramRun {
  using ProgramRun::click;
  using ProgramRun::keys;
  using ProgramRun::window;
};

// Misc > Configure I/O: the ports dialog, beside the main window, which is
// moved to make room for it; "" if it never shows.  The menu is opened
// again if a loaded machine had it up too late for the click on its item.
std::string open_ports_dialog(const std::string &win) {
  shell("xdotool windowmove " + win + " 20 300");
  for (int attempt = 0; attempt < 3; attempt++) {
    XHelpers::click(win, 65, 11);  // Misc
    XHelpers::click(win, 80, 74);  // Configure I/O
    const std::string ports = XHelpers::window("Configure Ports", 5);
    if (!ports.empty()) {
      shell("xdotool windowmove " + ports + " 600 300");
      pause_for(0.3);
      return ports;
    }
    shell("xdotool key Escape");
  }
  return "";
}

// Sonvek's port typed in the ports dialog and Enter pressed: when Enter was.
double enter_sonvek_port(const std::string &ports, const std::string &port) {
  XHelpers::click(ports, 244, 76);  // the port field
  XHelpers::keys(ports, "ctrl+a");
  shell("xdotool type --window " + ports + " --delay 20 " + port);
  const double entered = now_monotonic();
  shell("xdotool key --window " + ports + " Return");
  return entered;
}

// The colour the online indicator shows, as "#RRGGBB" read from the screen.
const char GREEN[] = "#00FF00", WHITE[] = "#FFFFFF";
std::string indicator_colour(const std::string &win) {
  const std::string out =
      shell("import -window " + win + " -crop 1x1+495+9 -depth 8 txt:- 2>/dev/null");
  const size_t hash = out.find('#', out.find('\n'));
  return hash == std::string::npos ? "" : out.substr(hash, 7);
}

// A slow Sonvek restarted while the radio is idle, or one that refuses
// rig.set_name: PTT on and told, then off while the handshake that the next
// look brought is under way.  Sonvek ends on "main.rx".
TEST_F(ProgramWithSonvek, PttOffDuringAHandshakeBroughtByTheLookReachesSonvek) {
  struct Case {
    const char *what;
    bool restarted;  // else it refuses rig.set_name
  } cases[] = {{"restarted while idle", true}, {"refusing rig.set_name", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto sonvek = std::make_unique<CompanionStandin>(false, 7362);
    sonvek->command("delay 0.9");
    SimRadio radio;
    std::unique_ptr<TavikProcess> tavik;
    std::string win;
    if (c.restarted) {
      win = start(tavik, radio, *sonvek);
      ASSERT_FALSE(win.empty());
      // Started ahead: it takes over the port at once when told.
      auto next = std::make_unique<CompanionStandin>(false, 0);
      next->command("delay 0.9");
      // Right after a look, answered at once, so that the next call comes
      // when the new one answers and none fails.
      sonvek->command("delay 0");
      const size_t from = sonvek->calls().size();
      ASSERT_TRUE(eventually([&] { return sonvek->heard("rig.get_name", from); }, 10));
      sonvek.reset();
      next->listen(7362);
      sonvek = std::move(next);
      click(win, 30, 197);  // PTT on
    } else {
      sonvek->command("fault rig.set_name 1 1000");
      prefer_port(radio.path());
      tavik = std::make_unique<TavikProcess>(home);
      win = window(MAIN, 20);
      ASSERT_FALSE(win.empty());
      // PTT on during the first handshake; the first look finds no name and
      // brings the second.
      ASSERT_TRUE(eventually([&] { return sonvek->heard("rig.set_modes"); }, 20));
      click(win, 30, 197);  // PTT on
    }
    ASSERT_TRUE(eventually([&] { return sonvek->heard("main.tx"); }, 5));
    const size_t told = sonvek->calls().size();
    ASSERT_TRUE(eventually([&] { return sonvek->heard("rig.take_control", told); }, 10));
    click(win, 30, 197);  // PTT off
    EXPECT_TRUE(eventually([&] { return last_ptt(*sonvek) == "main.rx"; }, 10))
        << testing::PrintToString(methods(*sonvek));
  }
}

// PTT clicked on and off about 0.15 s apart, quicker than a slow Sonvek
// answers, then the program ended within 0.6 s: whatever was under way,
// Sonvek's last PTT call is "main.rx", and the program ends within 3 s.
// The clicks that came while the first "main.tx" was under way were
// superseded before they went out: they do not pile up for the shut-down to
// wait for.
TEST_F(ProgramWithSonvek, QuickPttClicksThenExitLeaveSonvekOnMainRx) {
  struct Case {
    const char *what;
    int clicks;
    bool menu;  // File/Exit, else SIGTERM
  } cases[] = {{"SIGTERM", 4, false}, {"File/Exit", 4, true}, {"PTT left on, SIGTERM", 5, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CompanionStandin sonvek(false, 7362);
    sonvek.command("delay 0.9");
    SimRadio radio;
    std::unique_ptr<TavikProcess> tavik;
    const std::string win = start(tavik, radio, sonvek);
    ASSERT_FALSE(win.empty());
    // Between two looks, so that the clicks find the link idle.
    const size_t from = sonvek.calls().size();
    ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.get_name", from); }, 10));
    pause_for(0.9);

    for (int i = 0; i < c.clicks; i++) {
      click_at(win, 30, 197);  // PTT
      pause_for(0.1);
    }
    double asked;
    if (c.menu) {
      pause_for(0.2);
      click_at(win, 15, 11);  // File
      pause_for(0.3);
      asked = click_at(win, 25, 33);  // Exit
    } else {
      pause_for(0.4);
      asked = now_monotonic();
      kill(tavik->pid, SIGTERM);
    }
    EXPECT_EQ(tavik->wait_exit(10), 0);
    const double ended = now_monotonic() - asked;
    EXPECT_LE(ended, 3.0);
    pause_for(0.5);
    const std::vector<std::string> ptt = ptt_calls(sonvek);
    EXPECT_EQ(last_ptt(sonvek), "main.rx") << testing::PrintToString(ptt);
    EXPECT_EQ(ptt, (std::vector<std::string>{"main.tx", "main.rx"}));
    std::printf("[ timing ] %s: ended %.3f s after the request; PTT calls %s\n", c.what, ended,
                testing::PrintToString(ptt).c_str());
  }
}

// The program asked to end while a call to Sonvek is under way, or while the
// link is offline after a call failed: a Sonvek that answers, at once, late
// or once it goes on again, ends on "main.rx" if it heard "main.tx", and the
// program ends within 2.5 s of the request.  A call under way that is never
// answered, with nothing owed, is the last Sonvek hears.
TEST_F(ProgramWithSonvek, AtTheEndSonvekHearsMainRxWhateverTheLinkIsDoing) {
  // Waits until Sonvek hears a call after the first `from`: it is under way.
  auto call_arrives = [](CompanionStandin &sonvek, size_t from) {
    return eventually([&] { return sonvek.calls().size() > from; }, 10);
  };
  struct Case {
    const char *what;
    double delay;  // Sonvek's answers
    bool ptt;      // on and told first
    // Brings the link where the row is about, from Sonvek's first `from`
    // calls on, and asks the program to end; when it asked.
    std::function<double(pid_t, const std::string &, CompanionStandin &, size_t)> end;
    bool resume;  // Sonvek, stopped, goes on after the program ended
    std::vector<std::string> ptt_words;  // what Sonvek hears of PTT, in order
    size_t calls;  // how many calls it hears from the first `from` on, or 0
  } cases[] = {
      {"a call under way, answered; File/Exit", 0.9, true,
       [&](pid_t, const std::string &win, CompanionStandin &sonvek, size_t from) {
         click(win, 15, 11);  // File
         EXPECT_TRUE(call_arrives(sonvek, from));
         return click_at(win, 25, 33);  // Exit
       },
       false, {"main.tx", "main.rx"}, 0},
      {"a call under way, never answered, PTT never on; SIGTERM", 0.9, false,
       [&](pid_t pid, const std::string &, CompanionStandin &sonvek, size_t from) {
         EXPECT_TRUE(call_arrives(sonvek, from));
         sonvek.suspend();
         const double asked = now_monotonic();
         kill(pid, SIGTERM);
         return asked;
       },
       true, {}, 1},
      {"offline after a call that failed, Sonvek answering again; SIGTERM", 0, true,
       [](pid_t pid, const std::string &, CompanionStandin &sonvek, size_t) {
         const size_t from = sonvek.calls().size();
         sonvek.command("close rig.get_name 1 2");  // the look and its retry
         EXPECT_TRUE(eventually(
             [&] {
               const std::vector<StandinCall> calls = sonvek.calls();
               return std::count_if(calls.begin() + long(from), calls.end(),
                                    [](const StandinCall &c) { return c.answer == "closed"; }) == 2;
             },
             10));
         const double asked = now_monotonic();
         kill(pid, SIGTERM);
         return asked;
       },
       false, {"main.tx", "main.rx"}, 0},
      {"offline, Sonvek stopped and going on after the end; SIGTERM", 0, true,
       [](pid_t pid, const std::string &win, CompanionStandin &sonvek, size_t) {
         sonvek.suspend();
         EXPECT_TRUE(eventually([&] { return indicator_colour(win) == WHITE; }, 10));
         const double asked = now_monotonic();
         kill(pid, SIGTERM);
         return asked;
       },
       true, {"main.tx", "main.rx"}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CompanionStandin sonvek(false, 7362);
    SimRadio radio;
    std::unique_ptr<TavikProcess> tavik;
    const std::string win = start(tavik, radio, sonvek);
    ASSERT_FALSE(win.empty());
    sonvek.command("delay " + std::to_string(c.delay));
    if (c.ptt) {
      click(win, 30, 197);  // PTT on
      ASSERT_TRUE(eventually([&] { return sonvek.heard("main.tx"); }, 5));
      pause_for(c.delay + 0.2);  // answered
    }
    // Between two looks, so that the next call is the next look.
    const size_t looked = sonvek.calls().size();
    ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.get_name", looked); }, 10));
    pause_for(c.delay + 0.2);
    const size_t from = sonvek.calls().size();

    const double asked = c.end(tavik->pid, win, sonvek, from);
    EXPECT_EQ(tavik->wait_exit(10), 0);
    const double ended = now_monotonic() - asked;
    EXPECT_LE(ended, 2.5);
    if (c.resume) sonvek.resume();
    pause_for(0.5);
    const std::vector<std::string> ptt = ptt_calls(sonvek);
    EXPECT_EQ(ptt, c.ptt_words);
    if (c.calls) {
      EXPECT_EQ(sonvek.calls().size() - from, c.calls) << testing::PrintToString(methods(sonvek, from));
    }
    std::printf("[ timing ] %s: ended %.3f s after the request; calls since %s\n", c.what, ended,
                testing::PrintToString(methods(sonvek, from)).c_str());
  }
}

// Sonvek stopped while PTT is on and told; the link finds it gone; PTT is
// switched off meanwhile; Sonvek goes on.  It is told "main.rx".
TEST_F(ProgramWithSonvek, SonvekStoppedAndResumedAroundPttOffEndsOnMainRx) {
  CompanionStandin sonvek(false, 7362);
  sonvek.command("delay 0.9");
  SimRadio radio;
  std::unique_ptr<TavikProcess> tavik;
  const std::string win = start(tavik, radio, sonvek);
  ASSERT_FALSE(HasFailure());
  click(win, 30, 197);  // PTT on
  ASSERT_TRUE(eventually([&] { return sonvek.heard("main.tx"); }, 5));
  pause_for(1.0);  // answered
  sonvek.suspend();
  ASSERT_TRUE(eventually([&] { return indicator_colour(win) == WHITE; }, 10))
      << indicator_colour(win);
  click(win, 30, 197);  // PTT off
  sonvek.resume();
  EXPECT_TRUE(eventually([&] { return last_ptt(sonvek) == "main.rx"; }, 10))
      << testing::PrintToString(methods(sonvek));
}

// PTT on and told, then Sonvek's port changed in the ports dialog to where a
// second Sonvek listens: the first, which nobody speaks for any more, hears
// "main.rx" within 3 s of the change, the second hears "main.tx"; PTT off
// then reaches the second.  Going back to the first address tells it again
// what it is owed, "main.tx" while PTT is on, and lets the second go.
TEST_F(ProgramWithSonvek, ASonvekLetGoAtAChangeOfPortHearsMainRx) {
  const std::vector<std::string> keyed{"main.tx", "main.rx"};
  struct Case {
    const char *what;
    bool back;  // to the first port before PTT off
    std::vector<std::string> first, second;  // the PTT changes each hears
  } cases[] = {
      {"PTT off at the second port", false, keyed, keyed},
      {"back to the first port, PTT off there", true,
       {"main.tx", "main.rx", "main.tx", "main.rx"}, keyed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CompanionStandin first(false, 7362), second(false, 7363);
    SimRadio radio;
    std::unique_ptr<TavikProcess> tavik;
    std::string win;
    const std::string ports = start_keyed_with_ports(tavik, radio, first, win);
    ASSERT_FALSE(ports.empty());

    double changed = enter_sonvek_port(ports, "7363");
    if (eventually([&] { return last_ptt(first) == "main.rx"; }, 3))
      std::printf("[ timing ] %s: the first hears main.rx %.2f s after the change\n", c.what,
                  now_monotonic() - changed);
    else
      ADD_FAILURE() << "the first never heard main.rx: " << testing::PrintToString(methods(first));
    EXPECT_TRUE(eventually([&] { return last_ptt(second) == "main.tx"; }, 5))
        << testing::PrintToString(methods(second));
    if (c.back) {
      changed = enter_sonvek_port(ports, "7362");
      if (eventually([&] { return last_ptt(second) == "main.rx"; }, 3))
        std::printf("[ timing ] %s: the second hears main.rx %.2f s after the change back\n",
                    c.what, now_monotonic() - changed);
      else
        ADD_FAILURE() << "the second never heard main.rx: "
                      << testing::PrintToString(methods(second));
      EXPECT_TRUE(eventually([&] { return last_ptt(first) == "main.tx"; }, 5))
          << testing::PrintToString(methods(first));
    }

    click(win, 30, 197);  // PTT off
    CompanionStandin &in_use = c.back ? first : second;
    EXPECT_TRUE(eventually([&] { return last_ptt(in_use) == "main.rx"; }, 5))
        << testing::PrintToString(methods(in_use));
    pause_for(2.0);
    // A handshake that the look brings with a Sonvek never named tells it
    // the PTT state again: a repeat is no change.
    for (CompanionStandin *sonvek : {&first, &second}) {
      std::vector<std::string> ptt = ptt_calls(*sonvek);
      ptt.erase(std::unique(ptt.begin(), ptt.end()), ptt.end());
      EXPECT_EQ(ptt, sonvek == &first ? c.first : c.second)
          << testing::PrintToString(methods(*sonvek));
    }
  }
}

// PTT on and told, the first Sonvek stopped, its port changed to a second
// Sonvek's, and the program asked to end 0.2 s later: the "main.rx" the
// first is owed holds up neither the radio's "uXE;" nor the end, which
// comes within 2.5 s of the request, and both Sonveks end on "main.rx",
// the first once it goes on.
TEST_F(ProgramWithSonvek, AnEndRightAfterAChangeOfPortLeavesBothSonveksOnMainRxInTime) {
  CompanionStandin first(false, 7362), second(false, 7363);
  SimRadio radio;
  std::unique_ptr<TavikProcess> tavik;
  std::string win;
  const std::string ports = start_keyed_with_ports(tavik, radio, first, win);
  ASSERT_FALSE(ports.empty());
  const size_t mark = radio.commands().size();
  first.suspend();

  enter_sonvek_port(ports, "7363");
  pause_for(0.2);
  const double asked = now_monotonic();
  kill(tavik->pid, SIGTERM);
  EXPECT_EQ(tavik->wait_exit(10), 0);
  const double ended = now_monotonic() - asked;
  EXPECT_LE(ended, 2.5);
  double off = -1;
  for (const auto &e : radio.log("cmd"))
    if (e.text == "uXE;") off = e.time - asked;
  EXPECT_LE(off, 0.3);
  EXPECT_EQ(commands_without_poll(radio, mark), "uXE;uFL0;");
  first.resume();
  pause_for(0.5);
  EXPECT_EQ(last_ptt(first), "main.rx") << testing::PrintToString(methods(first));
  EXPECT_EQ(last_ptt(second), "main.rx") << testing::PrintToString(methods(second));
  std::printf("[ timing ] uXE; %.3f s, ended %.3f s after the request; the second heard %s\n",
              off, ended, testing::PrintToString(ptt_calls(second)).c_str());
}

// Sonvek answers the handshake at once, then takes 1.3 s over each call, as
// on a loaded machine: "main.tx" times out on the program's side but Sonvek
// carries it out, and PTT goes off 0.5 s later, while the link is offline.
// Sonvek hears "main.rx" within 8 s of PTT off, and stays so, though no
// handshake with it is ever completed.  Also when it was stopped just after
// "main.tx" until 3 s after PTT off.
TEST_F(ProgramWithSonvek, ASonvekSlowerThanTheTimeOutIsNotLeftTransmitting) {
  struct Case {
    const char *what;
    bool stopped;
  } cases[] = {{"answering each call after 1.3 s", false},
               {"slow, and stopped just after main.tx until 3 s after PTT off", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CompanionStandin sonvek(false, 7362);
    SimRadio radio;
    std::unique_ptr<TavikProcess> tavik;
    const std::string win = start(tavik, radio, sonvek);
    ASSERT_FALSE(win.empty());
    // Right after a look, so that PTT on finds the link idle.
    const size_t from = sonvek.calls().size();
    ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.get_name", from); }, 10));
    sonvek.command("delay 1.3");
    const double on = click_at(win, 30, 197);  // PTT on
    ASSERT_TRUE(eventually([&] { return sonvek.heard("main.tx"); }, 3));
    if (c.stopped) sonvek.suspend();
    pause_for(std::max(0.0, on + 0.5 - now_monotonic()));
    const double off = click_at(win, 30, 197);  // PTT off
    if (c.stopped) {
      pause_for(3.0);
      sonvek.resume();
    }
    if (eventually([&] { return last_ptt(sonvek) == "main.rx"; }, off + 8 - now_monotonic()))
      std::printf("[ timing ] %s: main.rx heard %.2f s after PTT off\n", c.what,
                  now_monotonic() - off);
    else
      ADD_FAILURE() << "no main.rx within 8 s of PTT off: "
                    << testing::PrintToString(methods(sonvek));
    // Two more attempts at the handshake, neither completed.
    pause_for(9.0);
    EXPECT_EQ(last_ptt(sonvek), "main.rx") << testing::PrintToString(methods(sonvek));
    EXPECT_FALSE(sonvek.heard("rig.set_modes", from));
  }
}

// The Sonvek address entered again in the ports dialog, the same address,
// while a handshake is under way: once it has ended the indicator is green
// within 5 s and stays so.  Every handshake fails until the dialog is ready,
// however long that takes; the next is answered slowly, and Return is
// pressed once it is under way.
TEST_F(ProgramRun, TheAddressEnteredAgainDuringAHandshakeShowsGreen) {
  CompanionStandin sonvek(false, 7362);
  sonvek.command("close rig.take_control 1 1000");
  SimRadio radio;
  prefer_port(radio.path());
  TavikProcess tavik(home);
  const std::string win = window(MAIN, 20);
  ASSERT_FALSE(win.empty());
  const std::string ports = open_ports_dialog(win);
  ASSERT_FALSE(ports.empty());
  click(ports, 244, 47);  // the address field
  keys(ports, "ctrl+a");
  shell("xdotool type --window " + ports + " --delay 20 127.0.0.1");

  const size_t from = sonvek.calls().size();
  sonvek.command("rules");
  sonvek.command("delay 0.9");
  ASSERT_TRUE(eventually(
      [&] {
        const std::vector<StandinCall> calls = sonvek.calls();
        return std::any_of(calls.begin() + long(from), calls.end(), [](const StandinCall &c) {
          return c.method == "rig.take_control" && c.answer == "ok";
        });
      },
      15));
  shell("xdotool key --window " + ports + " Return");
  ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.set_modes"); }, 5));
  const double ended = now_monotonic() + 0.9;  // its answer
  EXPECT_TRUE(eventually([&] { return indicator_colour(win) == GREEN; }, 6))
      << indicator_colour(win);
  std::printf("[ timing ] green %.2f s after the handshake ended\n", now_monotonic() - ended);
  for (int i = 0; i < 20; i++) {
    EXPECT_EQ(indicator_colour(win), GREEN) << i;
    pause_for(0.5);
  }
}

}  // namespace
