// Counts the read() and poll() calls that the code linked into a test makes
// on one descriptor.  The test's link wraps both (-Wl,--wrap=read,
// --wrap=poll); calls from shared libraries such as FLTK are not seen.
#pragma once

#include <string>

// The descriptor this process has open on `path`, or -1.
int descriptor_of(const std::string& path);

// Starts counting the calls on fd from zero.
void count_calls_on(int fd);
// The calls counted since.
long counted_calls();
