// Port changes in the ports dialog as an impatient operator makes them: the
// other radio's port picked again and again in quick succession, menus
// pulled down and the Sonvek address changed while a change is still
// connecting, then NONE; and changes made while the radio in use transmits
// or has its channel tables read out.  The program lists only the usual
// device names, so the test gives it a /dev of its own in a private mount
// namespace, where /dev/ttyUSB0 and /dev/ttyUSB1 lead to two simulated
// radios, and a lock folder of its own, so that lock files of tests running
// beside it never meet its own.
#include "program_harness.h"

#include "companion_standin.h"
#include "fixtures/private_dev.h"
#include "x_windows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

const char MAIN[] = "Tavik Remote Control Program - V 0.10.00";
const char PORTS[] = "Configure Ports";

// Where the windows are put, apart from each other and from the top-left
// corner, where the information window shows during each handshake.
const int MAIN_X = 20, MAIN_Y = 300;
const int PORTS_X = 600, PORTS_Y = 300;

// The ports dialog: the list's arrow, its rows once open (the list holds
// /dev/ttyUSB0, /dev/ttyUSB1 and NONE, in that order), the address field.
const int ARROW_X = 329, ARROW_Y = 18;
const int ROW_X = 150;
const int ROW_Y[] = {39, 56, 73};
const int ADDR_X = 244, ADDR_Y = 47;
enum Row { RADIO1 = 0, RADIO2 = 1, NONE = 2 };

// The main window: its Misc menu, the PTT and Tune buttons, Channels.
const int MISC_X = 65, MISC_Y = 11;
const int PTT_X = 30, PTT_Y = 197;
const int TUNE_X = 85;
const int CHANNELS_X = 57, CHANNELS_Y = 177;

// The channel window's list: where line n (1 to 10) is clicked.
const int LINE_X = 150;
int line_y(int n) { return 59 + (n - 1) * 15; }

// The lock file a port's holder keeps, by the name of the port's real device.
std::string lock_file(const SimRadio &radio) {
  std::string name = radio.path().substr(5);  // after "/dev/"
  for (char &c : name)
    if (c == '/') c = '_';
  return "/run/lock/LCK.." + name;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// When `what` first reached the radio at or after `t0` (monotonic seconds,
// as the simulated radio's log and the test's clock both read); -1 if never.
double heard_at(const SimRadio &radio, const std::string &what, double t0 = 0) {
  for (const auto &e : radio.log("cmd"))
    if (e.time >= t0 && e.text == what) return e.time;
  return -1;
}

double sent_at(const SimRadio &radio, const std::string &what, double t0 = 0) {
  for (const auto &e : radio.log("sent"))
    if (e.time >= t0 && e.text == what) return e.time;
  return -1;
}

class PortChanges : public ProgramRun {
protected:
  std::unique_ptr<SimRadio> radio1, radio2;
  std::unique_ptr<TavikProcess> tavik;
  std::string main_win, ports;

  void SetUp() override {
    PrivateDev &dev = PrivateDev::get();
    if (!dev.ready) GTEST_SKIP() << "no private /dev for the radios (" << dev.why << ")";
    ProgramRun::SetUp();
    radio1.reset(new SimRadio);
    radio2.reset(new SimRadio);
    dev.link("ttyUSB0", radio1->path());
    dev.link("ttyUSB1", radio2->path());
  }

  // The program on radio 1, synchronised, with the ports dialog open beside
  // the main window.
  void start() {
    prefer_port("/dev/ttyUSB0");
    tavik.reset(new TavikProcess(home));
    main_win = window(MAIN, 20);
    ASSERT_FALSE(main_win.empty());
    shell("xdotool windowmove " + main_win + " " + std::to_string(MAIN_X) + " " + std::to_string(MAIN_Y));
    ASSERT_TRUE(eventually([&] { return commands_since(*radio1, 0).find("uDOF;") != std::string::npos; }, 10));
    pause_for(1.0);
    misc();
    ASSERT_TRUE(eventually([] { return menu_shown(); }, 10));
    click(main_win, 80, 74);  // Configure I/O
    ports = window(PORTS);
    ASSERT_FALSE(ports.empty());
    shell("xdotool windowmove " + ports + " " + std::to_string(PORTS_X) + " " + std::to_string(PORTS_Y));
    pause_for(0.5);
  }

  void misc() { click(main_win, MISC_X, MISC_Y); }

  // Arrow, then the row, `gap` seconds apart, and `gap` after it: the row
  // is clicked where it shows once the list is open.
  void pick(Row row, double gap) {
    shell("xdotool mousemove --window " + ports + " " + std::to_string(ARROW_X) + " " +
          std::to_string(ARROW_Y) + " click 1");
    pause_for(gap);
    shell("xdotool mousemove --window " + ports + " " + std::to_string(ROW_X) + " " +
          std::to_string(ROW_Y[row]) + " click 1");
    pause_for(gap);
  }

  bool alive() { return tavik->wait_exit(0.05) == -1; }

  // Radio 2 picked from radio 1, which has PTT on: how long after the click
  // on the row radio 1 heard "uXE;" and "uFL0;" (-1: not within 10 s).
  struct LetGo {
    double off, left;
  };
  LetGo pick_radio2_timed(const char *what) {
    shell("xdotool mousemove --window " + ports + " " + std::to_string(ARROW_X) + " " +
          std::to_string(ARROW_Y) + " click 1");
    pause_for(0.15);
    const double picked = now_monotonic();
    shell("xdotool mousemove --window " + ports + " " + std::to_string(ROW_X) + " " +
          std::to_string(ROW_Y[RADIO2]) + " click 1");
    eventually([&] { return heard_at(*radio1, "uFL0;", picked) > 0; }, 10);
    const double off = heard_at(*radio1, "uXE;", picked), left = heard_at(*radio1, "uFL0;", picked);
    const LetGo t{off < 0 ? -1 : off - picked, left < 0 ? -1 : left - picked};
    std::printf("[ timing ] %s: uXE; %.2f s, uFL0; %.2f s after the pick\n", what, t.off, t.left);
    return t;
  }

  // The radio has heard `what` after a handshake since the command `from`.
  static bool heard_after_handshake(const SimRadio &radio, size_t from, const char *what) {
    const std::string s = commands_since(radio, from);
    const size_t handshake = s.find("uFL1;");
    return handshake != std::string::npos && s.find(what, handshake) != std::string::npos;
  }

  // The radio has answered a handshake since the command `from` and has
  // been synchronised after it: the change to it is done.  (The poll may
  // reach it long before its reply is decoded.)
  static bool polled_after_handshake(const SimRadio &radio, size_t from) {
    return heard_after_handshake(radio, from, "uDOF;");
  }

  // File, Exit: the program ends in order.
  void exit_by_menu() {
    click(main_win, 15, 11);
    // On a loaded machine the menu may come up after the click meant for
    // its item.
    EXPECT_TRUE(eventually([] { return menu_shown(20); }, 5));
    click(main_win, 25, 33);
    EXPECT_EQ(tavik->wait_exit(15), 0);
  }

  // The transmit banner and the top edge of the switch at `switch_x` (PTT
  // or Tune), as shown: whether the transmitter is shown keyed.  The click
  // itself may leave a focus box inside the button.
  std::string transmit_look(int switch_x) {
    return region(main_win, 5, 150, 215, 15) + region(main_win, switch_x - 25, 190, 50, 2);
  }

  // The Misc menu opens on a click, and Escape closes it again.
  bool misc_opens() {
    if (!alive()) return false;
    misc();
    const bool opened = eventually([] { return menu_shown(); }, 8);
    shell("xdotool key Escape");
    return eventually([] { return !menu_shown(); }, 8) && opened;
  }
};

// The operator's sequence, at several speeds: five quick changes of radio,
// PTT on, the Misc menu opened and closed three times and opened once more,
// the Sonvek address replaced with Enter, then NONE.  The program lives
// through it, and once the changes are over the Misc menu opens each time
// it is clicked.
TEST_F(PortChanges, QuickPicksBesideMenusLeaveTheProgramWhole) {
  start();
  ASSERT_FALSE(ports.empty());
  struct Speed {
    const char *what;
    double gap;
  } speeds[] = {{"150 ms", 0.15}, {"50 ms", 0.05}, {"400 ms", 0.4}, {"100 ms", 0.1}, {"250 ms", 0.25}};
  for (const Speed &s : speeds) {
    SCOPED_TRACE(s.what);
    for (int i = 0; i < 5; i++) pick(i % 2 == 0 ? RADIO2 : RADIO1, s.gap);
    click(main_win, PTT_X, PTT_Y);
    for (int i = 0; i < 3; i++) {
      misc();
      shell("xdotool key Escape");
      pause_for(s.gap);
    }
    misc();
    // The address field: the first click closes the menu, if it is open
    // (clicks queued during a handshake's one-second pause are taken
    // together when it ends, and FLTK's menu may take a later click of the
    // batch while closing), the second gives the field the keyboard.  A
    // loopback address that no companion listens on.
    click(ports, ADDR_X, ADDR_Y);
    click(ports, ADDR_X, ADDR_Y);
    std::string erase = "xdotool key --delay 20 End";
    for (int i = 0; i < 12; i++) erase += " BackSpace";
    shell(erase + " && xdotool type --delay 20 127.0.0.2 && xdotool key Return");
    pick(NONE, s.gap);
    ASSERT_TRUE(alive());
    // Settled: no change runs any more.
    pause_for(4.0);
    ASSERT_TRUE(alive());
    for (int i = 0; i < 3; i++) EXPECT_TRUE(misc_opens()) << "click " << i + 1;
    ASSERT_TRUE(alive());
    click(main_win, PTT_X, PTT_Y);  // PTT off again
  }
  exit_by_menu();
}

// The Misc menu pulled down while a change is finishing, just before the
// radio's answer to the handshake is read: the menu stays in sight over the
// main window, which that answer shows, and the menu still answers Escape.
TEST_F(PortChanges, AMenuPulledDownDuringAChangeStaysInSight) {
  start();
  ASSERT_FALSE(ports.empty());
  // After the handshake command has reached the radio, the change waits for
  // the first timer, then the answer is read 0.2 s later: the clicks land
  // before, within and after that span.
  const double offsets[] = {0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4};
  for (size_t i = 0; i < sizeof offsets / sizeof *offsets; i++) {
    SCOPED_TRACE(offsets[i]);
    SimRadio &to = i % 2 == 0 ? *radio2 : *radio1;
    auto handshakes = [&] {
      auto c = to.commands();
      return std::count(c.begin(), c.end(), "uFL1;");
    };
    const auto before = handshakes();
    pick(i % 2 == 0 ? RADIO2 : RADIO1, 0.15);
    for (double end = now_monotonic() + 10; handshakes() == before && now_monotonic() < end;)
      pause_for(0.01);
    ASSERT_GT(handshakes(), before);
    pause_for(offsets[i]);
    misc();
    EXPECT_TRUE(eventually([] { return menu_shown(); }, 5));
    // The answer has been read and the main window shown by now.
    pause_for(2.0);
    EXPECT_TRUE(menu_shown());
    shell("xdotool key Escape");
    EXPECT_TRUE(eventually([] { return !menu_shown(); }, 5));
    ASSERT_TRUE(alive());
  }
  exit_by_menu();
}

// Radio 1, radio 2 and radio 1 again in quick succession: the last pick is
// the port in use.  Radio 1 is polled, radio 2 hears nothing more and its
// port is free again, with no lock file left behind.
TEST_F(PortChanges, AfterQuickPicksOnlyTheLastPortIsInUse) {
  start();
  ASSERT_FALSE(ports.empty());
  for (double gap : {0.15, 0.05}) {
    SCOPED_TRACE(gap);
    pick(RADIO1, gap);
    pick(RADIO2, gap);
    pick(RADIO1, gap);
    // A change takes about two seconds, and at most three run; with room.
    pause_for(9.0);
    ASSERT_TRUE(alive());
    const size_t one = radio1->commands().size(), two = radio2->commands().size();
    pause_for(2.5);
    EXPECT_NE(commands_since(*radio1, one).find("uLA;uLB;"), std::string::npos);
    EXPECT_EQ(commands_since(*radio2, two), "");
    EXPECT_TRUE(exists(lock_file(*radio1)));
    EXPECT_FALSE(exists(lock_file(*radio2)));
  }
  exit_by_menu();
}

// A transmit switch on, then another radio, none, or the same radio again
// picked: the radio in use is let go first, as the shut-down lets it go.
// The switch goes off and the radio leaves CAT mode before its port is
// closed and given back; the program shows the switch off and Sonvek hears
// "main.rx" for PTT; and the next radio is never told to switch off what it
// never heard switched on, not even at Exit.  The radio picked is read as
// at start-up once it answers, and chooses VFO A as it reports.
#define SYNCHRONISED "uMD;uRE;uSE;uKS;uKT;uVE;uME;uCV;uKS;uDOF;uSA;"
TEST_F(PortChanges, TheRadioLeftBehindIsSwitchedOffAndLeavesCatMode) {
  struct Case {
    const char *what;
    int switch_x;
    const char *on, *off;
    bool ptt;
    Row to;
    // What each radio hears from the switch on to the end, less the poll.
    const char *radio1, *radio2;
  } cases[] = {
    {"PTT, then radio 2", PTT_X, "uXS;", "uXE;", true, RADIO2, "uXS;uXE;uFL0;",
     "uFL1;" SYNCHRONISED "uFL0;"},
    {"Tune, then radio 2", TUNE_X, "uTS;", "uTE;", false, RADIO2, "uTS;uTE;uFL0;",
     "uFL1;" SYNCHRONISED "uFL0;"},
    {"PTT, then NONE", PTT_X, "uXS;", "uXE;", true, NONE, "uXS;uXE;uFL0;", ""},
    {"PTT, then radio 1 again", PTT_X, "uXS;", "uXE;", true, RADIO1,
     "uXS;uXE;uFL0;uFL1;" SYNCHRONISED "uFL0;", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CompanionStandin sonvek(false, 7362);
    const std::string settings = radio1->control("termios");
    start();
    ASSERT_FALSE(ports.empty());
    // Online with Sonvek, so that it is told of PTT.
    ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.set_modes"); }, 10));
    const std::string off_look = transmit_look(c.switch_x);
    const size_t mark1 = radio1->commands().size(), mark2 = radio2->commands().size();
    click(main_win, c.switch_x, PTT_Y);
    ASSERT_TRUE(eventually([&] { return commands_without_poll(*radio1, mark1) == c.on; }, 3));
    if (c.ptt) {
      ASSERT_TRUE(eventually([&] { return sonvek.heard("main.tx"); }, 3));
    }
    const size_t told = sonvek.calls().size();

    pick(c.to, 0.15);
    if (c.to == NONE) {
      ASSERT_TRUE(eventually([&] { return !exists(lock_file(*radio1)); }, 10));
      pause_for(2.5);  // the handshake's pause and wait
    } else {
      const SimRadio &next = c.to == RADIO1 ? *radio1 : *radio2;
      const size_t from = c.to == RADIO1 ? mark1 : mark2;
      // Synchronised, down to the VFO chosen as the radio reports it.
      ASSERT_TRUE(eventually([&] { return heard_after_handshake(next, from, "uSA;"); }, 10));
    }
    ASSERT_TRUE(alive());
    const std::string let_go = std::string(c.on) + c.off + "uFL0;";
    if (c.to == RADIO1) {
      EXPECT_EQ(commands_without_poll(*radio1, mark1).rfind(let_go + "uFL1;", 0), 0u);
    } else {
      EXPECT_EQ(commands_without_poll(*radio1, mark1), let_go);
    }
    if (c.to != RADIO1) {
      // Closed and given back.
      EXPECT_FALSE(exists(lock_file(*radio1)));
      EXPECT_EQ(radio1->control("termios"), settings);
    }
    EXPECT_EQ(sonvek.heard("main.rx", told), c.ptt);
    EXPECT_EQ(transmit_look(c.switch_x), off_look);

    exit_by_menu();
    pause_for(0.3);
    EXPECT_EQ(commands_without_poll(*radio1, mark1), c.radio1);
    EXPECT_EQ(commands_without_poll(*radio2, mark2), c.radio2);
  }
}
#undef SYNCHRONISED

// PTT on and Channels clicked on radio 1, then radio 2 picked while the
// tables are read out.  The two radios hold different tables.  The pick
// ends the read-out: within a second radio 1 hears "uXE;" and "uFL0;", and
// its tables are not listed.  Once the change is done, no table is listed
// and none of radio 1's reaches radio 2: a click on every line the channel
// window may still list writes nothing of radio 1's into radio 2, which is
// sent no table command at all.  Opened again, the window lists radio 2's
// own tables, and a click writes radio 2's own channel back.
TEST_F(PortChanges, OneRadiosChannelTablesAreNeverWrittenToTheOther) {
  std::vector<std::string> radio1_entries;
  for (int ch = 0; ch < 10; ch++) {
    const int f1 = 3500000 + 1000 * ch, f2 = 14000000 + 1000 * ch;
    ASSERT_EQ(radio1->control("channel 0 " + std::to_string(ch) + " 3 " + std::to_string(f1)), "ok");
    ASSERT_EQ(radio2->control("channel 0 " + std::to_string(ch) + " 1 " + std::to_string(f2)), "ok");
    char entry[32];
    snprintf(entry, sizeof entry, "0%d3%08d;", ch, f1);
    radio1_entries.push_back(entry);
  }
  // What radio 2 was sent of radio 1's tables.
  auto radio1_in_radio2 = [&](size_t from) {
    std::string found;
    auto all = radio2->commands();
    for (size_t i = from; i < all.size(); i++)
      for (const std::string &e : radio1_entries)
        if (all[i] == "uTD" + e || all[i] == "uTL" + e) found += all[i];
    return found;
  };

  start();
  ASSERT_FALSE(ports.empty());
  // Out of the way of the channel window, which opens beside the main window.
  shell("xdotool windowmove " + ports + " " + std::to_string(PORTS_X) + " 600");
  pause_for(0.5);
  const size_t mark1 = radio1->commands().size(), mark2 = radio2->commands().size();
  click(main_win, PTT_X, PTT_Y);
  ASSERT_TRUE(eventually([&] { return commands_without_poll(*radio1, mark1) == "uXS;"; }, 3));
  const double clicked = now_monotonic();
  click(main_win, CHANNELS_X, CHANNELS_Y);
  auto heard = [](const SimRadio &radio, size_t from, const char *what) {
    return commands_since(radio, from).find(what) != std::string::npos;
  };
  ASSERT_TRUE(eventually([&] { return heard(*radio1, mark1, "uTU0;"); }, 5));
  const LetGo t = pick_radio2_timed("during the read-out");
  EXPECT_GE(t.off, 0);
  ASSERT_GE(t.left, 0);
  EXPECT_LT(t.left, 1.5);  // a second, and the click's own way to the program
  EXPECT_EQ(commands_since(*radio1, mark1).find("uMT"), std::string::npos);
  ASSERT_TRUE(eventually([&] { return polled_after_handshake(*radio2, mark2); }, 15));
  // The read-out's 4.4 s would be over too, with room.
  pause_for(std::max(1.0, clicked + 6.5 - now_monotonic()));
  ASSERT_TRUE(alive());

  EXPECT_FALSE(visible("Memory Channels"));
  const std::string listed = window("Memory Channels", 1);
  if (!listed.empty())
    for (int n = 1; n <= 10; n++) click(listed, LINE_X, line_y(n));
  pause_for(0.5);
  EXPECT_EQ(radio1_in_radio2(mark2), "");
  for (const char *table : {"uTU", "uMT", "uTD", "uTL"})
    EXPECT_EQ(commands_since(*radio2, mark2).find(table), std::string::npos) << table;

  const size_t asked = radio2->commands().size();
  click(main_win, CHANNELS_X, CHANNELS_Y);
  ASSERT_TRUE(eventually([&] { return heard(*radio2, asked, "uMT0;"); }, 10));
  const std::string channels = window("Memory Channels", 5);
  ASSERT_FALSE(channels.empty());
  const size_t listed_at = radio2->commands().size();
  click(channels, LINE_X, line_y(4));
  auto written = [&] { return commands_without_poll(*radio2, listed_at); };
  EXPECT_TRUE(eventually([&] { return written() == "uTD03114003000;"; }, 3)) << written();
  EXPECT_EQ(radio1_in_radio2(mark2), "");
  exit_by_menu();
}

// Radio 2 picked while radio 1 keys a CW message: the send gate holds back
// every command but "uXE;" and "uTE;" meanwhile.  PTT goes off at once, and
// Sonvek hears "main.rx"; then the change waits until the message is over,
// by radio 1's "uSM" report (within a second of it) or by the transmit
// count running out, and only then radio 1 hears "uFL0;", and its port is
// let go.  Radio 2 is reached after that.
TEST_F(PortChanges, ACwMessageBeingKeyedEndsBeforeTheRadioIsLetGo) {
  struct Case {
    const char *what;
    bool ptt;
    bool reported;  // radio 1 reports the message keyed, 3 s after it came
  } cases[] = {
    {"reported", false, true},
    {"reported, PTT on", true, true},
    {"never reported, PTT on", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    radio1.reset(new SimRadio({"--sm-delay", "3"}));
    PrivateDev::get().link("ttyUSB0", radio1->path());
    ASSERT_EQ(radio1->control("set mode 2"), "ok");  // " CW", read by the start-up
    if (!c.reported) {
      ASSERT_EQ(radio1->control("reply uSMCQ;"), "ok");
    }
    CompanionStandin sonvek(false, 7362);
    start();
    ASSERT_FALSE(ports.empty());
    ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.set_modes"); }, 10));
    const size_t mark1 = radio1->commands().size(), mark2 = radio2->commands().size();
    if (c.ptt) {
      click(main_win, PTT_X, PTT_Y);
      ASSERT_TRUE(eventually([&] { return commands_without_poll(*radio1, mark1) == "uXS;"; }, 3));
      ASSERT_TRUE(eventually([&] { return sonvek.heard("main.tx"); }, 3));
    }
    const size_t told = sonvek.calls().size();
    click(main_win, 205, 37);  // "Message"
    const std::string cw = window("Tavik CW Message Manager");
    ASSERT_FALSE(cw.empty());
    click(cw, 300, 160);  // the text line
    shell("xdotool type --delay 20 cq && xdotool key Return");
    ASSERT_TRUE(eventually([&] { return heard_at(*radio1, "uSMCQ;") > 0; }, 3));
    const double keyed = heard_at(*radio1, "uSMCQ;");

    const double picked = now_monotonic();
    pick(RADIO2, 0.15);
    if (c.ptt) {
      EXPECT_TRUE(eventually([&] { return heard_at(*radio1, "uXE;", picked) > 0; }, 1.5));
      EXPECT_TRUE(eventually([&] { return sonvek.heard("main.rx", told); }, 1.5));
    }
    // The message takes 3 s; the count of a 2-letter text at 20 words per
    // minute is 7 one-second ticks, the first of them within a second of the
    // message: it runs out 6 to 7 s after it.  Its end is taken as 5 s after
    // the message, well clear of the tick and of the time the simulated
    // radio logs, and still far from a radio let go at once.
    ASSERT_TRUE(eventually([&] { return polled_after_handshake(*radio2, mark2); }, 15));
    ASSERT_TRUE(alive());
    const double off = heard_at(*radio1, "uXE;", picked), left = heard_at(*radio1, "uFL0;", picked);
    const double over = c.reported ? sent_at(*radio1, "uSM;", keyed) : keyed + 5.0;
    std::printf("[ timing ] %s: keyed %.2f s before the pick; uXE; %.2f s, the end %.2f s, uFL0; "
                "%.2f s after it\n",
                c.what, picked - keyed, off < 0 ? -1 : off - picked, over < 0 ? -1 : over - picked,
                left < 0 ? -1 : left - picked);
    EXPECT_EQ(commands_without_poll(*radio1, mark1),
              std::string(c.ptt ? "uXS;uSMCQ;uXE;" : "uSMCQ;") + "uFL0;");
    EXPECT_GT(left, 0);
    EXPECT_GT(left, over);
    // The report ends the wait: the count is not waited out.
    if (c.reported) {
      EXPECT_LT(left - over, 1.0);
    }
    EXPECT_LT(left, heard_at(*radio2, "uFL1;", picked));
    if (c.ptt) {
      EXPECT_LT(off, over);
    }
    EXPECT_FALSE(exists(lock_file(*radio1)));
    exit_by_menu();
  }
}

// Radio 2 picked from radio 1, which is in USB: radio 2 is read as a radio
// is at start-up, its mode first, and the mode selector shows its mode (so
// does what Sonvek is told).  PTT is judged by radio 2's own mode: refused
// in SWL, also before radio 2 has reported it, and let through in USB.
TEST_F(PortChanges, TheNextRadioIsReadAsAtStartUpAndKeyedByItsOwnMode) {
  struct Case {
    const char *what;
    int mode;
    bool slow;  // radio 2 reports its mode only after a first PTT click
    const char *shown;  // what Sonvek hears of the mode
    bool keyed;
  } cases[] = {
    {"radio 2 in SWL", 5, false, "SWL", false},
    {"radio 2 in SWL, slow to report it", 5, true, "SWL", false},
    {"radio 2 in USB", 0, false, "USB", true},
  };
  const std::string synchronised = "uMD;uRE;uSE;uKS;uKT;uVE;uME;uLA;uLB;uCV;uKS;uDOF;";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(radio2->control("set mode " + std::to_string(c.mode)), "ok");
    ASSERT_EQ(radio2->control(c.slow ? "reply uMD;" : "forget uMD;"), "ok");
    CompanionStandin sonvek(false, 7362);
    start();
    ASSERT_FALSE(ports.empty());
    ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.set_modes"); }, 10));
    const std::string usb_look = region(main_win, 337, 29, 40, 17);
    const size_t mark2 = radio2->commands().size();

    pick(RADIO2, 0.15);
    ASSERT_TRUE(eventually([&] { return polled_after_handshake(*radio2, mark2); }, 10));
    pause_for(0.5);
    ASSERT_TRUE(alive());
    // After the handshake, whose reply may come after a first poll.
    const std::string heard = commands_since(*radio2, mark2);
    EXPECT_NE(heard.find(synchronised, heard.find("uFL1;")), std::string::npos) << heard;
    auto keyed_radio2 = [&](size_t from) {
      return commands_since(*radio2, from).find("uXS;") != std::string::npos;
    };
    if (c.slow) {
      const size_t before = radio2->commands().size();
      click(main_win, PTT_X, PTT_Y);
      pause_for(0.5);
      EXPECT_FALSE(keyed_radio2(before)) << "keyed by radio 1's mode";
      ASSERT_EQ(radio2->control("send uMD" + std::to_string(c.mode) + ";"), "ok");
      pause_for(0.5);
    }
    auto mode_told = [&] {
      for (const StandinCall &call : sonvek.calls())
        if (call.method == "rig.set_mode" && call.params.find(c.shown) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(eventually(mode_told, 3));
    // Drawn by now, also on a loaded machine, where Sonvek may hear the mode
    // before the window shows it.
    EXPECT_TRUE(eventually([&] { return (region(main_win, 337, 29, 40, 17) == usb_look) == (c.mode == 0); }, 3));
    const size_t before = radio2->commands().size();
    click(main_win, PTT_X, PTT_Y);
    if (c.keyed) {
      EXPECT_TRUE(eventually([&] { return keyed_radio2(before); }, 3));
      click(main_win, PTT_X, PTT_Y);
    } else {
      pause_for(0.5);
      EXPECT_FALSE(keyed_radio2(before));
    }
    exit_by_menu();
  }
}

// Radio 1 keeps the decoder busy, each of its replies decoded with a wait
// of 0.1 s: a hundred of them queued at once, or fifteen a second without
// end.  PTT is on when radio 2 is picked: within 2 s radio 1 hears "uXE;"
// and "uFL0;", and radio 2 is reached.
TEST_F(PortChanges, ARadioThatKeepsTheDecoderBusyIsLetGoWithinASecond) {
  struct Case {
    const char *what;
    std::string control;
  } cases[] = {
    {"100 replies queued", [] {
       std::string burst = "send ";
       for (int i = 0; i < 100; i++) burst += "uKS0020;";
       return burst;
     }()},
    {"15 replies a second", "repeat 0.0667 uKS0020;"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start();
    ASSERT_FALSE(ports.empty());
    const size_t mark1 = radio1->commands().size(), mark2 = radio2->commands().size();
    click(main_win, PTT_X, PTT_Y);
    ASSERT_TRUE(eventually([&] { return commands_without_poll(*radio1, mark1) == "uXS;"; }, 3));
    ASSERT_EQ(radio1->control(c.control), "ok");
    pause_for(1.0);  // the decoder is at it

    const LetGo t = pick_radio2_timed(c.what);
    EXPECT_GE(t.off, 0);
    EXPECT_LT(t.off, 2.0);
    EXPECT_GE(t.left, 0);
    EXPECT_LT(t.left, 2.0);
    EXPECT_TRUE(eventually([&] { return polled_after_handshake(*radio2, mark2); }, 10));
    ASSERT_EQ(radio1->control("repeat 0"), "ok");
    ASSERT_TRUE(alive());
    exit_by_menu();
    // The next row starts on radio 1 again.
    pause_for(0.5);
  }
}

}  // namespace
