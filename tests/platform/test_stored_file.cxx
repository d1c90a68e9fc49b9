// The files kept between runs: read as lines, saved whole or not at all.
#include "stored_file.h"

#include "standard_error.h"
#include "tavik_spawn.h"
#include "windows/file_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// Lines of 50 characters, numbered, of `size` bytes in all: a list whose
// lines a cut would show.
std::string numbered(size_t size, char fill)
{
    std::string out;
    for (int i = 1; out.size() < size; ++i) {
        std::string line = std::to_string(i) + " ";
        line += std::string(49 - line.size(), fill) + "\n";
        out += line;
    }
    out.resize(size);
    return out;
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

// A file with a second name (a hard link) is saved under both, as one file;
// a file whose mode lets nobody write it is not saved, whoever the test runs
// as, root included, whom access() lets write anything.
TEST(LineFile, AHardLinkedFileStaysOneAndAFileNobodyMayWriteStaysAsItWas)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("other").c_str(), 0700), 0);
    struct Case {
        const char *name;
        mode_t mode;
        bool linked;  // a second name in the folder "other"
        bool saved;
    } cases[] = {
        {"linked", 0640, true, true},
        {"protected", 0444, false, false},
        {"protected and linked", 0400, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name), other = dir.file("other/") + c.name;
        spit(path, "old\n");
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (c.linked) {
            ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        }
        struct stat before, after;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        bool saved = false;
        const std::string said = stderr_of([&] { saved = write_text_lines(path, {"new"}); });
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(said, c.saved ? "" : path + ": not saved: Permission denied\n");
        EXPECT_EQ(slurp(path), c.saved ? "new\n" : "old\n");
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        if (c.linked) {
            EXPECT_EQ(slurp(other), slurp(path));
        }
    }
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"linked", "other", "protected", "protected and linked"}));
}

// ---- a file written in place ------------------------------------------------

// Runs `prepare` as root and then `act` in a child process of its own, once
// `become` has made it the user a save is tried as.  With a `disk`, the
// child has a mount namespace of its own with a 64 KiB tmpfs mounted there.
// What `act` returns, and what the child printed on standard error, come
// back through files opened before the child changed user.
struct ChildSaid {
    std::string result;
    std::string errors;
};
ChildSaid in_child(const std::string &disk, const std::function<void()> &prepare,
                   const std::function<bool()> &become, const std::function<std::string()> &act)
{
    TempDir out;
    const std::string result = out.file("result"), errors = out.file("errors");
    const pid_t pid = fork();
    if (pid == 0) {
        const int r = open(result.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int e = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool mounted = disk.empty() ||
                             (unshare(CLONE_NEWNS) == 0 &&
                              mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                              mount("tavik-small", disk.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0);
        if (r < 0 || e < 0 || !mounted)
            _exit(2);
        prepare();
        if (dup2(e, STDERR_FILENO) < 0 || !become())
            _exit(3);
        const std::string said = act();
        _exit(write(r, said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 4);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return {slurp(result), slurp(errors)};
}

bool become_nobody() { return become_user(65534, 65534); }

// From here on fallocate fails in this process as it does on a file system
// that cannot reserve room (some network and FUSE file systems).  The
// process makes native system calls only, so the call's number is enough.
bool refuse_fallocate()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 &&
           fallocate(-1, 0, 0, 1) != 0 && errno == EOPNOTSUPP;  // else EBADF
}

// A list shared from a folder the user may not write is written in place:
// a shorter list leaves no tail of the old one; a longer one that the disk
// has no room for stops before it has changed a byte, whether the file
// system can reserve the room or not; a protected one is not touched.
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
        {"longer", numbered(4000, 'o'), 0644, numbered(8500, 'n'), false},
        {"shorter", numbered(8192, 'o'), 0640, "new\n", true},
        {"protected", "old\n", 0444, "new\n", false},
    };
    const struct {
        const char *what;
        std::function<bool()> become;
    } file_systems[] = {
        {"room reserved", become_nobody},
        {"no room can be reserved", [] { return refuse_fallocate() && become_nobody(); }},
    };
    for (const auto &fs : file_systems) {
        SCOPED_TRACE(fs.what);
        const ChildSaid said = in_child(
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
            fs.become,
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
}

// ---- a list shared by several users ----------------------------------------

// Two operators, A and B, and the group G they share; B is also alone in a
// group of its own.  Numeric ids that no account on the machine needs.
constexpr uid_t USER_A = 61001, USER_B = 61002;
constexpr gid_t GROUP_G = 61000, GROUP_B = 61002, GROUP_OTHER = 61003;

// The owner, group and permission bits of a file, as "uid:gid 0mode".
std::string owner_and_mode(uid_t owner, gid_t group, mode_t mode)
{
    char bits[8];
    std::snprintf(bits, sizeof bits, "0%o", static_cast<unsigned>(mode & 07777));
    return std::to_string(owner) + ":" + std::to_string(group) + " " + bits;
}

// B saves a list in a folder B may write.  Whoever owns the list and whoever
// may read it stays as it was: a new file takes the list's place only where
// it can take its owner, group and mode (atomic), else the list is written
// in place.
TEST(StoredFile, ASaveKeepsWhoOwnsAListAndWhoMayReadIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: to act as two users";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    struct Case {
        const char *name;
        uid_t folder_owner;
        gid_t folder_group;
        mode_t folder_mode;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool replaced;  // by a new file; else written in place
    };
    const Case cases[] = {
        {"A's list the group may write", USER_A, GROUP_G, 0775, USER_A, GROUP_G, 0664, false},
        {"A's list only the group may read", USER_A, GROUP_G, 0770, USER_A, GROUP_G, 0660, false},
        {"A's list in a sticky folder", USER_A, USER_A, 01777, USER_A, USER_A, 0666, false},
        {"B's list of the group", USER_A, GROUP_G, 0775, USER_B, GROUP_G, 0640, true},
        {"B's list of a group B is not in", USER_A, GROUP_G, 0775, USER_B, GROUP_OTHER, 0644, false},
    };
    const std::string old_bytes = numbered(300, 'o'), new_bytes = numbered(600, 'n');
    const ChildSaid said = in_child(
        "",
        [&] {
            for (const Case &c : cases) {
                const std::string folder = dir.file(c.name), list = folder + "/memory.txt";
                mkdir(folder.c_str(), 0700);
                spit(list, old_bytes);
                if (chown(list.c_str(), c.owner, c.group) != 0 || chmod(list.c_str(), c.mode) != 0 ||
                    chown(folder.c_str(), c.folder_owner, c.folder_group) != 0 ||
                    chmod(folder.c_str(), c.folder_mode) != 0)
                    _exit(5);
            }
        },
        [] { return become_user(USER_B, GROUP_B, {GROUP_B, GROUP_G}); },
        [&] {
            std::string result;
            for (const Case &c : cases) {
                const std::string folder = dir.file(c.name), list = folder + "/memory.txt";
                struct stat before, after;
                stat(list.c_str(), &before);
                const bool saved = replace_file(list, new_bytes);
                stat(list.c_str(), &after);
                result += std::string(c.name) + (saved ? ": saved" : ": not saved") +
                          (slurp(list) == new_bytes ? ", new bytes" : ", not the new bytes") +
                          (after.st_ino == before.st_ino ? ", in place, " : ", replaced, ") +
                          owner_and_mode(after.st_uid, after.st_gid, after.st_mode) + "\n";
            }
            return result;
        });
    std::string expected;
    for (const Case &c : cases) {
        expected += std::string(c.name) + ": saved, new bytes" +
                    (c.replaced ? ", replaced, " : ", in place, ") + owner_and_mode(c.owner, c.group, c.mode) +
                    "\n";
        EXPECT_EQ(names_in(dir.file(c.name)), std::vector<std::string>{"memory.txt"}) << c.name;
    }
    EXPECT_EQ(said.result, expected);
    EXPECT_EQ(said.errors, "");
}

} // namespace
