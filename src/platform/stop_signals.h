// SIGTERM (a logout, kill, a service manager), SIGINT (Ctrl+C in the
// terminal that started the program) and SIGHUP (that terminal closed) ask
// the program to end.  Ending it well takes the event loop: switch the
// transmitter off, save, take the radio out of CAT mode.  A signal handler
// may do almost nothing, so it only writes one byte into a pipe that the
// event loop watches.  A second such signal ends the program at once, so a
// shut-down that hangs can still be ended.  One that the program was started
// with ignored (nohup, a background job) stays ignored.
#pragma once

// Installs the handlers.  The pipe's read end, to be watched for reading;
// -1 when no pipe could be made, and the signals keep their default action.
int watch_stop_signals();

// Empties the pipe; true when a stop signal had been written into it.
bool take_stop_signal(int fd);
