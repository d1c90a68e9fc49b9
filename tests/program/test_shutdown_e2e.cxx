// The operator's VFO actions and a frequency being typed, end to end: an
// action that sets a VFO ends the typing in its display.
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
