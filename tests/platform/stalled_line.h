// A serial line that no longer takes data, as the calls that let a port go
// see it, put in their way by the linker (--wrap): no pseudo-terminal holds
// output back, nor waits for it at close().
#pragma once

#include <string>
#include <sys/types.h>

// From now on the character device `dev` reports `queued` bytes still to
// leave (TIOCOUTQ), and close() waits for them as a serial driver does, up
// to `closing_wait_ms`, until they are discarded (tcflush of the output).
// Each such discard, tcsetattr and close of the device is noted, in order,
// as "discard", "settings" and "close", blank-separated.
void stall_line(dev_t dev, int queued, int closing_wait_ms);
// What has been noted since stall_line.
std::string stalled_line_calls();
