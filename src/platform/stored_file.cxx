// Why saves work the way they do.
//
// A save replaces the file whole or not at all: the new content is written
// to a file of its own beside the old one, synced, and renamed over it, so a
// full disk, a crash or a cut power supply part way through leaves the
// operator's memories and settings as they were, never half written.
//
// What the operator set up around the file stays: a link (to a synced
// folder, say) is followed to its target and stays a link, and the new file
// takes the old one's permission bits.
#include "stored_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool read_text_lines(const std::string &path, std::vector<std::string> &lines)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<std::string> read;
    char *buf = nullptr;
    size_t cap = 0;
    ssize_t n;
    // getline takes a line of any length whole, so a long line is neither cut
    // nor split into several entries.
    while ((n = getline(&buf, &cap, f)) != -1) {
        size_t len = static_cast<size_t>(n);
        if (len && buf[len - 1] == '\n')
            --len;
        if (len && buf[len - 1] == '\r')
            --len;
        if (len)
            read.emplace_back(buf, len);
    }
    std::free(buf);
    std::fclose(f);
    lines.insert(lines.end(), read.begin(), read.end());
    return true;
}

// The file a save replaces.  An operator may keep a file in a synced folder
// and link to it from the data folder: renaming over the link would turn it
// into a plain file and leave the target with the old content, so the link is
// followed to its target (a dangling link names the file to create there).
// False for a loop of links or one that cannot be read.
static bool save_target(const std::string &path, std::string &target)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p;
            return true;
        }
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<size_t>(n) >= buf.size())
            return false;
        std::string next(buf.data(), static_cast<size_t>(n));
        if (next[0] != '/') {
            size_t slash = p.rfind('/');
            if (slash != std::string::npos)
                next = p.substr(0, slash + 1) + next;
        }
        p = next;
    }
    return false;
}

static bool write_all(int fd, const std::string &bytes)
{
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool replace_file(const std::string &path, const std::string &bytes)
{
    std::string target;
    if (!save_target(path, target))
        return false;
    struct stat old;
    const bool had_old = stat(target.c_str(), &old) == 0;
    if (had_old && !S_ISREG(old.st_mode))
        return false;

    // Beside the target, so the rename stays within one file system.  The
    // process id keeps two running copies of the program apart; a file of
    // this name can only be left by an earlier process that ended mid-save.
    const std::string fresh = target + "." + std::to_string(getpid()) + ".new";
    unlink(fresh.c_str());
    int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = !had_old || fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && write_all(fd, bytes) && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(fresh.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        unlink(fresh.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder; the file is whole
    // either way, so a failure here changes nothing for the caller.
    size_t slash = target.rfind('/');
    int dir = open(slash == std::string::npos ? "." : target.substr(0, slash + 1).c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool write_text_lines(const std::string &path, const std::vector<std::string> &lines)
{
    std::string bytes;
    size_t size = 0;
    for (const std::string &line : lines)
        size += line.size() + 1;
    bytes.reserve(size);
    for (const std::string &line : lines) {
        bytes += line;
        bytes += '\n';
    }
    return replace_file(path, bytes);
}

