#include "record_text.h"

#include <cctype>
#include <climits>
#include <cstdio>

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
    if (text.size() > CW_MESSAGE_MAX)
        return false;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ';' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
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
