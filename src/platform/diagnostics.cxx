#include "diagnostics.h"

#include <FL/Fl.H>

#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <poll.h>
#include <unistd.h>

namespace {

// FLTK's own warnings and errors (an X protocol error among them), as one
// line each.  Neither ends the program.
void fltk_said(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n >= 0) print_diagnostic(text);
}

// A full pipe would otherwise turn the abort into a hang that keeps the
// port.
[[noreturn]] void report_uncaught() {
  std::string what = "terminate called without an active exception";
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception &x) {
      what = std::string("terminate called after an uncaught exception: ") + x.what();
    } catch (...) {
      what = "terminate called after an uncaught exception";
    }
  }
  print_diagnostic(what);
  std::abort();
}

}  // namespace

void keep_standard_error_harmless() {
  signal(SIGPIPE, SIG_IGN);
  Fl::warning = fltk_said;
  Fl::error = fltk_said;
  std::set_terminate(report_uncaught);
}

void print_diagnostic(const std::string &text) {
  // Up to PIPE_BUF bytes go into a pipe whole or not at all, and a pipe that
  // polls writable has room for them: the write cannot block.  The standard
  // error is shared with whoever started the program, so it is not made
  // non-blocking itself.
  std::string line = text.substr(0, PIPE_BUF - 1);
  line += '\n';
  pollfd out{STDERR_FILENO, POLLOUT, 0};
  // A pipe whose reader has gone polls POLLERR, and is left alone too.
  if (poll(&out, 1, 0) == 1 && out.revents == POLLOUT) {
    const ssize_t n = write(STDERR_FILENO, line.data(), line.size());
    (void)n;
  }
}
