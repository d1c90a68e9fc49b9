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

// Stores `bytes` as the file at `path`, or leaves what was stored and says
// so: a save that does not happen prints "<path>: not saved: <reason>" on
// standard error, once, and returns false.  The path is the caller's, not a
// link's target: the data folder's full name tells the operator which of
// the files, and of several profiles, it was.
//
// - A file this user may not write, or whose mode lets nobody write it (a
//   list the operator protected with chmod 444), is left as it is, even
//   when the user is root.
// - Normally the bytes go to a new file beside the old one, which takes the
//   old one's owner, group and permission bits, and every write, the sync
//   and the close are checked before it is renamed over the old one: a full
//   disk or any other failure leaves the old file byte for byte.
// - Where no such file can stand in for the old one (a list another user
//   owns, shared through a folder of the group or a sticky folder, a
//   folder the user may not write, or a file with further hard links), the
//   file is written in place.  The room for the new bytes is taken before
//   any old byte is overwritten: without it the file stays as it was.
// - A symbolic link is followed: its target gets the new content and the link
//   stays a link.
bool replace_file(const std::string& path, const std::string& bytes);

// The lines, each ended by LF, stored with replace_file.
bool write_text_lines(const std::string& path, const std::vector<std::string>& lines);
