// When the X display goes away (the desktop session ends, the display server
// crashes or is restarted) Xlib calls its I/O error handler and ends the
// process as soon as that returns; the handler FLTK installs ends it at once
// ("X I/O error", status 1).  FLTK's fatal errors end it the same way.
// Either way none of the program's own shut-down runs, and a radio left
// transmitting stays keyed.  The handlers here run the program's last words
// first, and say what happened only after them.
#pragma once

// A program that lost its display ends with status 1, as Xlib and FLTK end
// one, so that whatever started it can tell this from an ordinary exit (0),
// even though everything was switched off and saved.
constexpr int lost_display_status = 1;

// Opens FLTK's connection to the display if it is not open yet, then puts
// the handlers in place of FLTK's, which FLTK installs as it opens the
// display.  When the display is lost, or FLTK gives up, `last_words` runs
// once; it must make no X or drawing call, for the connection may be gone
// and the call would come straight back here.  The process then ends
// through exit(), so that static destructors still run (the serial port
// gets its settings back, its lock file is removed).
void on_lost_display(void (*last_words)());
