// Port changes in the ports dialog as an impatient operator makes them: the
// other radio's port picked again and again in quick succession, menus
// pulled down and the Sonvek address changed while a change is still
// connecting, then NONE.  The program lists only the usual device names, so
// the test gives it a /dev of its own in a private mount namespace, where
// /dev/ttyUSB0 and /dev/ttyUSB1 lead to two simulated radios, and a lock
// folder of its own, so that lock files of tests running beside it never
// meet its own.
#include "program_harness.h"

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

// The main window: its Misc menu and the PTT button.
const int MISC_X = 65, MISC_Y = 11;
const int PTT_X = 30, PTT_Y = 197;

// The lock file a port's holder keeps, by the name of the port's real device.
std::string lock_file(const SimRadio &radio) {
  std::string name = radio.path().substr(5);  // after "/dev/"
  for (char &c : name)
    if (c == '/') c = '_';
  return "/run/lock/LCK.." + name;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Whether a pulled-down menu is on the screen and nothing covers it: FLTK
// shows it as a top-level window of its own that the program places itself
// (override-redirect).  The menu of four items is taller than any tooltip.
bool menu_shown() {
  std::vector<XWindowAttributes> windows;
  viewable_children(windows);
  bool shown = false;
  XWindowAttributes menu{};
  // Bottom first: a window later in the list is above the earlier ones.
  for (const XWindowAttributes &a : windows) {
    if (a.override_redirect && a.height >= 60) {
      menu = a;
      shown = true;
    } else if (shown && a.x < menu.x + menu.width && menu.x < a.x + a.width &&
               a.y < menu.y + menu.height && menu.y < a.y + a.height) {
      shown = false;  // covered
    }
  }
  return shown;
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
    ASSERT_TRUE(eventually(menu_shown, 10));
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

  // File, Exit: the program ends in order.
  void exit_by_menu() {
    click(main_win, 15, 11);
    click(main_win, 25, 33);
    EXPECT_EQ(tavik->wait_exit(15), 0);
  }

  // The Misc menu opens on a click, and Escape closes it again.
  bool misc_opens() {
    if (!alive()) return false;
    misc();
    const bool opened = eventually(menu_shown, 8);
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
    EXPECT_TRUE(eventually(menu_shown, 5));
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

}  // namespace
