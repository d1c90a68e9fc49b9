// Frequency memories, CW messages and channel tables end to end: the real
// program under X, the simulated radio on its serial port, and the operator's
// clicks and keys sent by xdotool at the windows' own coordinates, on an X
// display and a network of the test's own.
#include "private_session.h"
#include "sim_radio_client.h"
#include "tavik_spawn.h"
#include "windows/file_bytes.h"

#include <gtest/gtest.h>

#include <memory>

#include <FL/Fl_Preferences.H>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
    // in_child: run in the program's process just before it starts.
    Program(const std::string &profile, const std::string &port,
            const std::function<void()> &in_child = {})
        : profile_(profile)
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
            // Opened first: a child that becomes another user may not be let
            // through the folders the build lies in.
            const int program = open(TAVIK_PROGRAM, O_RDONLY | O_CLOEXEC);
            setenv("USERPROFILE", profile.c_str(), 1);
            if (in_child)
                in_child();
            char *argv[] = {const_cast<char *>(TAVIK_PROGRAM), nullptr};
            if (program >= 0)
                fexecve(program, argv, environ);
            execv(TAVIK_PROGRAM, argv);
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
        if (waitpid(pid_, &status_, WNOHANG) == pid_)
            done_ = true;
        return done_;
    }
    bool wait_exit(double seconds)
    {
        return eventually([this] { return exited(); }, seconds);
    }
    // The exit status of a program that ended by itself, else -1.
    int exit_status() const { return done_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

private:
    std::string profile_;
    pid_t pid_ = -1;
    bool done_ = false;
    int status_ = 0;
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

// True when `want` occurs as consecutive commands in what the radio got,
// the once-a-second poll left out: it may come between two commands of one
// action, inside the waits that some actions make between them, and does so
// more often on a loaded machine.
bool received(SimRadio &radio, const std::vector<std::string> &want)
{
    std::vector<std::string> got = radio.commands();
    got.erase(std::remove_if(got.begin(), got.end(), is_poll), got.end());
    return std::search(got.begin(), got.end(), want.begin(), want.end()) != got.end();
}

// The waits below end as soon as the radio hears it: their limits are
// generous for a machine loaded with other tests.
bool receives(SimRadio &radio, const std::vector<std::string> &want, double seconds = 10)
{
    return eventually([&] { return received(radio, want); }, seconds);
}

// True once the radio is polled ("uLA;") after its command number `from`.
bool polled_since(SimRadio &radio, size_t from, double seconds = 10)
{
    return eventually(
        [&] {
            auto got = radio.commands();
            return std::find(got.begin() + std::min(from, got.size()), got.end(), "uLA;") !=
                   got.end();
        },
        seconds);
}

const char MAIN[] = "Tavik Remote Control Program";

// Lines of the memory, message and channel lists, by the middle of line n.
int memory_line_y(int n) { return 13 + (n - 1) * 15; }
int message_line_y(int n) { return 14 + (n - 1) * 14; }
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
    // home: the profile of another user than the test's own.
    std::string start(std::unique_ptr<Program> &program, SimRadio &radio,
                      const std::function<void()> &in_child = {}, const std::string &home = "")
    {
        program.reset(new Program(home.empty() ? profile : home, radio.path(), in_child));
        // A start-up beside other tests can take a while.
        std::string main = window(MAIN, 20);
        EXPECT_FALSE(main.empty());
        EXPECT_TRUE(receives(radio, {"uDOF;"}, 5));  // the last of the start-up commands
        // The start-up replies are decoded with waits inside them; the first
        // poll shows the link timers run freely again.
        EXPECT_TRUE(polled_since(radio, radio.commands().size()));
        return main;
    }
    // The memory and message windows, opened from the main window's buttons.
    static std::string open_memory(const std::string &main)
    {
        click(main, 287, 37);
        return window("Tavik Memory Manager");
    }
    static std::string open_messages(const std::string &main)
    {
        click(main, 205, 37);
        return window("Tavik CW Message Manager");
    }
    // Types a message into the text line and presses "Add", which writes the
    // file at once.
    static void add_message(const std::string &cw, const std::string &text)
    {
        click(cw, 300, 160);
        run("xdotool type --delay 20 '" + text + "'");
        click(cw, 35, 20);
    }
    void exit_by_menu(const std::string &main, Program &program)
    {
        click(main, 20, 11);  // "File"
        click(main, 30, 34);  // "Exit"
        EXPECT_TRUE(program.wait_exit(10));
    }
    // A message added (the messages are written at once) and a memory added
    // (written at exit, with the settings), then File, Exit: every list is
    // saved.
    void save_every_list(const std::string &main, Program &program)
    {
        std::string cw = open_messages(main);
        ASSERT_FALSE(cw.empty());
        add_message(cw, "qrz");
        std::string mem = open_memory(main);
        ASSERT_FALSE(mem.empty());
        click(mem, 31, 17);  // "Add"
        exit_by_menu(main, program);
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
    EXPECT_TRUE(polled_since(radio, radio.commands().size()));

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

// Memories from a file edited by hand, with frequencies the displays cannot
// hold: a pick sets the mode and leaves the VFO alone, as with a line that
// does not begin with a number; a memory the display holds is tuned.
TEST_F(RecordsEndToEnd, AMemoryWithAFrequencyTheDisplayCannotHoldOnlySetsTheMode)
{
    const std::string folder = profile + "/tavik.files";
    mkdir(folder.c_str(), 0700);
    spit(folder + "/memory.txt", "0\tUSB\tzero\n-7040000\tLSB\tbelow zero\n"
                                 "30000010\tCW\tabove the top\n14074000\tCWR\tft8\n");
    SimRadio radio;
    std::unique_ptr<Program> program;
    std::string main = start(program, radio);
    std::string mem = open_memory(main);
    ASSERT_FALSE(mem.empty());
    struct {
        int line;
        const char *sent;  // less the poll
    } picks[] = {
        {1, "uMD0;"},
        {2, "uMD1;"},
        {3, "uMD2;"},
        {4, "uLA   14074000;uSA;uMD3;"},
    };
    for (auto &p : picks) {
        SCOPED_TRACE(p.line);
        const size_t mark = radio.commands().size();
        click(mem, 200, memory_line_y(p.line), 3);  // a right click picks
        pause_s(0.6);
        std::string sent;
        const std::vector<std::string> got = radio.commands();
        for (size_t i = mark; i < got.size(); ++i)
            if (!is_poll(got[i]))
                sent += got[i];
        EXPECT_EQ(sent, p.sent);
    }
    exit_by_menu(main, *program);
}

// Messages from a file edited by hand, holding control characters: a right
// click makes one current but sends nothing, and the radio goes on being
// polled; a plain message after them is keyed.
TEST_F(RecordsEndToEnd, ACwMessageWithAControlCharacterIsNotSent)
{
    const std::string folder = profile + "/tavik.files";
    mkdir(folder.c_str(), 0700);
    spit(folder + "/messages.txt", "TEST \x01 END\nTEST \x7f END\nTEST\tEND\nCQ TEST\n");
    SimRadio radio;
    radio.control("set mode 2");  // " CW"
    std::unique_ptr<Program> program;
    std::string main = start(program, radio);
    std::string cw = open_messages(main);
    ASSERT_FALSE(cw.empty());
    struct {
        int line;
        const char *keyed;  // the "uSM" command, or none
    } rows[] = {{1, ""}, {2, ""}, {3, ""}, {4, "uSMCQ TEST;"}};
    for (auto &r : rows) {
        SCOPED_TRACE(r.line);
        const size_t mark = radio.commands().size();
        click(cw, 200, message_line_y(r.line), 3);  // a right click sends
        // A poll after the click: no transmission holds the commands back.
        EXPECT_TRUE(polled_since(radio, mark));
        std::string keyed;
        const std::vector<std::string> got = radio.commands();
        for (size_t i = mark; i < got.size(); ++i)
            if (got[i].compare(0, 3, "uSM") == 0)
                keyed += got[i];
        EXPECT_EQ(keyed, r.keyed);
    }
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

// ---- stored files under trouble -------------------------------------------------

// The data folder on a disk with no room left.  As root a 64 KiB tmpfs is
// mounted on it, in a mount namespace of this test process that the program
// started from here shares, and filled up.  Without the right to mount, a
// file-size limit that the program inherits stands in: no file it writes can
// grow beyond 512 bytes, and the test says so.
class FullDisk {
public:
    explicit FullDisk(const std::string &folder) : folder_(folder)
    {
        mkdir(folder.c_str(), 0700);
        mounted_ = unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("tavik-full", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
        if (!mounted_)
            std::printf("no tmpfs (%s): a file-size limit of 512 bytes stands in for the "
                        "full disk\n", std::strerror(errno));
    }
    ~FullDisk()
    {
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
    }
    // Takes the last free byte, once the files the test needs are written.
    void fill()
    {
        full_ = true;
        if (!mounted_)
            return;
        std::ofstream filler(folder_ + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()))
            ;
    }
    void make_room()
    {
        full_ = false;
        unlink((folder_ + "/filler").c_str());
    }
    // What a save that does not fit is told.
    std::string reason() const { return std::strerror(mounted_ ? ENOSPC : EFBIG); }
    // For the program's own process.
    std::function<void()> limit() const
    {
        if (mounted_ || !full_)
            return {};
        return [] {
            struct rlimit r;
            getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = 512;
            setrlimit(RLIMIT_FSIZE, &r);
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        };
    }

private:
    std::string folder_;
    bool mounted_ = false;
    bool full_ = false;
};

// The keys of a preferences file, in file order.
std::vector<std::string> prefs_keys(const std::string &bytes)
{
    std::vector<std::string> keys;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != ';' && line[0] != '[' && line[0] != '+')
            keys.push_back(line.substr(0, line.find(':')));
    return keys;
}

std::string numbered_lines(const char *what, int n)
{
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += std::string(what) + " " + std::to_string(i) + " " + std::string(50, 'x') + "\n";
    return out;
}

// Settings, memories and messages are saved on a full disk and then on one
// with room: the first time each file stays as it was, byte for byte; the
// second time the settings hold the 50 keys alone, over a file made by hand.
TEST_F(RecordsEndToEnd, AFullDiskLeavesEveryStoredFileAsItWas)
{
    const std::string folder = profile + "/tavik.files";
    FullDisk disk(folder);
    SimRadio radio;
    // Two texts with accented letters, which the file keeps as escapes four
    // bytes long: the settings need more room than the old file took, so a
    // file rewritten in place is cut off by the full disk.
    std::string accents;
    for (int i = 0; i < 240; ++i)
        accents += "\xc3\xa9";
    const std::string prefs = "; FLTK preferences file format 1.0\n[.]\n\nserial_port:" +
                              radio.path() + "\ncolour_theme:dark\nversion:0.10.00\nvfoa:3500000\n"
                              "Iambic_Choice:Iambic A " + accents + "\nBand_Choice:20 Meter " +
                              accents + "\n";
    const std::string memories = numbered_lines("7040000\tUSB\tnet", 30);
    const std::string messages = numbered_lines("CQ TEST DE K1ABC", 30);
    spit(folder + "/tavik.prefs", prefs);
    spit(folder + "/memory.txt", memories);
    spit(folder + "/messages.txt", messages);
    disk.fill();

    std::unique_ptr<Program> program;
    std::string main = start(program, radio, disk.limit());
    std::string cw = open_messages(main);
    ASSERT_FALSE(cw.empty());
    add_message(cw, "new message");
    std::string mem = open_memory(main);
    ASSERT_FALSE(mem.empty());
    click(mem, 31, 17);  // "Add": written at exit, with the settings
    exit_by_menu(main, *program);

    struct {
        const char *file;
        const std::string &bytes;
    } stored[] = {{"tavik.prefs", prefs}, {"memory.txt", memories}, {"messages.txt", messages}};
    for (auto &f : stored)
        EXPECT_EQ(slurp(folder + "/" + f.file), f.bytes) << f.file;
    EXPECT_EQ(run("ls -A '" + folder + "' | grep -v filler | tr '\\n' ' '"),
              "memory.txt messages.txt tavik.prefs");

    // With room again: what was kept is written whole.
    disk.make_room();
    SimRadio radio2;
    radio2.control("set vfoa 3573000");
    std::string fresh = prefs;
    fresh.replace(fresh.find(radio.path()), radio.path().size(), radio2.path());
    spit(folder + "/tavik.prefs", fresh);
    main = start(program, radio2, disk.limit());
    mem = open_memory(main);
    ASSERT_FALSE(mem.empty());
    click(mem, 31, 17);
    exit_by_menu(main, *program);
    const std::vector<std::string> keys = prefs_keys(slurp(folder + "/tavik.prefs"));
    ASSERT_EQ(keys.size(), 50u);
    EXPECT_EQ(keys[0], "version");
    EXPECT_EQ(keys[1], "serial_port");
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "colour_theme"), 0);
    EXPECT_EQ(keys.back(), "TX_ON_color");
    Fl_Preferences read(folder.c_str(), "tavik.project", "tavik");
    int vfoa = 0;
    read.get("vfoa", vfoa, 0);
    EXPECT_EQ(vfoa, 3573000);
    char band[600];
    read.get("Band_Choice", band, "", sizeof band);
    EXPECT_EQ(band, "20 Meter " + accents);
    EXPECT_EQ(slurp(folder + "/memory.txt"), memories + "3573000\tUSB\tnew entry\n");
}

// A memory of 300,000 characters and a message of 1 MiB: both windows open
// and list them shortened, the program goes on, and the files keep them whole.
TEST_F(RecordsEndToEnd, LongLinesAreListedShortenedAndKeptWhole)
{
    const std::string folder = profile + "/tavik.files";
    mkdir(folder.c_str(), 0700);
    // Two tags FLTK would read as format codes: a red bar, and a font size
    // no font has, which would end the program.
    const std::string memories = "7074000\tUSB\t" + std::string(300000, 'M') +
                                 "\n7040000\tLSB\t@B88 net\n3500000\tLSB\t@S99999999 big\n";
    const std::string messages = std::string(1 << 20, 'E') + "\nCQ TEST\n";
    spit(folder + "/memory.txt", memories);
    spit(folder + "/messages.txt", messages);

    SimRadio radio;
    std::unique_ptr<Program> program;
    std::string main = start(program, radio);
    std::string mem = open_memory(main);
    ASSERT_FALSE(mem.empty());
    pause_s(1);
    ASSERT_FALSE(program->exited());
    // "@B88" would paint the tag column red as a format code: it is a tag.
    EXPECT_NE(pixel(mem, 280, memory_line_y(2)), "#FF0000");
    // The long line is there to pick.
    click(mem, 200, memory_line_y(1), 3);
    EXPECT_TRUE(receives(radio, {"uLA    7074000;"}));

    std::string cw = open_messages(main);
    ASSERT_FALSE(cw.empty());
    pause_s(1);
    ASSERT_FALSE(program->exited());
    add_message(cw, "qrz");  // the file is written with every line
    // A file of 1 MiB takes a while to write on a loaded machine.
    eventually([&] { return slurp(folder + "/messages.txt") == messages + "QRZ\n"; }, 10);
    EXPECT_EQ(slurp(folder + "/messages.txt"), messages + "QRZ\n");
    // A click takes the long line whole into the text line: "Add" stores it
    // again as it was.
    click(cw, 200, message_line_y(1));
    pause_s(1);
    ASSERT_FALSE(program->exited());
    click(cw, 35, 20);
    const std::string twice = messages + "QRZ\n" + std::string(1 << 20, 'E') + "\n";
    eventually([&] { return slurp(folder + "/messages.txt") == twice; }, 10);
    EXPECT_EQ(slurp(folder + "/messages.txt"), twice);
    exit_by_menu(main, *program);
    EXPECT_EQ(slurp(folder + "/memory.txt"), memories);
}

// An operator keeps the files in a synced folder and links to them: after
// the saves the links are still links, and their targets hold the new
// content with the permissions they had.
TEST_F(RecordsEndToEnd, LinkedFilesAreSavedThroughTheLinkAndKeepTheirMode)
{
    const std::string folder = profile + "/tavik.files";
    const std::string synced = profile + "/synced";
    mkdir(folder.c_str(), 0700);
    mkdir(synced.c_str(), 0700);
    SimRadio radio;
    struct {
        const char *file;
        std::string bytes;
        mode_t mode;
    } files[] = {
        {"tavik.prefs", "; FLTK preferences file format 1.0\n[.]\n\nversion:0.10.00\nserial_port:" +
                            radio.path() + "\n", 0600},
        {"memory.txt", "7040000\tUSB\tnet\n", 0600},
        {"messages.txt", "CQ TEST\n", 0640},
    };
    for (auto &f : files) {
        spit(synced + "/" + f.file, f.bytes);
        chmod((synced + "/" + f.file).c_str(), f.mode);
        ASSERT_EQ(symlink(("../synced/" + std::string(f.file)).c_str(),
                          (folder + "/" + f.file).c_str()), 0);
    }

    std::unique_ptr<Program> program;
    std::string main = start(program, radio);
    save_every_list(main, *program);

    EXPECT_EQ(prefs_keys(slurp(synced + "/tavik.prefs")).size(), 50u);
    EXPECT_EQ(slurp(synced + "/memory.txt"), "7040000\tUSB\tnet\n7040000\tUSB\tnew entry\n");
    EXPECT_EQ(slurp(synced + "/messages.txt"), "CQ TEST\nQRZ\n");
    for (auto &f : files) {
        struct stat st;
        ASSERT_EQ(lstat((folder + "/" + f.file).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << f.file;
        ASSERT_EQ(stat((synced + "/" + f.file).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, f.mode) << f.file;
    }
    EXPECT_EQ(run("ls -A '" + synced + "' | tr '\\n' ' '"), "memory.txt messages.txt tavik.prefs");
}

// A list that another name also links to (a hard link from a second data
// folder, or from a backup) is one file: after the saves every name shows
// the new content, and they are still one file.
TEST_F(RecordsEndToEnd, AFileWithAHardLinkIsSavedUnderEveryName)
{
    const std::string folder = profile + "/tavik.files";
    const std::string other = profile + "/other";
    mkdir(folder.c_str(), 0700);
    mkdir(other.c_str(), 0700);
    SimRadio radio;
    const char *names[] = {"tavik.prefs", "memory.txt", "messages.txt"};
    spit(folder + "/tavik.prefs",
         "; FLTK preferences file format 1.0\n[.]\n\nversion:0.10.00\nserial_port:" + radio.path() + "\n");
    spit(folder + "/memory.txt", "3573000\tUSB\tft8\n");
    spit(folder + "/messages.txt", "CQ TEST\n");
    for (const char *name : names)
        ASSERT_EQ(link((folder + "/" + name).c_str(), (other + "/" + name).c_str()), 0) << name;

    std::unique_ptr<Program> program;
    std::string main = start(program, radio);
    save_every_list(main, *program);

    EXPECT_EQ(prefs_keys(slurp(folder + "/tavik.prefs")).size(), 50u);
    EXPECT_EQ(slurp(folder + "/memory.txt"), "3573000\tUSB\tft8\n7040000\tUSB\tnew entry\n");
    EXPECT_EQ(slurp(folder + "/messages.txt"), "CQ TEST\nQRZ\n");
    for (const char *name : names) {
        SCOPED_TRACE(name);
        struct stat here, there;
        ASSERT_EQ(stat((folder + "/" + name).c_str(), &here), 0);
        ASSERT_EQ(stat((other + "/" + name).c_str(), &there), 0);
        EXPECT_EQ(here.st_ino, there.st_ino);
        EXPECT_EQ(here.st_nlink, 2u);
        EXPECT_EQ(slurp(other + "/" + name), slurp(folder + "/" + name));
    }
    EXPECT_EQ(run("ls -A '" + folder + "' | tr '\\n' ' '"), "memory.txt messages.txt tavik.prefs");
}

// Started with standard output and standard error closed, as some launchers
// and service wrappers start a program (`tavik >&- 2>&-`), and with standard
// input closed too: a save that fails says so into nothing, and the program
// goes on polling the radio until the operator ends it.
TEST_F(RecordsEndToEnd, WithoutStandardStreamsAFailedSaveLeavesTheProgramRunning)
{
    const std::string folder = profile + "/tavik.files";
    const struct {
        const char *what;
        std::vector<int> closed;
    } rows[] = {
        {"standard output and error closed", {STDOUT_FILENO, STDERR_FILENO}},
        {"all three closed", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        run("rm -rf '" + folder + "'");
        // A folder where the messages are kept: no save of them can succeed,
        // whoever the program runs as.
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((folder + "/messages.txt").c_str(), 0700), 0);
        SimRadio radio;
        const std::vector<int> closed = r.closed;
        std::unique_ptr<Program> program;
        std::string main = start(program, radio, [closed] {
            for (int fd : closed)
                close(fd);
        });
        std::string cw = open_messages(main);
        ASSERT_FALSE(cw.empty());
        add_message(cw, "qrz");  // not saved, and said so

        const size_t mark = radio.commands().size();
        pause_s(5);
        EXPECT_FALSE(program->exited()) << "exit status " << program->exit_status();
        EXPECT_TRUE(polled_since(radio, mark, 0));
        if (program->exited())
            continue;
        exit_by_menu(main, *program);
        EXPECT_EQ(program->exit_status(), 0);
    }
}

// ---- saves as an ordinary user -------------------------------------------------

// The user the program runs as where mode bits must count.  Root passes them
// all, so under root the program becomes "nobody", or the user and groups
// given, before it starts; anyone else runs it as themselves.  The user is
// given what the program needs: its profile folder, the radio's port, its
// own copy of the X display's cookie and of the sanitizers' suppressions.
class OrdinaryUser {
public:
    explicit OrdinaryUser(const std::string &profile, uid_t uid = 65534, gid_t gid = 65534,
                          const std::vector<gid_t> &groups = {})
        : profile_(profile), uid_(uid), gid_(gid), groups_(groups)
    {
        if (geteuid() != 0) {
            uid_ = geteuid();
            gid_ = getegid();
        }
        give(profile);
        if (const char *cookie = std::getenv("XAUTHORITY")) {
            xauthority_ = profile + "/.Xauthority";
            spit(xauthority_, slurp(cookie));
            chmod(xauthority_.c_str(), 0600);
            give(xauthority_);
        }
        const char *lsan = std::getenv("LSAN_OPTIONS");
        lsan_options_ = lsan ? lsan : "";
        const size_t at = lsan_options_.find("suppressions=");
        if (at != std::string::npos) {
            const size_t from = at + 13, to = lsan_options_.find(':', from);
            const std::string copy = profile + "/lsan.supp";
            spit(copy, slurp(lsan_options_.substr(from, to - from)));
            chmod(copy.c_str(), 0644);
            lsan_options_.replace(from, to == std::string::npos ? std::string::npos : to - from, copy);
        }
    }
    // Makes `path` the user's (a link itself, not what it points to).
    void give(const std::string &path) const
    {
        if (geteuid() == 0) {
            EXPECT_EQ(lchown(path.c_str(), uid_, gid_), 0) << path;
        }
    }
    // For the program's own process: its standard error goes to `errors`,
    // then it becomes the user.
    std::function<void()> in_child(const std::string &errors) const
    {
        return [=] {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
                _exit(126);
            setenv("HOME", profile_.c_str(), 1);
            if (!xauthority_.empty())
                setenv("XAUTHORITY", xauthority_.c_str(), 1);
            if (!lsan_options_.empty())
                setenv("LSAN_OPTIONS", lsan_options_.c_str(), 1);
            if (geteuid() == 0 && !become_user(uid_, gid_, groups_))
                _exit(126);
        };
    }

private:
    std::string profile_;
    uid_t uid_;
    gid_t gid_;
    std::vector<gid_t> groups_;
    std::string xauthority_;
    std::string lsan_options_;
};

// The lines of a program's standard error that report a save not made.
std::vector<std::string> not_saved_lines(const std::string &errors)
{
    std::vector<std::string> lines;
    std::istringstream in(slurp(errors));
    std::string line;
    while (std::getline(in, line))
        if (line.find(": not saved: ") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// What the owner of a file set holds for the program: a file protected
// against writing stays as it was, a file in a folder the user may not
// write is still saved through its link, and a full disk keeps the old file.
// Every save that does not happen leaves one line on standard error.
TEST_F(RecordsEndToEnd, SavesAsAnOrdinaryUserRespectTheFilesAndSayWhatWasNotSaved)
{
    const std::string folder = profile + "/tavik.files";
    const std::string shared = profile + "/shared";
    const std::string errors = profile + "/errors.txt";
    // More than the 512 bytes a file may grow to where no disk can be mounted.
    const std::string memories = numbered_lines("7040000\tUSB\tnet", 10);
    const std::string added = memories + "7040000\tUSB\tnew entry\n";
    struct Row {
        const char *what;
        mode_t memory_mode;   // memory.txt's, or its target's when it is shared
        mode_t prefs_mode;
        bool shared;          // memory.txt links to a file in a 555 folder
        bool full_disk;
        bool memory_saved;    // else it stays byte for byte
        bool prefs_saved;
    };
    const Row rows[] = {
        {"memory.txt protected", 0444, 0644, false, false, false, true},
        {"tavik.prefs protected", 0644, 0444, false, false, true, false},
        {"memory.txt shared from a closed folder", 0644, 0644, true, false, true, true},
        {"full disk", 0644, 0644, false, true, false, false},
    };
    OrdinaryUser user(profile);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        run("chmod -R u+w '" + shared + "' 2>/dev/null; rm -rf '" + folder + "' '" + shared + "'");
        std::unique_ptr<FullDisk> disk;
        if (r.full_disk)
            disk.reset(new FullDisk(folder));
        else
            mkdir(folder.c_str(), 0700);
        user.give(folder);
        SimRadio radio;
        user.give(radio.path());
        const std::string prefs = "; FLTK preferences file format 1.0\n[.]\n\nversion:0.10.00\n"
                                  "serial_port:" + radio.path() + "\nvfoa:3500000\n";
        std::string memory = folder + "/memory.txt";
        if (r.shared) {
            mkdir(shared.c_str(), 0700);
            ASSERT_EQ(symlink("../shared/memory.txt", memory.c_str()), 0);
            user.give(memory);
            memory = shared + "/memory.txt";
        }
        const struct {
            std::string path;
            const std::string &bytes;
            mode_t mode;
        } files[] = {{memory, memories, r.memory_mode},
                     {folder + "/tavik.prefs", prefs, r.prefs_mode}};
        for (auto &f : files) {
            spit(f.path, f.bytes);
            user.give(f.path);
            ASSERT_EQ(chmod(f.path.c_str(), f.mode), 0);
        }
        if (r.shared) {
            user.give(shared);
            ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
        }
        if (disk)
            disk->fill();

        std::unique_ptr<Program> program;
        std::string main = start(program, radio, user.in_child(errors));
        std::string mem = open_memory(main);
        ASSERT_FALSE(mem.empty());
        click(mem, 31, 17);  // "Add": the list is written at exit, with the settings
        exit_by_menu(main, *program);

        EXPECT_EQ(slurp(memory), r.memory_saved ? added : memories);
        if (r.prefs_saved) {
            EXPECT_EQ(prefs_keys(slurp(folder + "/tavik.prefs")).size(), 50u);
        } else {
            EXPECT_EQ(slurp(folder + "/tavik.prefs"), prefs);
        }
        for (auto &f : files) {
            struct stat st;
            ASSERT_EQ(stat(f.path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, f.mode) << f.path;
        }
        if (r.shared) {
            struct stat st;
            ASSERT_EQ(lstat((folder + "/memory.txt").c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(run("ls -A '" + shared + "'"), "memory.txt");
        }
        EXPECT_EQ(run("ls -A '" + folder + "' | grep -v filler | tr '\\n' ' '"),
                  "memory.txt tavik.prefs");

        const std::string why = disk ? disk->reason() : std::strerror(EACCES);
        std::vector<std::string> expected;
        if (!r.prefs_saved)
            expected.push_back(folder + "/tavik.prefs: not saved: " + why);
        if (!r.memory_saved)
            expected.push_back(folder + "/memory.txt: not saved: " + why);
        EXPECT_EQ(not_saved_lines(errors), expected);
    }
}

// Root may write any file, yet a file whose mode lets nobody write it (chmod
// 444) is the operator's word that it stays as it is: run as root, the
// program leaves the settings, the memories and the messages protected so
// byte for byte, and says of each that it was not saved.
TEST_F(RecordsEndToEnd, AsRootAFileNobodyMayWriteStaysAsItWas)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: as anyone else the file's mode already refuses the save";
    const std::string folder = profile + "/tavik.files";
    const std::string errors = profile + "/errors.txt";
    mkdir(folder.c_str(), 0700);
    SimRadio radio;
    // In the order of the saves: the messages at Add, the settings and the
    // memories at exit.
    const struct {
        std::string name;
        std::string bytes;
    } files[] = {
        {"messages.txt", "CQ TEST\n"},
        {"tavik.prefs", "; FLTK preferences file format 1.0\n[.]\n\nversion:0.10.00\nserial_port:" +
                            radio.path() + "\nvfoa:3500000\n"},
        {"memory.txt", numbered_lines("7040000\tUSB\tnet", 3)},
    };
    for (auto &f : files) {
        spit(folder + "/" + f.name, f.bytes);
        ASSERT_EQ(chmod((folder + "/" + f.name).c_str(), 0444), 0);
    }

    std::unique_ptr<Program> program;
    std::string main = start(program, radio, [errors] {
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
            _exit(126);
    });
    save_every_list(main, *program);

    std::vector<std::string> expected;
    for (auto &f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = folder + "/" + f.name;
        EXPECT_EQ(slurp(path), f.bytes);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        expected.push_back(path + ": not saved: " + std::strerror(EACCES));
    }
    EXPECT_EQ(not_saved_lines(errors), expected);
}

// Two operators share one memory list: A made it, in a folder of their group
// or a sticky one, and each links it from their own data folder.  B adds a
// memory and exits, then A does: after each save the list still belongs to
// A, with its group and mode, and holds every memory added so far, so A
// could read B's and save after B.
TEST_F(RecordsEndToEnd, AListSharedByTwoUsersKeepsItsOwnerGroupAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: to run the program as two users";
    // Numeric ids that no account on the machine needs; each user's own
    // group has the user's number.
    constexpr uid_t A = 61001, B = 61002;
    constexpr gid_t G = 61000;
    ASSERT_EQ(chmod(profile.c_str(), 0755), 0);
    const std::string shared = profile + "/shared", list = shared + "/memory.txt";
    const std::string memories = numbered_lines("7040000\tUSB\tnet", 3);
    const struct Row {
        const char *what;
        uid_t folder_owner;
        gid_t folder_group;
        mode_t folder_mode;
        gid_t group;  // the list's; its owner is A
        mode_t mode;
    } rows[] = {
        {"a list the group may write", A, G, 0775, G, 0664},
        {"a list only the group may read", A, G, 0770, G, 0660},
        {"a list in a sticky folder", 0, 0, 01777, A, 0666},
    };
    const struct {
        const char *name;
        uid_t uid;
        const char *vfoa;  // the radio's, which Add stores
    } operators[] = {{"b", B, "3573000"}, {"a", A, "7074000"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        run("rm -rf '" + shared + "' '" + profile + "/a' '" + profile + "/b'");
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        spit(list, memories);
        ASSERT_EQ(chown(list.c_str(), A, r.group), 0);
        ASSERT_EQ(chmod(list.c_str(), r.mode), 0);
        ASSERT_EQ(chown(shared.c_str(), r.folder_owner, r.folder_group), 0);
        ASSERT_EQ(chmod(shared.c_str(), r.folder_mode), 0);

        std::string expected = memories;
        for (const auto &op : operators) {
            SCOPED_TRACE(op.name);
            const std::string home = profile + "/" + op.name, folder = home + "/tavik.files";
            ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            OrdinaryUser user(home, op.uid, op.uid, {op.uid, G});
            user.give(folder);
            ASSERT_EQ(symlink("../../shared/memory.txt", (folder + "/memory.txt").c_str()), 0);
            user.give(folder + "/memory.txt");
            SimRadio radio;
            radio.control(std::string("set vfoa ") + op.vfoa);
            user.give(radio.path());
            spit(folder + "/tavik.prefs",
                 "; FLTK preferences file format 1.0\n[.]\n\nversion:0.10.00\nserial_port:" + radio.path() + "\n");
            user.give(folder + "/tavik.prefs");

            const std::string errors = home + "/errors.txt";
            std::unique_ptr<Program> program;
            std::string main = start(program, radio, user.in_child(errors), home);
            std::string mem = open_memory(main);
            ASSERT_FALSE(mem.empty());
            click(mem, 31, 17);  // "Add": the list is written at exit
            exit_by_menu(main, *program);
            expected += std::string(op.vfoa) + "\tUSB\tnew entry\n";

            EXPECT_EQ(slurp(list), expected);
            struct stat st;
            ASSERT_EQ(stat(list.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, A);
            EXPECT_EQ(st.st_gid, r.group);
            EXPECT_EQ(st.st_mode & 07777, r.mode);
            ASSERT_EQ(lstat((folder + "/memory.txt").c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(run("ls -A '" + shared + "'"), "memory.txt");
            EXPECT_EQ(not_saved_lines(errors), std::vector<std::string>{});
        }
    }
}

} // namespace
