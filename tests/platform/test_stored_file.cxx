// The files kept between runs: read as lines, saved whole or not at all.
#include "stored_file.h"

#include "windows/file_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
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

} // namespace
