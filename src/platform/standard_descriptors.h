// A program started with its standard output or standard error closed (as
// `tavik >&- 2>&-`, or by a launcher or service wrapper that closes them)
// hands the lowest free descriptor numbers to the first files and pipes it
// opens: the stop signals' pipe would become descriptors 1 and 2, and the
// line of a failed save, written to standard error, would go into that pipe
// and be taken for a stop signal.  Any other file of the program could
// likewise receive what is said on standard error.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// none of the program's own files or pipes takes its place.  First thing at
// start-up, before anything else opens a descriptor.
void open_missing_standard_descriptors();
