// What the program has to say goes to standard error, and most of it is
// said on the way out: a save that failed, the display lost.  Whatever
// standard error is, saying it must neither hold the program up nor end it
// before the radio is switched off and the files are saved.  A pipe that
// nobody reads would block the write for good; one whose reader has gone
// (`tavik 2>&1 | tee log`, the tee ended with the session) would end the
// process with SIGPIPE.
#pragma once

#include <string>

// SIGPIPE ignored for good, so that a write to a pipe or socket whose reader
// has gone fails with EPIPE instead of ending the process.  FLTK's warnings
// and errors, and the C++ runtime's report of an uncaught exception, which
// they would print with a write that may block, written as diagnostic lines
// instead; the uncaught exception then aborts the process as before.
void keep_standard_error_harmless();

// Writes `text` and a line end to standard error in one write, when standard
// error takes it at once; otherwise the line is dropped.  A text longer than
// a pipe takes in one piece is cut.
void print_diagnostic(const std::string &text);
