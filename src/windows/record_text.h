// Text forms of what the operator keeps: frequency-memory lines, CW message
// commands, memory-channel lines and commands.  Nothing here touches a
// widget, so the handlers of the memory, message and channel windows stay
// thin.  The files that hold memories and messages between runs are
// stored_file's.
#ifndef TAVIK_RECORD_TEXT_H
#define TAVIK_RECORD_TEXT_H

#include <cstddef>
#include <string>

// ---- small text helpers --------------------------------------------------

// `text` without the leading and trailing characters that occur in `set`.
std::string lt_trim(const char *text, const char *set);

// `text` with every line break (CR LF, CR or LF) replaced by `joiner`: a list
// line cannot hold a break, and a pasted one would split the entry in the file.
std::string join_lines(const std::string &text, const char *joiner);

// Letters a to z become A to Z; every other byte stays as it is.
std::string ascii_upper(std::string text);

// ---- frequency memories --------------------------------------------------

// The name a memory line stores for the mode selector's index and shown
// text: "USB", "LSB", "CW", "CWR", "SWU", "SWL" for 0 to 5, else the shown
// text with its blanks trimmed (so "CWP" is kept as "CWP").
std::string memory_mode_name(int index, const char *shown);

// The line Add appends: frequency, mode name and "new entry", TAB-separated.
std::string memory_line(long frequency, const std::string &mode_name);

// What Pick takes from a line.
struct MemoryPick {
    bool has_frequency = false;  // a leading number that fits a frequency
    int frequency = 0;
    bool has_tab = false;        // a line without TAB sets the frequency only
    bool has_mode_field = false; // a second TAB closes the mode field
    int mode = -1;               // 0 to 5, or -1 to leave the mode alone
};
MemoryPick memory_pick(const std::string &line);

// The tag shown for a line (after its last TAB, blanks trimmed); false when
// the line has no TAB.
bool memory_line_tag(const std::string &line, std::string &tag);

// The tag as typed made fit for a line: TABs become ",", line breaks ", ",
// blanks trimmed at both ends.
std::string memory_clean_tag(const char *typed);

// Replaces everything after the last TAB by `tag`; false (line unchanged)
// when the line has no TAB.
bool memory_replace_tag(std::string &line, const std::string &tag);

// ---- CW messages -----------------------------------------------------------

// Longest text that one "uSM" command carries.
const std::size_t CW_MESSAGE_MAX = 123;

// A text may go to the radio only when it is short enough for one command and
// holds no ";" (it would end the command and start another one at the radio)
// and no control character (CR and LF among them, DEL too), which is no text
// to key.
bool cw_message_sendable(const std::string &text);

// Seconds to wait for the radio's "uSM" reply to a command of
// `command_length` characters keyed at `wpm` words per minute.
int cw_transmit_timeout(std::size_t command_length, double wpm);

// ---- memory channels -------------------------------------------------------

// Mode texts of the channel lines, by mode index 0 to 5.
extern const char Channel_Mode_Text[6][4];

// The mode text of a stored mode; "???" for a mode the table does not name.
const char *channel_mode_text(int mode);

// "c:MMM-ffffffff": channel digit, mode text, frequency zero-padded to 8.
std::string channel_line(int channel, int mode, int frequency);

// The mode index 0 to 5 that a channel line shows, or -1.
int channel_line_mode(const std::string &line);

// The frequency text of a channel line (from its seventh character, whole).
std::string channel_line_frequency(const std::string &line);

// The 8-character frequency field of the channel commands: `digits`
// right-aligned and padded on the left with "0"; longer texts stay whole.
std::string channel_frequency_field(const std::string &digits);

// True when `text` is a channel frequency the radio can be sent: 1 to 10
// digits and nothing else, within 32 bits; the value goes to `frequency`.
bool channel_frequency_valid(const std::string &text, int &frequency);

// "uTD" or "uTL" with table, channel and mode digits, the frequency field
// and ";".
std::string channel_command(const char *verb, int table, int channel, int mode,
                            const std::string &field);

#endif
