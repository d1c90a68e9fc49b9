#include "lost_display.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void (*words)() = nullptr;

// Xlib ends the process when this returns, so it never does.
int on_io_error(Display *) {
  static bool lost = false;
  // The last words, or a destructor at exit, reached Xlib after all.
  if (lost) _exit(lost_display_status);
  lost = true;
  // What FLTK said in its place.
  std::fputs("X I/O error\n", stderr);
  if (words) words();
  std::exit(lost_display_status);
}

}  // namespace

void on_lost_display(void (*last_words)()) {
  words = last_words;
  fl_open_display();
  XSetIOErrorHandler(on_io_error);
}
