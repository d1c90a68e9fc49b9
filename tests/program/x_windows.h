// What the X server shows, asked of it directly: the tests look at windows
// that the program does not name, such as a pulled-down menu.
#pragma once

#include "program_harness.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

// The mapped and viewable windows directly under `parent` (the root window
// when 0), bottom of the stacking order first, into `out`; false when the
// display did not answer.  Windows may go away while they are looked at;
// such errors are ignored.  The X server resets when its last client leaves
// and refuses connections meanwhile, so the connection is tried again for
// a while.
inline bool viewable_children(std::vector<XWindowAttributes> &out, unsigned long parent = 0) {
  out.clear();
  Display *dpy = XOpenDisplay(nullptr);
  for (double end = now_monotonic() + 5; !dpy && now_monotonic() < end; pause_for(0.1))
    dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  XErrorHandler before = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  Window root, up, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(dpy, parent ? parent : DefaultRootWindow(dpy), &root, &up, &kids, &n)) {
    for (unsigned i = 0; i < n; i++) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable) out.push_back(a);
    }
    if (kids) XFree(kids);
  }
  XSync(dpy, False);
  XSetErrorHandler(before);
  XCloseDisplay(dpy);
  return true;
}

// Whether a pulled-down menu is on the screen and nothing covers it: FLTK
// shows it as a top-level window of its own that the program places itself
// (override-redirect).  The menu of four items is taller than any tooltip;
// File's menu, of one item, is told by `tallest` lower.
inline bool menu_shown(int tallest = 60) {
  std::vector<XWindowAttributes> windows;
  viewable_children(windows);
  bool shown = false;
  XWindowAttributes menu{};
  // Bottom first: a window later in the list is above the earlier ones.
  for (const XWindowAttributes &a : windows) {
    if (a.override_redirect && a.height >= tallest) {
      menu = a;
      shown = true;
    } else if (shown && a.x < menu.x + menu.width && menu.x < a.x + a.width &&
               a.y < menu.y + menu.height && menu.y < a.y + a.height) {
      shown = false;  // covered
    }
  }
  return shown;
}

// The pixels of a rectangle of a window, as the screen shows them, as a
// digest to compare.
inline std::string region(const std::string &win, int x, int y, int w, int h) {
  return shell("import -window " + win + " -crop " + std::to_string(w) + "x" + std::to_string(h) +
               "+" + std::to_string(x) + "+" + std::to_string(y) + " rgb:- | md5sum");
}
