// Keying the transmitter and the operator's VFO actions, end to end: a CW
// message being keyed never holds back switching off, and an action that
// sets a VFO ends a frequency being typed into its display.
#include "program_harness.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const char MAIN[] = "Tavik Remote Control Program - V 0.10.00";

// The pixels of a rectangle of a window, as the screen shows them.
std::string region(const std::string &win, int x, int y, int w, int h) {
  return shell("import -window " + win + " -crop " + std::to_string(w) + "x" + std::to_string(h) +
               "+" + std::to_string(x) + "+" + std::to_string(y) + " rgb:- | md5sum");
}

bool eventually(const std::function<bool()> &ok, double seconds) {
  for (double end = now_monotonic() + seconds; now_monotonic() < end; pause_for(0.1))
    if (ok()) return true;
  return ok();
}

class Shutdown : public ProgramRun {
protected:
  // Starts the program on `radio` and waits until the replies to the
  // start-up's commands have been decoded.
  std::string start(std::unique_ptr<TavikProcess> &tavik, SimRadio &radio) {
    prefer_port(radio.path());
    tavik.reset(new TavikProcess(home));
    std::string win = window(MAIN, 20);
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
