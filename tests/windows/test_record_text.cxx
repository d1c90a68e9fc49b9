// The text forms of memories, CW messages and channels, and the line files.
#include "record_text.h"

#include "file_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/tavik-records-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const char *name) const { return path + "/" + name; }
};

// The names in a folder, sorted: what a save left behind.
std::vector<std::string> names_in(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---- line files -------------------------------------------------------------

TEST(LineFile, ReadsLongLinesWholeDropsCrAndEmptyLinesAndWritesThemBackAsLf)
{
    TempDir dir;
    const std::string file = dir.file("memory.txt");
    const std::string longtag(5000, 'x');
    spit(file, "7040000\tCW\t" + longtag + "\r\n\r\n\n14060000\tUSB\t\xc3\xa9t\xc3\xa9\nno end");

    std::vector<std::string> lines{"kept"};
    ASSERT_TRUE(read_text_lines(file, lines));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_EQ(lines[1], "7040000\tCW\t" + longtag);
    EXPECT_EQ(lines[2], "14060000\tUSB\t\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(lines[3], "no end");

    lines.erase(lines.begin());
    ASSERT_TRUE(write_text_lines(file, lines));
    EXPECT_EQ(slurp(file), "7040000\tCW\t" + longtag + "\n14060000\tUSB\t\xc3\xa9t\xc3\xa9\nno end\n");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"memory.txt"});
}

TEST(LineFile, MissingFileReadsAsNothing)
{
    TempDir dir;
    std::vector<std::string> lines{"kept"};
    EXPECT_FALSE(read_text_lines(dir.file("absent.txt"), lines));
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
}

TEST(LineFile, FailedWriteLeavesTheStoredFile)
{
    TempDir dir;
    const std::string file = dir.file("messages.txt");
    spit(file, "CQ CQ\n");

    // The disk fills up half way: a file-size limit stands in for it.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = write_text_lines(file, {std::string(3000, 'A'), std::string(3000, 'B')});
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(slurp(file), "CQ CQ\n");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"messages.txt"});

    // A folder where the file should be is not replaced.
    ASSERT_EQ(mkdir(dir.file("memory.txt").c_str(), 0700), 0);
    EXPECT_FALSE(write_text_lines(dir.file("memory.txt"), {"X"}));
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"memory.txt", "messages.txt"}));

    // A folder that does not exist.
    EXPECT_FALSE(write_text_lines(dir.file("no/such/memory.txt"), {"X"}));
}

// An operator may keep the files in a synced folder and link to them: a save
// goes to the link's target, the link stays, and so do the file's permissions.
TEST(LineFile, SaveGoesThroughLinksAndKeepsPermissions)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("data").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("synced").c_str(), 0700), 0);
    struct Case {
        const char *what;
        const char *link;       // the data folder's entry points here; "" for a plain file
        const char *target;     // the file that must get the content
        mode_t mode;            // the target's mode before the save; 0 for none
        mode_t expected_mode;
    } cases[] = {
        {"plain file", "", "data/f", 0600, 0600},
        {"relative link", "../synced/f", "synced/f", 0600, 0600},
        {"absolute link", "@/synced/g", "synced/g", 0640, 0640},
        {"link to a link", "../synced/h-link", "synced/h", 0604, 0604},
        {"dangling link", "../synced/new", "synced/new", 0, 0644},
        {"no file yet", "", "data/fresh", 0, 0644},
    };
    const mode_t mask = umask(022);
    ASSERT_EQ(symlink("h", dir.file("synced/h-link").c_str()), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = dir.file(c.target);
        std::string entry = std::string(c.link).empty() ? target : dir.file("data/entry");
        unlink(dir.file("data/entry").c_str());
        if (*c.link) {
            std::string to = c.link[0] == '@' ? dir.path + (c.link + 1) : c.link;
            ASSERT_EQ(symlink(to.c_str(), entry.c_str()), 0);
        }
        if (c.mode) {
            spit(target, "old\n");
            ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        }
        ASSERT_TRUE(write_text_lines(entry, {"new", "lines"}));
        EXPECT_EQ(slurp(target), "new\nlines\n");
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected_mode);
        if (*c.link) {
            ASSERT_EQ(lstat(entry.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
    }
    umask(mask);
    EXPECT_EQ(names_in(dir.file("synced")), (std::vector<std::string>{"f", "g", "h", "h-link", "new"}));

    // Links that go round in a circle name no file: nothing is written.
    ASSERT_EQ(symlink("loop-b", dir.file("data/loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", dir.file("data/loop-b").c_str()), 0);
    EXPECT_FALSE(write_text_lines(dir.file("data/loop-a"), {"X"}));
}

// ---- small text helpers -----------------------------------------------------

TEST(TextHelpers, Trim)
{
    struct { const char *in, *set, *out; } cases[] = {
        {"  USB  ", " ", "USB"}, {"   ", " ", ""}, {"", " ", ""},
        {"\tUSB ", " ", "\tUSB"}, {"a b", " ", "a b"}, {"xxaxx", "x", "a"},
    };
    for (auto &c : cases)
        EXPECT_EQ(lt_trim(c.in, c.set), c.out) << '"' << c.in << '"';
}

TEST(TextHelpers, UpperCaseTouchesOnlyAsciiLetters)
{
    EXPECT_EQ(ascii_upper("cq de k1abc/p \xc3\xa9 5nn?"), "CQ DE K1ABC/P \xc3\xa9 5NN?");
}

// ---- frequency memories -----------------------------------------------------

TEST(MemoryLine, AddStoresTheModeNameWithoutBlanks)
{
    struct { int index; const char *shown; const char *name; } cases[] = {
        {0, "USB", "USB"}, {1, "LSB", "LSB"}, {2, " CW", "CW"}, {3, "CWR", "CWR"},
        {4, "SWU", "SWU"}, {5, "SWL", "SWL"},
        {6, "CWP", "CWP"},   // no slot for it: the selector's text
        {-1, "", ""},        // nothing selected
    };
    for (auto &c : cases)
        EXPECT_EQ(memory_mode_name(c.index, c.shown), c.name) << c.index;
    EXPECT_EQ(memory_line(14060000, "CW"), "14060000\tCW\tnew entry");
    EXPECT_EQ(memory_line(-5, "USB"), "-5\tUSB\tnew entry");
}

TEST(MemoryLine, PickReadsFrequencyAndMode)
{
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
    std::string tag = "old";
    EXPECT_FALSE(memory_line_tag("7040000", tag));
    EXPECT_EQ(tag, "old");
    ASSERT_TRUE(memory_line_tag("7040000\tCW\t  DX net ", tag));
    EXPECT_EQ(tag, "DX net");

    struct { const char *typed, *clean; } cases[] = {
        {"  net\tcontrol  ", "net,control"},
        {"   ", ""},
        {"line one\r\nline two\nthree\rfour", "line one, line two, three, four"},
    };
    for (auto &c : cases)
        EXPECT_EQ(memory_clean_tag(c.typed), c.clean) << c.typed;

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
    struct { std::string text; bool ok; } cases[] = {
        {"CQ TEST", true},
        {std::string(123, 'E'), true},
        {std::string(124, 'E'), false},
        {"CQ;uXS", false},
        {"CQ\rX", false},
        {"CQ\nX", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(cw_message_sendable(c.text), c.ok) << c.text;
    EXPECT_EQ(join_lines("CQ\r\nDE\nK1ABC", " "), "CQ DE K1ABC");
}

TEST(CwMessage, TimeoutFollowsLengthAndSpeed)
{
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
    EXPECT_EQ(channel_line_frequency("1:USB-123456789"), "123456789");
    EXPECT_EQ(channel_line_frequency("3:CWR-07040000"), "07040000");
    EXPECT_EQ(channel_line_frequency("3:CW"), "");
    EXPECT_EQ(channel_line_mode("3:"), -1);
}

TEST(ChannelLine, FrequencyFieldAndCommand)
{
    struct { const char *text, *field; } fields[] = {
        {"7040000", "07040000"}, {"1", "00000001"}, {"", "00000000"},
        {"14060000", "14060000"}, {"123456789", "123456789"},
    };
    for (auto &f : fields)
        EXPECT_EQ(channel_frequency_field(f.text), f.field) << f.text;

    EXPECT_EQ(channel_command("uTD", 0, 3, 3, "07040000"), "uTD033" "07040000;");
    EXPECT_EQ(channel_command("uTL", 2, 9, 7, "123456789"), "uTL297123456789;");
}

TEST(ChannelLine, FrequencyFieldAcceptsOnlyDigitsWithin32Bits)
{
    struct { const char *text; bool ok; int value; } cases[] = {
        {"7040000", true, 7040000}, {"0", true, 0}, {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"99999999999", false, 0}, {"", false, 0},
        {"7040000;uXS", false, 0}, {" 7040000", false, 0}, {"-5", false, 0},
        {"+5", false, 0}, {"70.4", false, 0},
    };
    for (auto &c : cases) {
        int v = -1;
        EXPECT_EQ(channel_frequency_valid(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

} // namespace
