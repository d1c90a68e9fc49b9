// Frequency memories, CW messages and channel tables end to end: the real
// program under X, the simulated radio on its serial port, and the operator's
// clicks and keys sent by xdotool at the windows' own coordinates.
#include "sim_radio_client.h"
#include "windows/file_bytes.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void pause_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

std::string run(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

bool eventually(const std::function<bool()> &ok, double seconds)
{
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (ok())
            return true;
        pause_s(0.1);
    }
    return ok();
}

// The program as the operator starts it, with its data folder under a
// throwaway USERPROFILE and its serial port set to the simulated radio.
class Program {
public:
    Program(const std::string &profile, const std::string &port) : profile_(profile)
    {
        const std::string folder = profile + "/tavik.files";
        if (access((folder + "/tavik.prefs").c_str(), F_OK) != 0) {
            run("mkdir -p '" + folder + "'");
            std::ofstream(folder + "/tavik.prefs")
                << "; FLTK preferences file format 1.0\n; vendor: tavik.project\n"
                   "; application: tavik\n\n[.]\n\nversion:0.10.00\nserial_port:"
                << port << "\n";
        }
        pid_ = fork();
        if (pid_ == 0) {
            setenv("USERPROFILE", profile.c_str(), 1);
            execl(TAVIK_PROGRAM, TAVIK_PROGRAM, (char *)nullptr);
            _exit(127);
        }
    }
    ~Program()
    {
        if (pid_ > 0 && !exited()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool exited()
    {
        if (done_)
            return true;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_)
            done_ = true;
        return done_;
    }
    bool wait_exit(double seconds)
    {
        return eventually([this] { return exited(); }, seconds);
    }

private:
    std::string profile_;
    pid_t pid_ = -1;
    bool done_ = false;
};

// The X window id of the shown window whose title begins with `title`.
std::string window(const std::string &title, double seconds = 8)
{
    std::string id;
    eventually(
        [&] {
            id = run("xdotool search --onlyvisible --name '^" + title + "' 2>/dev/null | head -1");
            return !id.empty();
        },
        seconds);
    return id;
}

bool shown(const std::string &title)
{
    return !run("xdotool search --onlyvisible --name '^" + title + "' 2>/dev/null").empty();
}

void click(const std::string &win, int x, int y, int button = 1, bool twice = false)
{
    run("xdotool mousemove --window " + win + " " + std::to_string(x) + " " + std::to_string(y) +
        (twice ? " click --repeat 2 --delay 60 " : " click ") + std::to_string(button));
    pause_s(0.4);
}

void type_line(const std::string &text)
{
    run("xdotool type --delay 20 '" + text + "'");
    run("xdotool key Return");
    pause_s(0.4);
}

// The colour of one pixel of a window, as "#RRGGBB", read from the screen.
std::string pixel(const std::string &win, int x, int y)
{
    std::string geo = run("xdotool getwindowgeometry --shell " + win);
    int wx = 0, wy = 0;
    size_t px = geo.find("X="), py = geo.find("Y=");
    if (px != std::string::npos)
        wx = std::atoi(geo.c_str() + px + 2);
    if (py != std::string::npos)
        wy = std::atoi(geo.c_str() + py + 2);
    std::string out = run("import -window root -crop 1x1+" + std::to_string(wx + x) + "+" +
                          std::to_string(wy + y) + " -depth 8 txt:- 2>/dev/null");
    size_t hash = out.find('#', out.find('\n'));
    return hash == std::string::npos ? "" : out.substr(hash, 7);
}

// True when `want` occurs as consecutive commands in what the radio got.
bool received(SimRadio &radio, const std::vector<std::string> &want)
{
    std::vector<std::string> got = radio.commands();
    return std::search(got.begin(), got.end(), want.begin(), want.end()) != got.end();
}

bool receives(SimRadio &radio, const std::vector<std::string> &want, double seconds = 3)
{
    return eventually([&] { return received(radio, want); }, seconds);
}

const char MAIN[] = "Tavik Remote Control Program";

// Lines of the memory list and of the channel list, by the middle of line n.
int memory_line_y(int n) { return 13 + (n - 1) * 18; }
int channel_line_y(int n) { return 59 + (n - 1) * 15; }

class RecordsEndToEnd : public ::testing::Test {
protected:
    std::string profile;
    void SetUp() override
    {
        char tmpl[] = "/tmp/tavik-e2e-records-XXXXXX";
        profile = mkdtemp(tmpl);
    }
    void TearDown() override { run("rm -rf '" + profile + "'"); }

    // Starts the program and waits for its main window after the handshake.
    std::string start(std::unique_ptr<Program> &program, SimRadio &radio)
    {
        program.reset(new Program(profile, radio.path()));
        std::string main = window(MAIN, 10);
        EXPECT_FALSE(main.empty());
        EXPECT_TRUE(receives(radio, {"uDOF;"}, 5));  // the last of the start-up commands
        // The start-up replies are decoded with waits inside them; the first
        // poll shows the link timers run freely again.
        size_t seen = radio.commands().size();
        EXPECT_TRUE(eventually(
            [&] {
                auto got = radio.commands();
                return std::find(got.begin() + std::min(seen, got.size()), got.end(), "uLA;") !=
                       got.end();
            },
            3));
        return main;
    }
    void exit_by_menu(const std::string &main, Program &program)
    {
        click(main, 20, 11);  // "File"
        click(main, 30, 34);  // "Exit"
        EXPECT_TRUE(program.wait_exit(10));
    }
};

TEST_F(RecordsEndToEnd, MemoriesAreAddedTaggedPickedDeletedAndKeptAcrossARestart)
{
    SimRadio radio;
    std::unique_ptr<Program> program;
    std::string main = start(program, radio);

    click(main, 287, 37);  // "Memory"
    std::string mem = window("Tavik Memory Manager");
    ASSERT_FALSE(mem.empty());
    click(mem, 31, 17);  // "Add": VFO A at 7040000 Hz in USB
    click(mem, 31, 17);
    click(mem, 200, memory_line_y(1));
    click(mem, 380, 152);  // the tag field
    run("xdotool key ctrl+a BackSpace");
    type_line("DX net");

    // Another frequency on the radio; a right click picks the memory back.
    radio.control("set vfoa 3500000");
    pause_s(1.2);
    click(mem, 200, memory_line_y(1), 3);
    EXPECT_TRUE(receives(radio, {"uLA    7040000;", "uSA;", "uMD0;"}));

    click(mem, 200, memory_line_y(2));
    click(mem, 31, 68);  // "Del"
    exit_by_menu(main, *program);
    const std::string file = profile + "/tavik.files/memory.txt";
    EXPECT_EQ(slurp(file), "7040000\tUSB\tDX net\n");

    // After a restart the memory is there to pick, and goes back unchanged.
    SimRadio radio2;
    unlink((profile + "/tavik.files/tavik.prefs").c_str());
    main = start(program, radio2);
    click(main, 287, 37);
    mem = window("Tavik Memory Manager");
    ASSERT_FALSE(mem.empty());
    click(mem, 200, memory_line_y(1), 3);
    EXPECT_TRUE(receives(radio2, {"uLA    7040000;", "uSA;", "uMD0;"}));
    exit_by_menu(main, *program);
    EXPECT_EQ(slurp(file), "7040000\tUSB\tDX net\n");
}

TEST_F(RecordsEndToEnd, CwMessageIsKeyedWithTheBannerUntilTheRadioReportsIt)
{
    SimRadio radio({"--sm-delay", "2"});
    radio.control("set mode 2");  // " CW"
    std::unique_ptr<Program> program;
    std::string main = start(program, radio);

    click(main, 205, 37);  // "Message"
    std::string cw = window("Tavik CW Message Manager");
    ASSERT_FALSE(cw.empty());
    const std::string before = pixel(cw, 100, 185);
    click(cw, 300, 160);  // the text line
    type_line("cq test");
    EXPECT_TRUE(receives(radio, {"uSMCQ TEST;"}));
    EXPECT_EQ(pixel(cw, 100, 185), "#FF0000");  // the "Transmitting" banner
    // The radio's "uSM;" ends it: the banner goes and polling comes back.
    EXPECT_TRUE(eventually([&] { return pixel(cw, 100, 185) == before; }, 5));
    size_t polled = radio.commands().size();
    EXPECT_TRUE(eventually(
        [&] {
            auto got = radio.commands();
            return std::find(got.begin() + polled, got.end(), "uLA;") != got.end();
        },
        3));

    // A radio that never reports the message: the wait runs out and says so.
    radio.control("reply uSME;");
    EXPECT_FALSE(shown("Information"));
    click(cw, 300, 160);
    type_line("e");
    EXPECT_TRUE(receives(radio, {"uSME;"}));
    EXPECT_TRUE(eventually([&] { return shown("Information"); }, 10));
    EXPECT_NE(pixel(cw, 100, 185), "#FF0000");
    click(window("Information"), 275, 175);  // "Dismiss"
    exit_by_menu(main, *program);
}

TEST_F(RecordsEndToEnd, ChannelTablesAreReadListedAndSentBackOnClicks)
{
    SimRadio radio;
    radio.control("channel 0 3 3 7040000");
    std::unique_ptr<Program> program;
    std::string main = start(program, radio);

    click(main, 57, 177);  // "Channels"
    EXPECT_TRUE(receives(radio, {"uTU0;", "uTU1;", "uTU2;", "uTU3;"}));
    std::string ch = window("Memory Channels", 10);
    ASSERT_FALSE(ch.empty());
    EXPECT_TRUE(receives(radio, {"uMT0;"}, 8));

    // Channel 3 is listed as 3:CWR-07040000: a click sends it back from there.
    click(ch, 150, channel_line_y(4));
    EXPECT_TRUE(receives(radio, {"uTD033" "07040000;"}));
    click(ch, 150, channel_line_y(4), 3);
    EXPECT_TRUE(receives(radio, {"uTL033" "07040000;"}));

    // An edit of the frequency is stored and written to the radio.
    click(ch, 150, channel_line_y(6));
    click(ch, 180, 30);  // the Frequency field
    run("xdotool key ctrl+a BackSpace");
    type_line("14060000");
    EXPECT_TRUE(receives(radio, {"uTD050" "14060000;"}));
    exit_by_menu(main, *program);
}

} // namespace
