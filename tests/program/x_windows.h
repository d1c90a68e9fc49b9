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

// The pixels of a rectangle of a window, as the screen shows them, as a
// digest to compare.
inline std::string region(const std::string &win, int x, int y, int w, int h) {
  return shell("import -window " + win + " -crop " + std::to_string(w) + "x" + std::to_string(h) +
               "+" + std::to_string(x) + "+" + std::to_string(y) + " rgb:- | md5sum");
}
