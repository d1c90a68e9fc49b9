// The files kept between runs: read as lines, saved whole or not at all.
#include "stored_file.h"

#include "standard_error.h"
#include "tavik_spawn.h"
#include "windows/file_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// What `act` printed on standard error.
std::string stderr_of(const std::function<void()> &act)
{
    testing::internal::CaptureStderr();
    act();
    return testing::internal::GetCapturedStderr();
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
    bool ok = true;
    // Each failure says so once, with the file and the reason.
    const std::string said = stderr_of(
        [&] { ok = write_text_lines(file, {std::string(3000, 'A'), std::string(3000, 'B')}); });
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, file + ": not saved: File too large\n");
    EXPECT_EQ(slurp(file), "CQ CQ\n");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"messages.txt"});

    // A folder where the file should be is not replaced.
    ASSERT_EQ(mkdir(dir.file("memory.txt").c_str(), 0700), 0);
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(write_text_lines(dir.file("memory.txt"), {"X"})); }),
              dir.file("memory.txt") + ": not saved: Is a directory\n");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"memory.txt", "messages.txt"}));

    // A folder that does not exist.
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(write_text_lines(dir.file("no/such/memory.txt"), {"X"})); }),
              dir.file("no/such/memory.txt") + ": not saved: No such file or directory\n");
}

// Standard error is a pipe that nobody reads, and full: a failed save at exit
// goes on without its line rather than wait.
TEST(LineFile, AFailedSaveNeverWaitsForStandardError)
{
    TempDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
        StandardError full(StandardError::FULL_PIPE);
        if (full.give < 0)
            _exit(2);
        if (dup2(full.give, STDERR_FILENO) < 0)
            _exit(3);
        alarm(10);  // a save that waits is ended by SIGALRM
        _exit(write_text_lines(dir.file("no/such/memory.txt"), {"X"}) ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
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
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(write_text_lines(dir.file("data/loop-a"), {"X"})); }),
              dir.file("data/loop-a") + ": not saved: Too many levels of symbolic links\n");
}

// ---- a file written in place ------------------------------------------------

// Runs `prepare` as root and then `act` as the user nobody in a child process
// of its own, with a 64 KiB tmpfs mounted at `disk` in the child's own mount
// namespace.  What `act` returns, and what the child printed on standard
// error, come back through files opened before the child changed user.
struct ChildSaid {
    std::string result;
    std::string errors;
};
ChildSaid as_nobody_on_small_disk(const std::string &disk, const std::function<void()> &prepare,
                                  const std::function<std::string()> &act)
{
    TempDir out;
    const std::string result = out.file("result"), errors = out.file("errors");
    const pid_t pid = fork();
    if (pid == 0) {
        const int r = open(result.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int e = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool mounted = unshare(CLONE_NEWNS) == 0 &&
                             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             mount("tavik-small", disk.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
        if (r < 0 || e < 0 || !mounted)
            _exit(2);
        prepare();
        if (dup2(e, STDERR_FILENO) < 0 || !become_user(65534, 65534))
            _exit(3);
        const std::string said = act();
        _exit(write(r, said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 4);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return {slurp(result), slurp(errors)};
}

// A list shared from a folder the user may not write is written in place:
// a shorter list leaves no tail of the old one; a longer one that the disk
// has no room for stops before it has changed a byte; a protected one is not
// touched.
TEST(StoredFile, ListInAClosedFolderIsWrittenInPlaceOrNotAtAll)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: to mount a small disk, and to become a user mode bits hold for";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    const std::string disk = dir.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    const std::string shared = disk + "/shared";
    struct Case {
        const char *name;
        std::string old_bytes;
        mode_t mode;
        std::string new_bytes;
        bool saved;
    };
    // In this order: the shorter list gives pages back to the disk.
    const Case cases[] = {
        {"longer", std::string(4096, 'o'), 0644, std::string(8192, 'n'), false},
        {"shorter", std::string(8192, 'o'), 0640, "new\n", true},
        {"protected", "old\n", 0444, "new\n", false},
    };
    const ChildSaid said = as_nobody_on_small_disk(
        disk,
        [&] {
            mkdir(shared.c_str(), 0755);
            for (const Case &c : cases) {
                const std::string path = shared + "/" + c.name;
                spit(path, c.old_bytes);
                if (chown(path.c_str(), 65534, 65534) != 0 || chmod(path.c_str(), c.mode) != 0)
                    _exit(5);
            }
            chmod(shared.c_str(), 0555);
            // Every page of the disk taken.
            std::ofstream filler(disk + "/filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), block.size()))
                ;
        },
        [&] {
            std::string result;
            for (const Case &c : cases) {
                const std::string path = shared + "/" + c.name;
                struct stat before, after;
                stat(path.c_str(), &before);
                const bool saved = replace_file(path, c.new_bytes);
                stat(path.c_str(), &after);
                const std::string now = slurp(path);
                result += std::string(c.name) + (saved ? " saved" : " not saved") +
                          (now == c.new_bytes ? ", new bytes" : now == c.old_bytes ? ", old bytes" : ", mixed bytes") +
                          (after.st_ino == before.st_ino ? "" : ", another file") +
                          ((after.st_mode & 07777) == c.mode ? "" : ", mode changed") + "\n";
            }
            return result;
        });
    std::string expected;
    for (const Case &c : cases)
        expected += std::string(c.name) + (c.saved ? " saved, new bytes\n" : " not saved, old bytes\n");
    EXPECT_EQ(said.result, expected);
    EXPECT_EQ(said.errors, shared + "/longer: not saved: No space left on device\n" + shared +
                               "/protected: not saved: Permission denied\n");
}

} // namespace
