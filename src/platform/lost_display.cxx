#include "lost_display.h"

#include "diagnostics.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void (*words)() = nullptr;

// The last words, then what happened, then the exit.
[[noreturn]] void end_after_last_words(const char *what) {
  static bool ending = false;
  // The last words, or a destructor at exit, reached Xlib or FLTK's fatal
  // error after all.
  if (ending) _exit(lost_display_status);
  ending = true;
  if (words) words();
  print_diagnostic(what);
  std::exit(lost_display_status);
}

// Xlib ends the process when this returns, so it never does.
int on_io_error(Display *) {
  // What FLTK said in its place.
  end_after_last_words("X I/O error");
}

void on_fatal_error(const char *format, ...) {
  char what[1024];
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(what, sizeof what, format, args) < 0) what[0] = '\0';
  va_end(args);
  end_after_last_words(what);
}

}  // namespace

void on_lost_display(void (*last_words)()) {
  // A display that does not open ends the program before it has anything
  // to switch off or save: only what happened is said.
  Fl::fatal = on_fatal_error;
  fl_open_display();
  XSetIOErrorHandler(on_io_error);
  words = last_words;
}
