// The text forms of memories, CW messages and channels.
#include "record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ---- small text helpers -----------------------------------------------------

TEST(TextHelpers, Trim)
{
    // Only characters of set are stripped, and only from the two ends: a leading TAB survives a
    // blank set, inner blanks stay, and an all-blank string becomes empty.
    struct { const char *in, *set, *out; } cases[] = {
        {"  USB  ", " ", "USB"}, {"   ", " ", ""}, {"", " ", ""},
        {"\tUSB ", " ", "\tUSB"}, {"a b", " ", "a b"}, {"xxaxx", "x", "a"},
    };
    for (auto &c : cases)
        EXPECT_EQ(lt_trim(c.in, c.set), c.out) << '"' << c.in << '"';
}

TEST(TextHelpers, UpperCaseTouchesOnlyAsciiLetters)
{
    // The two bytes of the é are left untouched.
    EXPECT_EQ(ascii_upper("cq de k1abc/p \xc3\xa9 5nn?"), "CQ DE K1ABC/P \xc3\xa9 5NN?");
}

// ---- frequency memories -----------------------------------------------------

TEST(MemoryLine, AddStoresTheModeNameWithoutBlanks)
{
    // Indexes 0 to 5 give fixed names, and " CW" shows that blanks are dropped. Any other index
    // falls back to the shown text, so -1 with empty text gives an empty name.
    struct { int index; const char *shown; const char *name; } cases[] = {
        {0, "USB", "USB"}, {1, "LSB", "LSB"}, {2, " CW", "CW"}, {3, "CWR", "CWR"},
        {4, "SWU", "SWU"}, {5, "SWL", "SWL"},
        {6, "CWP", "CWP"},   // no slot for it: the selector's text
        {-1, "", ""},        // nothing selected
    };
    for (auto &c : cases)
        EXPECT_EQ(memory_mode_name(c.index, c.shown), c.name) << c.index;
    // The line is frequency, TAB, mode, TAB, then "new entry"; a negative frequency is written as
    // it stands.
    EXPECT_EQ(memory_line(14060000, "CW"), "14060000\tCW\tnew entry");
    EXPECT_EQ(memory_line(-5, "USB"), "-5\tUSB\tnew entry");
}

TEST(MemoryLine, PickReadsFrequencyAndMode)
{
    // Leading blanks, a plus sign and trailing junk around the number are allowed, but a value
    // beyond int range, or no number at all, leaves has_frequency false while the mode is still
    // read. An empty mode field means USB (0); an unknown name, or no second TAB, gives -1.
    struct { const char *line; bool has_f; int f; bool tab; bool field; int mode; } cases[] = {
        {"7040000\tUSB\tnew entry", true, 7040000, true, true, 0},
        {"7040000\tCW\tx", true, 7040000, true, true, 2},
        {"7040000\tCWR\tx", true, 7040000, true, true, 3},
        {"7040000\t SWL \tx", true, 7040000, true, true, 5},
        {"7040000\t\tx", true, 7040000, true, true, 0},        // empty name: USB
        {"7040000\tCWP\tx", true, 7040000, true, true, -1},    // mode left alone
        {"7040000\tAM\tx", true, 7040000, true, true, -1},
        {"7040000\tUSB", true, 7040000, true, false, -1},      // no second TAB
        {"7040000", true, 7040000, false, false, -1},          // frequency only
        {"  +3500000 junk\tLSB\tx", true, 3500000, true, true, 1},
        {"99999999999\tUSB\tx", false, 0, true, true, 0},     // does not fit
        {"2147483648\tUSB\tx", false, 0, true, true, 0},
        {"2147483647\tUSB\tx", true, 2147483647, true, true, 0},
        {"-2147483648\tUSB\tx", true, -2147483647 - 1, true, true, 0},
        {"tag only\tUSB\tx", false, 0, true, true, 0},
        {"", false, 0, false, false, -1},
    };
    for (auto &c : cases) {
        MemoryPick p = memory_pick(c.line);
        EXPECT_EQ(p.has_frequency, c.has_f) << c.line;
        // The frequency is compared only when one was found.
        if (c.has_f) {
            EXPECT_EQ(p.frequency, c.f) << c.line;
        }
        EXPECT_EQ(p.has_tab, c.tab) << c.line;
        EXPECT_EQ(p.has_mode_field, c.field) << c.line;
        EXPECT_EQ(p.mode, c.mode) << c.line;
    }
}

TEST(MemoryLine, TagIsShownCleanedAndReplaced)
{
    // Without a second TAB there is no tag: false is returned and tag keeps its old value. A found
    // tag is trimmed of blanks.
    std::string tag = "old";
    EXPECT_FALSE(memory_line_tag("7040000", tag));
    EXPECT_EQ(tag, "old");
    ASSERT_TRUE(memory_line_tag("7040000\tCW\t  DX net ", tag));
    EXPECT_EQ(tag, "DX net");

    // Cleaning trims the ends, turns an inner TAB into a comma, and turns each line break (CR LF,
    // LF or CR alike) into ", ".
    struct { const char *typed, *clean; } cases[] = {
        {"  net\tcontrol  ", "net,control"},
        {"   ", ""},
        {"line one\r\nline two\nthree\rfour", "line one, line two, three, four"},
    };
    for (auto &c : cases)
        EXPECT_EQ(memory_clean_tag(c.typed), c.clean) << c.typed;

    // Everything after the second TAB is replaced, even by an empty tag; a line without that TAB
    // is left as it is and false is returned.
    std::string line = "7040000\tCW\tnew entry";
    ASSERT_TRUE(memory_replace_tag(line, ""));
    EXPECT_EQ(line, "7040000\tCW\t");
    ASSERT_TRUE(memory_replace_tag(line, "net,control"));
    EXPECT_EQ(line, "7040000\tCW\tnet,control");
    line = "7040000";
    EXPECT_FALSE(memory_replace_tag(line, "x"));
    EXPECT_EQ(line, "7040000");
}

// ---- CW messages ------------------------------------------------------------

TEST(CwMessage, OnlyTextsThatMakeOneCommandAreSendable)
{
    // Up to 123 characters are accepted. A ';' is refused because it would end the command and
    // begin another one ("CQ;uXS"), and so is any control byte below 32 or 127.
    struct { std::string text; bool ok; } cases[] = {
        {"CQ TEST", true},
        {std::string(123, 'E'), true},
        {std::string(124, 'E'), false},
        {"CQ;uXS", false},
        {"CQ\rX", false},
        {"CQ\nX", false},
        {"CQ\x01X", false},
        {"CQ\x7fX", false},
        {"CQ\tX", false},
        {"CQ \x1f", false},
        {" !~/?=", true},
        {"CQ \xc3\xa9", true},  // bytes above 127 are not control characters
    };
    for (auto &c : cases)
        EXPECT_EQ(cw_message_sendable(c.text), c.ok) << c.text;
    // CR LF counts as a single break, so only one separator is put in its place.
    EXPECT_EQ(join_lines("CQ\r\nDE\nK1ABC", " "), "CQ DE K1ABC");
}

TEST(CwMessage, TimeoutFollowsLengthAndSpeed)
{
    // The length here counts 4 bytes more than the text itself, so 6 stands for a 2-character
    // message. The speed is held within 5 to 50 wpm, and a length of 0 still gives 1 second.
    struct { size_t length; double wpm; int seconds; } cases[] = {
        {6, 20, 7},     // 2-character text
        {21, 20, 21},   // 17 characters: single precision lands below 22
        {5, 50, 3},     // 1 character at top speed
        {6, 0, 25},     // no speed known: held to 5 wpm, never negative
        {6, -3, 25},
        {10, 100, 5},   // above the slider's range: held to 50 wpm
        {0, 50, 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(cw_transmit_timeout(c.length, c.wpm), c.seconds) << c.length << " @ " << c.wpm;
}

// ---- memory channels --------------------------------------------------------

TEST(ChannelLine, FormatAndParse)
{
    struct { int c, mode, freq; const char *line; } cases[] = {
        {3, 3, 7040000, "3:CWR-07040000"},
        {0, 2, 0, "0:CW -00000000"},
        {9, 5, 28000000, "9:SWL-28000000"},
        {4, 7, 7040000, "4:?\?\?-07040000"},    // a digit the radio may report
        {1, 0, 123456789, "1:USB-123456789"}, // more than 8 digits: whole
    };
    for (auto &c : cases) {
        std::string line = channel_line(c.c, c.mode, c.freq);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(channel_line_mode(line), c.mode <= 5 ? c.mode : -1) << line;
    }
    // The frequency is the text after '-', or empty when there is none.
    EXPECT_EQ(channel_line_frequency("1:USB-123456789"), "123456789");
    EXPECT_EQ(channel_line_frequency("3:CWR-07040000"), "07040000");
    EXPECT_EQ(channel_line_frequency("3:CW"), "");
    EXPECT_EQ(channel_line_mode("3:"), -1);
}

TEST(ChannelLine, FrequencyFieldAndCommand)
{
    // Fields are zero-padded to 8 digits, an empty text becomes all zeros, and longer texts stay
    // as they are.
    struct { const char *text, *field; } fields[] = {
        {"7040000", "07040000"}, {"1", "00000001"}, {"", "00000000"},
        {"14060000", "14060000"}, {"123456789", "123456789"},
    };
    for (auto &f : fields)
        EXPECT_EQ(channel_frequency_field(f.text), f.field) << f.text;

    // Each of the three numbers is written as one digit after the prefix, then comes the field and
    // a closing ';'.
    EXPECT_EQ(channel_command("uTD", 0, 3, 3, "07040000"), "uTD033" "07040000;");
    EXPECT_EQ(channel_command("uTL", 2, 9, 7, "123456789"), "uTL297123456789;");
}

TEST(ChannelLine, FrequencyFieldAcceptsOnlyDigitsWithin32Bits)
{
    // Only a non-empty run of decimal digits that fits in 2147483647 is accepted; a sign, blank,
    // dot or ';' is refused.
    struct { const char *text; bool ok; int value; } cases[] = {
        {"7040000", true, 7040000}, {"0", true, 0}, {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"99999999999", false, 0}, {"", false, 0},
        {"7040000;uXS", false, 0}, {" 7040000", false, 0}, {"-5", false, 0},
        {"+5", false, 0}, {"70.4", false, 0},
    };
    for (auto &c : cases) {
        int v = -1;
        EXPECT_EQ(channel_frequency_valid(c.text, v), c.ok) << c.text;
        // v is compared only when the text was accepted.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

} // namespace
