// What a desktop reads of the program's windows to tell them apart from
// other programs': the X class, which the desktop entry names
// (StartupWMClass=tavik) so that the windows are grouped under it and shown
// with its icon.  Read with xprop, as a desktop's tools read it.
#include "program_harness.h"

namespace {

const char MAIN[] = "Tavik Remote Control Program - V 0.10.00";

// FLTK writes the class it is given as the instance and, capitalised, as
// the class proper; desktops match the entry's StartupWMClass against either.
const char TAVIK_CLASS[] = "WM_CLASS(STRING) = \"tavik\", \"Tavik\"";

std::string wm_class(const std::string &win) { return shell("xprop -id " + win + " WM_CLASS"); }

// A radio that never answers: the handshake gives up and shows the main
// window and the ports dialog, with the information window still up, and
// the buttons of the main window open two windows more.  Each of them, the
// first ones shown by the program itself and the later ones by the operator,
// carries the program's class.
TEST_F(ProgramRun, EveryWindowCarriesTheProgramsXClass) {
  SimRadio radio({"--silent"});
  prefer_port(radio.path());
  TavikProcess tavik(home);
  ASSERT_FALSE(window("Configure Ports", 20).empty());
  const std::string main = window(MAIN);
  ASSERT_FALSE(main.empty());
  // Without a window manager the windows the program shows first all stand
  // at the screen's corner, over the main window's buttons.
  shell("xdotool windowmove " + main + " 0 600");
  pause_for(0.3);

  struct Shown {
    const char *title;
    int x, y;  // the main window's button that opens it; none when 0
  };
  const Shown windows[] = {
      {MAIN, 0, 0},
      {"Configure Ports", 0, 0},
      {"Information", 0, 0},
      {"Tavik Memory Manager", 287, 37},
      {"Tavik CW Message Manager", 205, 37},
  };
  for (const Shown &w : windows) {
    if (w.x) click(main, w.x, w.y);
    const std::string id = window(w.title);
    ASSERT_FALSE(id.empty()) << w.title;
    EXPECT_EQ(wm_class(id), TAVIK_CLASS) << w.title;
  }
}

}  // namespace
