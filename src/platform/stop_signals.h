// SIGTERM (a logout, kill, a service manager), SIGINT (Ctrl+C in the
// terminal that started the program) and SIGHUP (that terminal closed) ask
// the program to end.  Ending it well takes the event loop: switch the
// transmitter off, save, take the radio out of CAT mode.  A signal handler
// may do almost nothing, so it only writes one byte into a pipe that the
// event loop watches.
//
// Stop signals come in bursts: a terminal that closes sends two hang-ups
// within milliseconds (the shell passes one on, the kernel sends another
// when the shell ends), and a service manager's SIGTERM may be followed by
// an impatient Ctrl+C.  So every signal that comes soon after the first is
// the same request.  Only one that comes late_stop_seconds or more after
// the first, when the shut-down has plainly hung, ends the program at once,
// with its default action; and while the steps that must never be cut short
// run (hold_late_stop), even that one waits for them to end, and then ends
// the program through exit(), as the shut-down would have.
//
// A signal the program was started with ignored (nohup, a background job)
// stays ignored.
#pragma once

#include <signal.h>

constexpr double late_stop_seconds = 3.0;

// Installs the handlers.  The pipe's read end, to be watched for reading;
// -1 when no pipe could be made, and the signals keep their default action.
int watch_stop_signals();

// The kernel hands a signal to any thread that does not hold it back, but
// the handler keeps its state in plain data and holds the stop signals back
// only on the thread it runs on: it must never run on two threads at once.
// A thread about to be started is therefore to leave them to the window's
// thread: this holds them back on the calling thread, for the new thread to
// inherit, and gives the mask to put back once it has been started.
sigset_t hold_back_stop_signals();

// Empties the pipe; true when a stop signal had been written into it.
bool take_stop_signal(int fd);

// Brackets steps that a late stop signal must not cut short.  One that comes
// meanwhile ends the program as soon as release_late_stop() is called, with
// exit(status): static destructors still run, so that the serial port gets
// its settings back and its lock file is removed.  A process that ends by
// exit() while the hold stays is not cut short by a late signal either.
void hold_late_stop();
void release_late_stop(int status);
