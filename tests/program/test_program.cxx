// The whole program as the operator and the radio meet it: start-up and the
// handshake, the once-a-second poll, every control's bytes on the wire, the
// companion program kept informed, and an orderly exit.
#include "program_harness.h"

#include "companion_standin.h"
#include "x_windows.h"

#include <FL/x.H>
#include <fcntl.h>
#include <spawn.h>

#include <algorithm>
#include <cstdlib>

namespace {

const char MAIN[] = "Tavik Remote Control Program - V 0.10.00";

// Another X client that owns the clipboard with `text`, as a program the
// operator copied from does: xclip, kept in the foreground until the test
// ends it.
class ClipboardOwner {
public:
  explicit ClipboardOwner(const std::string &text) : text_(text) {
    int in[2];
    if (pipe(in) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const char *argv[] = {"xclip", "-selection", "clipboard", "-quiet", "-i", nullptr};
    if (posix_spawnp(&pid_, "xclip", &fa, nullptr, const_cast<char **>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(in[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += n;
    }
    close(in[1]);
  }
  ~ClipboardOwner() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // True once the clipboard reads back as the text (line ends at its end
  // aside, which the reading shell drops).
  bool owns() const {
    std::string want = text_;
    while (!want.empty() && want.back() == '\n') want.pop_back();
    return pid_ > 0 &&
           eventually([&] { return shell("xclip -selection clipboard -o 2>/dev/null") == want; }, 5);
  }

private:
  std::string text_;
  pid_t pid_ = -1;
};

// The frequency commands ("uLA", "uLB" with a number) that carry a value no
// VFO display can hold: not above 0, or above its upper limit.
std::vector<std::string> out_of_range(const SimRadio &radio) {
  std::vector<std::string> bad;
  for (const std::string &c : radio.commands()) {
    if ((c.rfind("uLA", 0) != 0 && c.rfind("uLB", 0) != 0) || c.size() <= 4) continue;
    const long long hz = std::atoll(c.c_str() + 3);
    if (hz <= 0 || hz > 30000000) bad.push_back(c);
  }
  return bad;
}

size_t count(const std::string &s, const std::string &what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
  return n;
}

TEST_F(ProgramRun, WithoutAnAnswerTheHandshakeRetriesFourTimesThenGivesUp) {
  SimRadio radio({"--silent"});
  prefer_port(radio.path());
  TavikProcess tavik(home);
  std::string ports = window("Configure Ports", 20);
  double appeared = now_monotonic();
  ASSERT_FALSE(ports.empty());
  EXPECT_TRUE(visible(MAIN));
  EXPECT_TRUE(visible("Information"));  // still saying it is connecting

  auto cmds = radio.log("cmd");
  ASSERT_GE(cmds.size(), 7u);
  const char *expected[] = {"uFL1;", "uSA;", "uSA;", "uFL1;", "uFL1;", "uFL1;", "uFL1;"};
  for (int i = 0; i < 7; i++) EXPECT_EQ(cmds[i].text, expected[i]) << i;
  // The retries come once a second, the first 0.4 s after the event loop
  // starts; the windows appear on the fifth tick.
  EXPECT_NEAR(cmds[3].time - cmds[2].time, 0.4, 0.25);
  for (int i = 4; i < 7; i++) EXPECT_NEAR(cmds[i].time - cmds[i - 1].time, 1.0, 0.25) << i;
  EXPECT_NEAR(appeared - cmds[6].time, 1.0, 0.5);
  pause_for(1.2);
  // From then on: the poll, and no further handshake.
  EXPECT_EQ(count(commands_since(radio, 7), "uFL1;"), 0u);
  EXPECT_GE(count(commands_since(radio, 7), "uLA;uLB;"), 1u);
}

TEST_F(ProgramRun, ARadioThatAnswersIsSynchronisedOnceThenPolled) {
  CompanionStandin sonvek(false, 7362);
  SimRadio radio;
  prefer_port(radio.path());
  TavikProcess tavik(home);
  ASSERT_FALSE(window(MAIN, 20).empty());
  pause_for(3.0);
  EXPECT_FALSE(visible("Information"));
  EXPECT_FALSE(visible("Configure Ports"));

  std::string all;
  for (const std::string &c : radio.commands())
    if (c != "uFL1;") all += c;
  const std::string sync = "uMD;uRE;uSE;uKS;uKT;uVE;uME;uLA;uLB;uCV;uKS;uDOF;";
  EXPECT_EQ(all.rfind("uSA;uSA;" + sync, 0), 0u) << all;
  EXPECT_EQ(count(all, "uDOF;"), 1u);

  // The radio moves: the displays follow within a poll, and the companion
  // program hears of the VFO the operator is on, A, and of it only.
  size_t mark = radio.commands().size();
  radio.control("set vfoa 7123450");
  radio.control("set vfob 14070000");
  pause_for(2.5);
  std::string polled = commands_since(radio, mark);
  EXPECT_GE(count(polled, "uLA;uLB;"), 2u) << polled;
  auto calls = sonvek.calls();
  auto has = [&](const std::string &method, const std::string &params) {
    return std::any_of(calls.begin(), calls.end(), [&](const StandinCall &c) {
      return c.method == method && c.params == params;
    });
  };
  EXPECT_TRUE(has("rig.take_control", "()"));
  EXPECT_TRUE(has("rig.set_frequency", "(7123450.0,)"));
  EXPECT_FALSE(has("rig.set_frequency", "(14070000.0,)"));
}

// What the operator and the radio change reaches the companion program: the
// mode as the selector shows it (" CW" keeps its leading blank, which a
// trimmed or re-spelled text would lose), and PTT as bare calls.
TEST_F(ProgramRun, TheCompanionHearsOfTheModeAndOfPtt) {
  CompanionStandin sonvek(false, 7362);
  SimRadio radio;
  prefer_port(radio.path());
  TavikProcess tavik(home);
  std::string win = window(MAIN, 20);
  ASSERT_FALSE(win.empty());
  // A call to `method` with `params` made after the call numbered `from`,
  // waiting up to `seconds`; failing that, the last such call with other
  // parameters, so that a failure shows what did arrive.  A call queued
  // before the change may still carry the old mode.
  auto heard = [&](size_t from, const std::string &method, const std::string &params,
                   double seconds) {
    StandinCall other{0, "", method, "(no call)"};
    for (double end = now_monotonic() + seconds; now_monotonic() < end; pause_for(0.1)) {
      auto calls = sonvek.calls();
      for (size_t i = from; i < calls.size(); i++) {
        if (calls[i].method != method) continue;
        if (calls[i].params == params) return calls[i];
        other = calls[i];
      }
    }
    return other;
  };
  ASSERT_EQ(heard(0, "rig.take_control", "()", 15).params, "()");

  struct Case {
    const char *what;
    std::function<void()> act;
    const char *method;
    const char *params;
  } cases[] = {
    // The radio reports CW on its own, as after a turn of its mode knob.
    {"mode from the radio", [&] { radio.control("send uMD2;"); }, "rig.set_mode", "(' CW',)"},
    {"PTT on", [&] { click(win, 30, 197); }, "main.tx", "()"},
    {"PTT off", [&] { click(win, 30, 197); }, "main.rx", "()"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    size_t mark = sonvek.calls().size();
    c.act();
    StandinCall got = heard(mark, c.method, c.params, 5);
    EXPECT_EQ(got.params, c.params);
    EXPECT_EQ(got.answer, "ok");
  }
}

class Controls : public ProgramRun {
public:
  std::unique_ptr<SimRadio> radio;
  std::unique_ptr<TavikProcess> tavik;
  std::string win;

  void SetUp() override {
    ProgramRun::SetUp();
    radio.reset(new SimRadio());
    prefer_port(radio->path());
    tavik.reset(new TavikProcess(home));
    win = window(MAIN, 20);
    ASSERT_FALSE(win.empty());
    pause_for(2.0);
  }
  void TearDown() override {
    tavik.reset();
    radio.reset();
    ProgramRun::TearDown();
  }
  // What one action sends, less the poll and a deferred frequency.
  std::string sent_by(const std::function<void()> &act, double settle = 0.6) {
    size_t mark = radio->commands().size();
    act();
    pause_for(settle);
    return commands_without_poll(*radio, mark);
  }
};

TEST_F(Controls, EachControlSendsItsCommand) {
  struct Case {
    const char *what;
    std::function<void(Controls *)> act;
    const char *sent;
  } cases[] = {
    {"band down", [](Controls *t) { click(t->win, 127, 155); }, "uBD;"},
    {"band up", [](Controls *t) { click(t->win, 207, 155); }, "uBU;"},
    {"speed, from the keyboard", [](Controls *t) { keys(t->win, "Right"); }, "uKS0021;"},
    {"tone, from the keyboard", [](Controls *t) { keys(t->win, "Tab Right"); }, "uKT0701;"},
    {"paddles reversed", [](Controls *t) { click(t->win, 167, 66); }, "uKPR;"},
    {"paddles normal", [](Controls *t) { click(t->win, 167, 66); }, "uKPN;"},
    {"PTT on", [](Controls *t) { click(t->win, 30, 197); }, "uXS;"},
    {"PTT off", [](Controls *t) { click(t->win, 30, 197); }, "uXE;"},
    {"tune on", [](Controls *t) { click(t->win, 85, 197); }, "uTS;"},
    {"tune off", [](Controls *t) { click(t->win, 85, 197); }, "uTE;"},
    {"screen on", [](Controls *t) { click(t->win, 42, 157); }, "uDON;"},
    {"screen off", [](Controls *t) { click(t->win, 42, 157); }, "uDOF;"},
    {"RIT on", [](Controls *t) { click(t->win, 195, 197); }, "uRS;uRO+0000;uLA00007040000;"},
    {"RIT off", [](Controls *t) { click(t->win, 195, 197); }, "uRE;uLA00007040000;"},
    {"PBT on", [](Controls *t) { click(t->win, 195, 177); }, "uPB1;uPV+0000;"},
    {"PBT off", [](Controls *t) { click(t->win, 195, 177); }, "uPB0;"},
    {"split on", [](Controls *t) { click(t->win, 140, 197); }, "uSS;uLA00007040000;"},
    {"split off", [](Controls *t) { click(t->win, 140, 197); }, "uSE;uLA00007040000;"},
    {"A=B", [](Controls *t) { click(t->win, 140, 177); }, "uLA    7040000;uLB    7040000;"},
    {"S-meter on", [](Controls *t) { click(t->win, 425, 37); }, "uMS;"},
    {"S-meter off", [](Controls *t) { click(t->win, 425, 37); }, "uME;"},
    {"volts on", [](Controls *t) { click(t->win, 477, 37); }, "uVS;"},
    {"volts off", [](Controls *t) { click(t->win, 477, 37); }, "uVE;"},
    {"VFO B", [](Controls *t) { click(t->win, 247, 79); }, "uSB;"},
    {"VFO A", [](Controls *t) { click(t->win, 247, 139); }, "uSA;"},
    {"a digit of VFO A, by the wheel", [](Controls *t) {
       // Over the rightmost digit, the 10 Hz one.
       shell("xdotool mousemove --window " + t->win + " 455 141 click 4");
     }, "uLA    7040010;uSA;"},
    {"a frequency typed on VFO A", [](Controls *t) {
       // The keyboard reaches a display through its digits: from the clock
       // field, back past VFO B's button and its resting display, and past
       // VFO A's button.
       click(t->win, 60, 36);
       t->radio->control("set vfoa 7050000");  // so the poll does not move it back after
       keys(t->win, "shift+Tab shift+Tab shift+Tab 7 0 5 0 Return");
     }, "uLA    7050000;uSA;"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sent_by([&] { c.act(this); }), c.sent);
  }
}

// Frequencies pasted on VFO A's display from the clipboard of another
// program.  The radio keeps its VFO A to itself, so that the poll leaves the
// display as the paste left it; a step up after each paste shows what the
// display held.  Each paste is made outside typed entry, after the one before
// it left its text in the display's entry field, unless digits are typed
// first.  A paste holding what could not have been typed (blanks around it
// and its line end aside) changes nothing and sends nothing.
TEST_F(Controls, APastedFrequencyIsShownAndALineFeedAtItsEndCommitsIt) {
  ASSERT_EQ(radio->control("reply uLA;"), "ok");
  auto focus_a = [this] {
    click(win, 60, 36);  // the clock field, then back to VFO A's display
    keys(win, "shift+Tab shift+Tab shift+Tab");
  };
  struct Case {
    const char *what;
    const char *typed;  // digit keys before the paste
    const char *clip;
    const char *pasted;   // what the paste sends
    const char *stepped;  // what a step of 10 Hz sends after it
  } cases[] = {
    {"a number", "", "14074", "", "uLA   14074010;uSA;"},
    {"a line", "", "14074\n", "uLA   14074000;uSA;", "uLA   14074010;uSA;"},
    {"a number and commands", "", "7074.5;uXS;", "", "uLA   14074020;uSA;"},
    // At the cursor of the entry field, after the digit typed.
    {"the rest of a typed line", "2", "1074\n", "uLA   21074000;uSA;", "uLA   21074010;uSA;"},
    {"a comma in the number", "", "7,074\n", "", "uLA   21074020;uSA;"},
    {"a letter O for a zero", "", "14O74\n", "", "uLA   21074030;uSA;"},
    // The display keeps what was typed, uncommitted.
    {"a call after typed digits", "1 4", "CQ DX\n", "", "uLA      14010;uSA;"},
    {"blanks around a line", "", "  7074 \n", "uLA    7074000;uSA;", "uLA    7074010;uSA;"},
    // As typed: the number ends at the second point.
    {"points as thousands", "", "14.070.000\n", "uLA      14070;uSA;", "uLA      14080;uSA;"},
  };
  const size_t start = radio->commands().size();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ClipboardOwner clipboard(c.clip);
    ASSERT_TRUE(clipboard.owns());
    EXPECT_EQ(sent_by([&] {
      focus_a();
      if (*c.typed) keys(win, c.typed);
      keys(win, "ctrl+v");
    }, 1.0), c.pasted);
    EXPECT_EQ(sent_by([&] {
      focus_a();
      keys(win, "Page_Up");
    }), c.stepped);
  }
  const std::string all = commands_since(*radio, start);
  EXPECT_EQ(all.find("uXS"), std::string::npos) << all;
}

// Stored VFO frequencies that the displays cannot hold, with a radio that
// does not report its VFOs: each display starts where it would without them,
// and nothing out of range reaches the radio, through a step, A=B or the
// file saved at exit.
TEST_F(ProgramRun, StoredVfoFrequenciesTheDisplaysCannotHoldAreLeftAlone) {
  // Between two runs of the program no client of the X server might be left,
  // and a server whose last client leaves resets and refuses the next one
  // for a moment: the test stays connected.
  fl_open_display();
  struct Case {
    const char *vfoa, *vfob;  // as stored
    const char *a_step, *b_step, *a_equal_b;
    int saved;  // both VFOs, after A=B
  } cases[] = {
    {"99999999999", "-5", "uLA    7040010;uSA;", "uLB   14060010;uSB;",
     "uLA    7040010;uLB    7040010;", 7040010},
    {"-5", "30000001", "uLA    7040010;uSA;", "uLB   14060010;uSB;",
     "uLA    7040010;uLB    7040010;", 7040010},
    // The edges a display holds: its upper limit refuses the step.
    {"3573000", "30000000", "uLA    3573010;uSA;", "uLB   30000000;uSB;",
     "uLA    3573010;uLB    3573010;", 3573010},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("vfoa ") + c.vfoa + ", vfob " + c.vfob);
    SimRadio radio;
    ASSERT_EQ(radio.control("reply uLA;"), "ok");
    ASSERT_EQ(radio.control("reply uLB;"), "ok");
    prefer_port(radio.path());
    {
      Fl_Preferences p(data.c_str(), "tavik.project", "tavik");
      p.set("vfoa", c.vfoa);
      p.set("vfob", c.vfob);
      p.set("Current_VFO", 0);  // the run before ended on VFO B
    }
    TavikProcess tavik(home);
    std::string win = window(MAIN, 20);
    ASSERT_FALSE(win.empty());
    ASSERT_TRUE(eventually(
        [&] { return commands_since(radio, 0).find("uDOF;") != std::string::npos; }, 10));
    // The start-up's replies are decoded with waits inside them, the last
    // (the radio's current VFO) selecting VFO A; the poll after that shows
    // that nothing of the start-up is still to come.
    ASSERT_TRUE(eventually(
        [&] {
          const std::string all = commands_since(radio, 0);
          const size_t selected = all.find("uSA;", all.find("uDOF;"));
          return selected != std::string::npos && all.find("uLB;", selected) != std::string::npos;
        },
        10));

    // What `act` sends, once as much as `want` has come, and whatever
    // follows within 0.6 s.
    auto sent_by = [&](const std::function<void()> &act, const std::string &want) {
      size_t mark = radio.commands().size();
      act();
      eventually([&] { return commands_without_poll(radio, mark).size() >= want.size(); }, 5);
      pause_for(0.6);
      return commands_without_poll(radio, mark);
    };
    // The wheel over each display's rightmost digit, 10 Hz up.
    auto wheel_up = [&](int y) {
      shell("xdotool mousemove --window " + win + " 455 " + std::to_string(y) + " click 4");
    };
    EXPECT_EQ(sent_by([&] { wheel_up(141); }, c.a_step), c.a_step);
    EXPECT_EQ(sent_by([&] { click(win, 247, 79); }, "uSB;"), "uSB;");
    EXPECT_EQ(sent_by([&] { wheel_up(77); }, c.b_step), c.b_step);
    EXPECT_EQ(sent_by([&] { click(win, 140, 177); }, c.a_equal_b), c.a_equal_b);
    EXPECT_EQ(out_of_range(radio), std::vector<std::string>{});

    click(win, 15, 11);  // File
    click(win, 25, 33);  // Exit
    ASSERT_EQ(tavik.wait_exit(10), 0);
    Fl_Preferences saved(data.c_str(), "tavik.project", "tavik");
    int vfoa = 0, vfob = 0;
    saved.get("vfoa", vfoa, 0);
    saved.get("vfob", vfob, 0);
    EXPECT_EQ(vfoa, c.saved);
    EXPECT_EQ(vfob, c.saved);
  }
}

TEST_F(Controls, FileExitLeavesCatModeAndSavesTheState) {
  click(win, 15, 11);  // File
  click(win, 25, 33);  // its one item, Exit
  EXPECT_EQ(tavik->wait_exit(10), 0);
  EXPECT_NE(commands_since(*radio, 0).find("uFL0;"), std::string::npos);
  EXPECT_FALSE(visible(MAIN));

  std::ifstream prefs(data + "tavik.prefs");
  ASSERT_TRUE(prefs.good());
  std::vector<std::string> keys_found;
  std::string line;
  while (std::getline(prefs, line)) {
    if (line.empty() || line[0] == ';' || line[0] == '[') continue;
    keys_found.push_back(line.substr(0, line.find(':')));
  }
  ASSERT_EQ(keys_found.size(), 50u);
  EXPECT_EQ(keys_found[0], "version");
  EXPECT_EQ(keys_found[1], "serial_port");
  EXPECT_TRUE(std::ifstream(data + "memory.txt").good());
}

// A menu pulled down, the pointer moved off it, then BackSpace or
// Shift+Tab, as when the operator opens a menu, thinks better of it and
// goes to edit a field: with no item selected, FLTK's own handling of those
// keys crashed the program, which left the radio keyed and saved nothing.
// The program lives on, the menu closes on Escape, and File, Exit still
// ends it in order.  Where an item is selected BackSpace still goes one
// item back: Down to About, Down to Colors, BackSpace, Return shows About.
TEST_F(Controls, BackSpaceOrShiftTabInAMenuThePointerLeftLeaveTheProgramRunning) {
  // Away from every control, so that no tooltip is taken for the menu.
  const std::string off_the_menu = "xdotool mousemove 1200 1000";
  struct Case {
    const char *what;
    int title_x;
    const char *key;
  } cases[] = {
      {"Misc, BackSpace", 65, "BackSpace"},
      {"Misc, Shift+Tab", 65, "shift+Tab"},
      {"File, BackSpace", 15, "BackSpace"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    click(win, c.title_x, 11);
    ASSERT_TRUE(eventually([] { return menu_shown(20); }, 5));
    shell(off_the_menu);
    pause_for(0.3);
    shell(std::string("xdotool key ") + c.key);
    tavik->wait_exit(1.0);
    ASSERT_FALSE(tavik->exited) << "the program ended";
    shell("xdotool key Escape");
    EXPECT_TRUE(eventually([] { return !menu_shown(20); }, 5));
  }

  ASSERT_FALSE(visible("Information"));
  click(win, 65, 11);  // Misc
  ASSERT_TRUE(eventually([] { return menu_shown(20); }, 5));
  shell("xdotool key --delay 100 Down Down BackSpace Return");
  EXPECT_FALSE(window("Information", 5).empty());
  // Out of the way of the File menu.
  shell("xdotool key Escape");
  EXPECT_TRUE(eventually([] { return !visible("Information"); }, 5));

  click(win, 15, 11);  // File
  ASSERT_TRUE(eventually([] { return menu_shown(20); }, 5));
  click(win, 25, 33);  // Exit
  EXPECT_EQ(tavik->wait_exit(15), 0);
}

// The main window as the radio left it, read back from the screen.
TEST_F(Controls, TheMainWindowShowsTheColoursOfItsControls) {
  std::string png = std::string(home) + "/main.png";
  shell("import -window " + win + " " + png);
  auto pixel = [&](int x, int y) {
    return shell("convert " + png + " -format '%[pixel:p{" + std::to_string(x) + "," +
                 std::to_string(y) + "}]' info:");
  };
  EXPECT_EQ(pixel(245, 108), "srgb(255,255,191)");  // window background, 215
  EXPECT_EQ(pixel(270, 160), "srgb(0,0,0)");         // VFO A's display, 56
  EXPECT_EQ(pixel(10, 200), "srgb(255,0,0)");        // PTT, 1
  EXPECT_EQ(pixel(256, 44), "srgb(255,255,127)");    // Memory, 175
}

}  // namespace
