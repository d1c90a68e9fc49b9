// The files this program keeps between runs ("tavik.prefs", "memory.txt",
// "messages.txt"): reading them as lines and saving them.  Both the settings
// and the windows store through here.
#pragma once

#include <string>
#include <vector>

// Appends every non-empty line of the file to `lines`, whatever its length.
// A CR before the LF (a file written on Windows) is dropped.  False when the
// file cannot be opened; `lines` is then untouched.
bool read_text_lines(const std::string& path, std::vector<std::string>& lines);

// Replaces the file at `path` by `bytes`, whole or not at all: they go to a
// new file beside it, every write, the sync and the close are checked, and
// only then is the new file renamed over the old one.  A full disk or any
// other failure leaves what was stored before, byte for byte.  A symbolic
// link is followed: its target gets the new content and the link stays a
// link.  The file keeps the old one's permission bits.  False when anything
// failed.
bool replace_file(const std::string& path, const std::string& bytes);

// The lines, each ended by LF, stored with replace_file.
bool write_text_lines(const std::string& path, const std::vector<std::string>& lines);
