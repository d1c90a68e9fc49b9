#include "record_text.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- stored files ------------------------------------------------------------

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

// ---- small text helpers ------------------------------------------------------

std::string lt_trim(const char *text, const char *set)
{
    std::string s = text ? text : "";
    if (!set)
        return s;
    size_t first = s.find_first_not_of(set);
    if (first == std::string::npos)
        return std::string();
    size_t last = s.find_last_not_of(set);
    return s.substr(first, last - first + 1);
}

std::string join_lines(const std::string &text, const char *joiner)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += joiner;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string ascii_upper(std::string text)
{
    // Not toupper(): under another locale it could change bytes of UTF-8 text.
    for (char &ch : text)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return text;
}

// ---- frequency memories ------------------------------------------------------

// The six mode names of memory lines in slots of four characters: slot i,
// trimmed, names mode index i.  Pick finds a name by where it lies in here.
static const char modes[] = "USB LSB CW  CWR SWU SWL";

std::string memory_mode_name(int index, const char *shown)
{
    if (index >= 0 && index <= 5)
        return lt_trim(std::string(modes + 4 * index, index == 5 ? 3 : 4).c_str(), " ");
    return lt_trim(shown, " ");
}

std::string memory_line(long frequency, const std::string &mode_name)
{
    return std::to_string(frequency) + "\t" + mode_name + "\tnew entry";
}

// The line's leading number (leading white space and a sign allowed); false
// when there is none or it does not fit a frequency in hertz.
static bool leading_frequency(const std::string &line, int &value)
{
    const char *p = line.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    long long v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

MemoryPick memory_pick(const std::string &line)
{
    MemoryPick pick;
    pick.has_frequency = leading_frequency(line, pick.frequency);
    size_t tab1 = line.find('\t');
    if (tab1 == std::string::npos)
        return pick;
    pick.has_tab = true;
    size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos)
        return pick;
    pick.has_mode_field = true;
    std::string name = lt_trim(line.substr(tab1 + 1, tab2 - tab1 - 1).c_str(), " ");
    // Any piece of the slots is taken, as memories written earlier rely on.
    size_t p = std::string(modes).find(name);
    if (p != std::string::npos && p / 4 <= 5)
        pick.mode = static_cast<int>(p / 4);
    return pick;
}

bool memory_line_tag(const std::string &line, std::string &tag)
{
    size_t tab = line.rfind('\t');
    if (tab == std::string::npos)
        return false;
    tag = lt_trim(line.c_str() + tab + 1, " ");
    return true;
}

std::string memory_clean_tag(const char *typed)
{
    std::string tag = typed ? typed : "";
    for (char &ch : tag)
        if (ch == '\t')
            ch = ',';
    tag = join_lines(tag, ", ");
    return lt_trim(tag.c_str(), " ");
}

bool memory_replace_tag(std::string &line, const std::string &tag)
{
    size_t tab = line.rfind('\t');
    if (tab == std::string::npos)
        return false;
    line.replace(tab + 1, std::string::npos, tag);
    return true;
}

// ---- CW messages -------------------------------------------------------------

bool cw_message_sendable(const std::string &text)
{
    return text.size() <= CW_MESSAGE_MAX && text.find_first_of(";\r\n") == std::string::npos;
}

int cw_transmit_timeout(std::size_t command_length, double wpm)
{
    // A "uKS" reply without digits leaves the slider at 0: the speed is held
    // to the slider's range so the wait is never negative or endless.
    double w = wpm;
    if (!(w >= 5))
        w = 5;
    if (w > 50)
        w = 50;
    // Each step is rounded to single precision, as the radio's keying time was
    // measured against: 17 characters at 20 wpm wait 21 s, not 22.
    float a = static_cast<float>(static_cast<double>(command_length) / 5.0);
    float b = a * 100.0f;
    float c = static_cast<float>(b / w);
    int count = static_cast<int>(c + 1.0f);
    return count < 1 ? 1 : count;
}

// ---- memory channels ---------------------------------------------------------

const char Channel_Mode_Text[6][4] = {"USB", "LSB", "CW ", "CWR", "SWU", "SWL"};

const char *channel_mode_text(int mode)
{
    // The radio reports one digit, so 6 to 9 can arrive for a mode we have no
    // name for; the line still shows the channel.
    if (mode < 0 || mode > 5)
        return "???";
    return Channel_Mode_Text[mode];
}

std::string channel_line(int channel, int mode, int frequency)
{
    char line[64];
    std::snprintf(line, sizeof line, "%1d:%3s-%08d", channel, channel_mode_text(mode), frequency);
    return line;
}

int channel_line_mode(const std::string &line)
{
    if (line.size() < 5)
        return -1;
    for (int m = 0; m < 6; ++m)
        if (line.compare(2, 3, Channel_Mode_Text[m]) == 0)
            return m;
    return -1;
}

std::string channel_line_frequency(const std::string &line)
{
    return line.size() > 6 ? line.substr(6) : std::string();
}

std::string channel_frequency_field(const std::string &digits)
{
    // Our own padding: "%08s" pads with blanks, not zeros, on this platform.
    if (digits.size() >= 8)
        return digits;
    return std::string(8 - digits.size(), '0') + digits;
}

bool channel_frequency_valid(const std::string &text, int &frequency)
{
    if (text.empty() || text.size() > 10)
        return false;
    long long v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + (ch - '0');
    }
    if (v > INT_MAX)
        return false;
    frequency = static_cast<int>(v);
    return true;
}

std::string channel_command(const char *verb, int table, int channel, int mode,
                            const std::string &field)
{
    char digits[40];
    std::snprintf(digits, sizeof digits, "%1d%1d%1d", table, channel, mode);
    return std::string(verb) + digits + field + ";";
}
