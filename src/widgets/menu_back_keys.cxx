#include "menu_back_keys.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Window.H>

namespace {

// A pulled-down menu holds the grab, in a window of the menus' own kind, for
// as long as it is open: every key goes to it then.
bool menu_pulled_down() {
  Fl_Window *grab = Fl::grab();
  return grab && dynamic_cast<Fl_Menu_Window *>(grab);
}

int dispatch(int event, Fl_Window *window) {
  if (event == FL_KEYBOARD && menu_pulled_down()) {
    const int key = Fl::event_key();
    if (key == FL_BackSpace || (key == FL_Tab && Fl::event_shift()))
      Fl::e_keysym = FL_Up;
  }
  return Fl::handle_(event, window);
}

}  // namespace

void guard_menu_back_keys() { Fl::event_dispatch(dispatch); }
