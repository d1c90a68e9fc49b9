// The preferences file: what a save writes, what a load takes back, and the
// data folder it lives in.
#include "tavik_main.h"
#include "tavik_status.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Preferences.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The file's contract with earlier and later runs: all 50 keys, in this order.
const std::vector<std::string> KEYS = {
  "version", "serial_port", "main_x", "main_y", "main_w", "main_h", "Tune_Roller_Value",
  "Tuner_ctr", "direction", "Tune_Changing", "Volts_Displayed", "Rit_Enabled",
  "Split_Enabled", "USB_Enabled", "SSB_Enabled", "Paddle_Choice", "Iambic_Choice",
  "Mode_Choice", "Band_Choice", "vfoa", "vfob", "Current_VFO", "Rit_Value",
  "mainwin_color", "Tone_Slider_color", "Tune_Button_color", "A_EQUAL_B_Button_color",
  "AB_Button_color", "CW_Slider_color", "CW_selection_color", "Paddle_Swap_Choice_color",
  "Paddle_Swap_Choice_selection_color", "Iambic_Choice_color", "Band_Choice_color",
  "Mode_Choice_color", "Split_Button_color", "Split_Button_selection_color",
  "Progress_color", "Progress_selection_color", "Rit_Button_color",
  "Rit_Button_selection_color", "PTT_color", "PTT_selection_color",
  "Freq_Incr_Select_color", "Freq_Incr_Select_selection_color",
  "Volt_Display_Enable_Button_color", "Memory_color", "Tune_UP_color", "Tune_DN_color",
  "TX_ON_color",
};

class PrefsFile : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavik-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    HomeDir = dir + "/";
  }
  void TearDown() override {
    unlink(path().c_str());
    rmdir(dir.c_str());
    HomeDir = "./";
  }
  std::string path() const { return dir + "/tavik.prefs"; }
  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // A file as an earlier run or a hand edit left it.
  void write_file(const std::string& entries) {
    std::ofstream(path()) << "; FLTK preferences file format 1.0\n[.]\n\n" << entries;
  }

  // key -> value pairs of the root group, in file order.
  std::vector<std::pair<std::string, std::string>> read_file() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == ';' || line[0] == '[') continue;
      const auto colon = line.find(':');
      out.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }
    return out;
  }

  std::string dir;
};

TEST_F(PrefsFile, SaveWritesAll50KeysInOrderAndLoadGetsThemBack) {
  status saved;
  saved.serial_port = "/dev/ttyUSB1";
  saved.Tune_Roller_Value = 3;
  saved.Tuner_ctr = 2;
  saved.direction = -1;
  saved.Tune_Changing = true;
  saved.Volts_Displayed = false;
  saved.Rit_Enabled = true;
  saved.Split_Enabled = true;
  saved.USB_Enabled = false;
  saved.SSB_Enabled = false;
  saved.Paddle_Choice = true;
  saved.Iambic_Choice = "Iambic A";
  saved.Mode_Choice = "CWR";
  saved.Band_Choice = "20 Meter";
  saved.vfoa = 3573000;
  saved.vfob = 28074000;
  saved.Current_VFO = 1;
  saved.Rit_Value = -1250.5f;
  // A distinct colour per key shows any two keys swapped on the way.
  int c = 100;
  int* colours[] = {
    &saved.mainwin_color, &saved.Tone_Slider_color, &saved.Tune_Button_color,
    &saved.A_EQUAL_B_Button_color, &saved.AB_Button_color, &saved.CW_Slider_color,
    &saved.CW_selection_color, &saved.Paddle_Swap_Choice_color,
    &saved.Paddle_Swap_Choice_selection_color, &saved.Iambic_Choice_color,
    &saved.Band_Choice_color, &saved.Mode_Choice_color, &saved.Split_Button_color,
    &saved.Split_Button_selection_color, &saved.Progress_color,
    &saved.Progress_selection_color, &saved.Rit_Button_color,
    &saved.Rit_Button_selection_color, &saved.PTT_color, &saved.PTT_selection_color,
    &saved.Freq_Incr_Select_color, &saved.Freq_Incr_Select_selection_color,
    &saved.Volt_Display_Enable_Button_color, &saved.Memory_color, &saved.Tune_UP_color,
    &saved.Tune_DN_color, &saved.TX_ON_color,
  };
  for (int* p : colours) *p = c++;
  saved.Tone_selection_color = 1;  // not persisted
  saved.server_addr = "10.1.2.3";  // not persisted
  saved.server_port = "9999";      // not persisted

  Fl_Double_Window win(120, 80, 600, 350);
  win.end();  // else the next window made in this process joins this dead one
  mainwin = &win;
  saved.saveLastState();
  mainwin = nullptr;

  const auto entries = read_file();
  ASSERT_EQ(entries.size(), KEYS.size());
  for (size_t i = 0; i < KEYS.size(); ++i) EXPECT_EQ(entries[i].first, KEYS[i]) << i;
  EXPECT_EQ(entries[0].second, "0.10.00");

  status loaded;
  loaded.loadLastState();
  EXPECT_EQ(loaded.main_x, 120);
  EXPECT_EQ(loaded.main_y, 80);
  EXPECT_EQ(loaded.main_w, 600);
  EXPECT_EQ(loaded.main_h, 350);
  EXPECT_EQ(loaded.serial_port, "/dev/ttyUSB1");
  EXPECT_EQ(loaded.Tune_Roller_Value, 3);
  EXPECT_EQ(loaded.Tuner_ctr, 2);
  EXPECT_EQ(loaded.direction, -1);
  EXPECT_TRUE(loaded.Tune_Changing);
  EXPECT_FALSE(loaded.Volts_Displayed);
  EXPECT_TRUE(loaded.Rit_Enabled);
  EXPECT_TRUE(loaded.Split_Enabled);
  EXPECT_FALSE(loaded.USB_Enabled);
  EXPECT_FALSE(loaded.SSB_Enabled);
  EXPECT_TRUE(loaded.Paddle_Choice);
  EXPECT_EQ(loaded.Iambic_Choice, "Iambic A");
  EXPECT_EQ(loaded.Mode_Choice, "CWR");
  EXPECT_EQ(loaded.Band_Choice, "20 Meter");
  EXPECT_EQ(loaded.vfoa, 3573000);
  EXPECT_EQ(loaded.vfob, 28074000);
  EXPECT_EQ(loaded.Current_VFO, 1);
  EXPECT_FLOAT_EQ(loaded.Rit_Value, -1250.5f);
  c = 100;
  for (int* p : colours) {
    const auto offset = reinterpret_cast<char*>(p) - reinterpret_cast<char*>(&saved);
    EXPECT_EQ(*reinterpret_cast<int*>(reinterpret_cast<char*>(&loaded) + offset), c++);
  }
  EXPECT_EQ(loaded.Tone_selection_color, 63);
  EXPECT_EQ(loaded.server_addr, "127.0.0.1");
  EXPECT_EQ(loaded.server_port, "7362");
}

// The file is ours to write, but Fl_Preferences must read it as its own: the
// bytes are those Fl_Preferences writes for the same 50 values, whatever a
// hand-made file held before (another order, other keys, other groups, a line
// longer than FLTK reads in one piece).
TEST_F(PrefsFile, SaveReplacesAHandMadeFileWithExactlyWhatFltkWrites) {
  write_file("serial_port:COM9\ncolour_theme:dark\nversion:0.10.00\nnotes:" +
             std::string(1500, 'n') + "\nvfoa:3500000\n\n[extra]\n\nkey:value\n");
  status saved;
  // A long value with a backslash, a TAB and UTF-8 goes on continuation lines
  // and is escaped.
  saved.serial_port = "/dev/serial/by-id/usb-Tavik_\xc3\xa9_\\port\t" + std::string(90, 'p');
  saved.Rit_Value = -12.5f;
  saved.vfoa = 3573000;
  saved.saveLastState();
  const std::string ours = slurp(path());

  const std::string oracle_dir = dir + "/oracle";
  ASSERT_EQ(mkdir(oracle_dir.c_str(), 0700), 0);
  {
    Fl_Preferences file(dir.c_str(), "tavik.project", "tavik");
    Fl_Preferences fltk(oracle_dir.c_str(), "tavik.project", "tavik");
    ASSERT_EQ(file.entries(), 50);
    for (const std::string& key : KEYS) {
      char* value = nullptr;
      ASSERT_TRUE(file.get(key.c_str(), value, "")) << key;
      fltk.set(key.c_str(), value);
      free(value);
    }
  }
  EXPECT_EQ(ours, slurp(oracle_dir + "/tavik.prefs"));
  unlink((oracle_dir + "/tavik.prefs").c_str());
  rmdir(oracle_dir.c_str());

  status loaded;
  loaded.loadLastState();
  EXPECT_EQ(loaded.serial_port, saved.serial_port);
  EXPECT_FLOAT_EQ(loaded.Rit_Value, -12.5f);
  EXPECT_EQ(loaded.vfoa, 3573000);
}

TEST_F(PrefsFile, LoadFiltersEachKey) {
  ASSERT_GT(Fl::w(), 0);  // the position filter compares with the screen
  struct Row {
    std::string entries;  // besides "version"
    std::string (*field)(const status&);
    std::string expected;
  };
  auto port = [](const status& s) { return s.serial_port; };
  auto mode = [](const status& s) { return s.Mode_Choice; };
  auto iambic = [](const status& s) { return s.Iambic_Choice; };
  auto band = [](const status& s) { return s.Band_Choice; };
  auto x = [](const status& s) { return std::to_string(s.main_x); };
  auto y = [](const status& s) { return std::to_string(s.main_y); };
  auto split = [](const status& s) { return std::to_string(s.Split_Enabled); };
  auto vfoa = [](const status& s) { return std::to_string(s.vfoa); };
  auto vfob = [](const status& s) { return std::to_string(s.vfob); };
  // The edges of the screen the test runs on, not of any screen in particular.
  const std::string w = std::to_string(Fl::w()), h = std::to_string(Fl::h());
  const std::string w1 = std::to_string(Fl::w() + 1), h1 = std::to_string(Fl::h() + 1);
  const Row rows[] = {
    {"serial_port:ttyUSB0\n", port, "/dev/ttyUSB0"},
    {"serial_port:COM3\n", port, "COM3"},
    {"serial_port:/dev/pts/7\n", port, "/dev/pts/7"},
    {"", port, "NONE"},
    {"Mode_Choice:CWP\n", mode, "USB"},
    {"Mode_Choice: CW\n", mode, " CW"},
    {"Mode_Choice:LSB\n", mode, "LSB"},
    {"Mode_Choice:usb\n", mode, "USB"},
    {"Iambic_Choice:Straight key\n", iambic, "Iambic B"},
    {"Iambic_Choice:Iambic A\n", iambic, "Iambic A"},
    {"", iambic, "Iambic B"},
    {"Band_Choice: 20 M\n", band, "40 Meter"},
    {"Band_Choice:15 Meter\n", band, "15 Meter"},
    {"main_x:5000\n", x, "50"},
    {"main_x:-30\n", x, "-30"},
    {"main_y:5000\n", y, "50"},
    {"main_y:300\n", y, "300"},
    {"main_x:" + w1 + "\n", x, "50"},
    {"main_x:" + w + "\n", x, w},
    {"main_y:" + h1 + "\n", y, "50"},
    {"main_y:" + h + "\n", y, h},
    {"Split_Enabled:7\n", split, "1"},
    {"Split_Enabled:0\n", split, "0"},
    {"vfoa:3500000\n", vfoa, "3500000"},
    // Only a frequency the VFO displays hold is taken back, read unwrapped.
    {"vfoa:99999999999\n", vfoa, "7040000"},
    {"vfoa:-5\n", vfoa, "7040000"},
    {"vfoa:0\n", vfoa, "7040000"},
    {"vfoa:30000001\n", vfoa, "7040000"},
    {"vfoa:30000000\n", vfoa, "30000000"},
    {"vfoa:1\n", vfoa, "1"},
    {"vfoa:net\n", vfoa, "7040000"},
    {"vfob:4294967296\n", vfob, "14060000"},
    {"vfob:-14060000\n", vfob, "14060000"},
    {"vfob:28074000\n", vfob, "28074000"},
  };
  for (const Row& r : rows) {
    write_file("version:0.10.00\n" + r.entries);
    status s;
    s.loadLastState();
    EXPECT_EQ(r.field(s), r.expected) << "entries: " << r.entries;
  }
}

TEST_F(PrefsFile, FileWithoutVersionOrNoFileKeepsEveryDefault) {
  status s;
  s.loadLastState();  // no file at all
  EXPECT_EQ(s.vfoa, 7040000);
  EXPECT_EQ(s.serial_port, "NONE");

  write_file("serial_port:ttyUSB0\nvfoa:1\nmainwin_color:3\n");
  s.loadLastState();
  EXPECT_EQ(s.vfoa, 7040000);
  EXPECT_EQ(s.serial_port, "NONE");
  EXPECT_EQ(s.mainwin_color, 215);
}

// A group line that FLTK's reader cannot place makes it crash on the next
// line: such a file is not handed to it, and the program starts as without.
TEST_F(PrefsFile, AFileFltkCannotReadKeepsEveryDefault) {
  struct Row {
    std::string after;  // what follows "version" and "vfoa:1"
    int vfoa;
  } rows[] = {
    {"[extra]\nkey:value\n", 7040000},
    {"[]\n; a note\n", 7040000},
    {"[.x]\n+more\n", 7040000},
    // FLTK reads a long line in pieces of 1,023 characters: here the second
    // piece begins with "[x]".
    {"notes:" + std::string(1017, 'n') + "[x]\nvfob:2\n", 7040000},
    {"[./radio]\nkey:value\n", 1},  // a group below the root is fine
    {"notes:" + std::string(1500, 'n') + "\n", 1},
  };
  for (const Row& r : rows) {
    write_file("version:0.10.00\nvfoa:1\n" + r.after);
    status s;
    s.loadLastState();
    EXPECT_EQ(s.vfoa, r.vfoa) << r.after.substr(0, 20);
  }
}

TEST_F(PrefsFile, KeysMissingFromTheFileKeepTheirDefaults) {
  // A file from an older version may lack keys; each missing one keeps its
  // default, which a save of a fresh state shows for all of them at once.
  status().saveLastState();
  const auto defaults = read_file();
  ASSERT_EQ(defaults.size(), KEYS.size());

  write_file("version:0.10.00\n");
  status s;
  s.loadLastState();
  s.saveLastState();
  EXPECT_EQ(read_file(), defaults);
}

TEST_F(PrefsFile, BoolsAreSavedAsZeroOrOne) {
  write_file("version:0.10.00\nSplit_Enabled:7\nRit_Enabled:-2\n");
  status s;
  s.loadLastState();
  s.saveLastState();
  for (const auto& [key, value] : read_file()) {
    if (key == "Split_Enabled" || key == "Rit_Enabled") {
      EXPECT_EQ(value, "1") << key;
    }
  }
}

TEST_F(PrefsFile, PositionIsSavedOnlyWhenOnScreen) {
  struct Row {
    int x, y;
    int saved_x, saved_y;
  };
  const Row rows[] = {
    {0, 0, 0, 0}, {200, 10, 200, 10}, {200, -5, 50, 50}, {-5, 200, 50, 50},
  };
  for (const Row& r : rows) {
    Fl_Double_Window win(r.x, r.y, 640, 300);
    win.end();
    mainwin = &win;
    status s;
    s.saveLastState();
    mainwin = nullptr;
    EXPECT_EQ(s.main_x, r.saved_x) << r.x << "," << r.y;
    EXPECT_EQ(s.main_y, r.saved_y) << r.x << "," << r.y;
    EXPECT_EQ(s.main_w, 640);
    EXPECT_EQ(s.main_h, 300);
  }
}

// The data folder: where it lands, and that a folder that cannot be had
// ends the program before anything is written.
class DataFolder : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavik-home-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
  }
  void TearDown() override {
    rmdir((base + "/tavik.files").c_str());
    unlink((base + "/tavik.files").c_str());
    rmdir(base.c_str());
  }
  static bool is_dir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  std::string base;
};

TEST_F(DataFolder, UnderUserProfileOrElseHome) {
  setenv("USERPROFILE", base.c_str(), 1);
  check_homedir();
  EXPECT_EQ(HomeDir, base + "/tavik.files/");
  EXPECT_TRUE(is_dir(HomeDir));
  check_homedir();  // already there: fine
  EXPECT_EQ(HomeDir, base + "/tavik.files/");

  setenv("HOME", base.c_str(), 1);
  for (bool empty : {false, true}) {
    rmdir((base + "/tavik.files").c_str());
    if (empty) setenv("USERPROFILE", "", 1);
    else unsetenv("USERPROFILE");
    check_homedir();
    EXPECT_EQ(HomeDir, base + "/tavik.files/") << empty;
    EXPECT_TRUE(is_dir(HomeDir));
  }
}

TEST_F(DataFolder, ExitsWithStatusOneWhenItCannotBeMade) {
  setenv("USERPROFILE", (base + "/missing/parent").c_str(), 1);
  EXPECT_EXIT(check_homedir(), ::testing::ExitedWithCode(1), "^$");

  // A plain file where the folder should be is no data folder.
  setenv("USERPROFILE", base.c_str(), 1);
  std::ofstream(base + "/tavik.files") << "x";
  EXPECT_EXIT(check_homedir(), ::testing::ExitedWithCode(1), "^$");
}

}  // namespace
