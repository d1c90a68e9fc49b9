#include "tavik_status.h"

#include "stored_file.h"
#include "tavik_main.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Preferences.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const VENDOR = "tavik.project";
const char* const APPLICATION = "tavik";
// Fl_Preferences names the file after the application.
const char* const PREFS_FILE = "tavik.prefs";

// The keys of the store, grouped as they are written and read back; the
// order of the groups and of the keys within them is the file's order.
struct IntKey {
  const char* key;
  int status::*field;
};
struct BoolKey {
  const char* key;
  bool status::*field;
};

const IntKey geometry_keys[] = {
  {"main_x", &status::main_x},
  {"main_y", &status::main_y},
  {"main_w", &status::main_w},
  {"main_h", &status::main_h},
  {"Tune_Roller_Value", &status::Tune_Roller_Value},
  {"Tuner_ctr", &status::Tuner_ctr},
  {"direction", &status::direction},
};

const BoolKey switch_keys[] = {
  {"Tune_Changing", &status::Tune_Changing},
  {"Volts_Displayed", &status::Volts_Displayed},
  {"Rit_Enabled", &status::Rit_Enabled},
  {"Split_Enabled", &status::Split_Enabled},
  {"USB_Enabled", &status::USB_Enabled},
  {"SSB_Enabled", &status::SSB_Enabled},
  {"Paddle_Choice", &status::Paddle_Choice},
};

const IntKey vfo_keys[] = {
  {"vfoa", &status::vfoa},
  {"vfob", &status::vfob},
  {"Current_VFO", &status::Current_VFO},
};

// Tone_selection_color is not among them: each run starts with its default.
const IntKey colour_keys[] = {
  {"mainwin_color", &status::mainwin_color},
  {"Tone_Slider_color", &status::Tone_Slider_color},
  {"Tune_Button_color", &status::Tune_Button_color},
  {"A_EQUAL_B_Button_color", &status::A_EQUAL_B_Button_color},
  {"AB_Button_color", &status::AB_Button_color},
  {"CW_Slider_color", &status::CW_Slider_color},
  {"CW_selection_color", &status::CW_selection_color},
  {"Paddle_Swap_Choice_color", &status::Paddle_Swap_Choice_color},
  {"Paddle_Swap_Choice_selection_color", &status::Paddle_Swap_Choice_selection_color},
  {"Iambic_Choice_color", &status::Iambic_Choice_color},
  {"Band_Choice_color", &status::Band_Choice_color},
  {"Mode_Choice_color", &status::Mode_Choice_color},
  {"Split_Button_color", &status::Split_Button_color},
  {"Split_Button_selection_color", &status::Split_Button_selection_color},
  {"Progress_color", &status::Progress_color},
  {"Progress_selection_color", &status::Progress_selection_color},
  {"Rit_Button_color", &status::Rit_Button_color},
  {"Rit_Button_selection_color", &status::Rit_Button_selection_color},
  {"PTT_color", &status::PTT_color},
  {"PTT_selection_color", &status::PTT_selection_color},
  {"Freq_Incr_Select_color", &status::Freq_Incr_Select_color},
  {"Freq_Incr_Select_selection_color", &status::Freq_Incr_Select_selection_color},
  {"Volt_Display_Enable_Button_color", &status::Volt_Display_Enable_Button_color},
  {"Memory_color", &status::Memory_color},
  {"Tune_UP_color", &status::Tune_UP_color},
  {"Tune_DN_color", &status::Tune_DN_color},
  {"TX_ON_color", &status::TX_ON_color},
};

// Texts are read into a buffer of this size; at most 498 characters survive.
constexpr int TEXT_BUFFER = 500;
constexpr int TEXT_LIMIT = 499;

// The preferences file in the form Fl_Preferences writes it, so that it reads
// it back as before.  It is made here rather than by Fl_Preferences, which
// rewrites the file in place without checking its writes (a full disk cut it
// short and lost keys) and keeps whatever else an older file held.
class PrefsText {
public:
  PrefsText() {
    text_ = std::string("; FLTK preferences file format 1.0\n; vendor: ") + VENDOR +
            "\n; application: " + APPLICATION + "\n\n[.]\n\n";
  }
  void set(const char* key, int value) { set(key, std::to_string(value).c_str()); }
  void set(const char* key, float value) {
    char number[64];
    std::snprintf(number, sizeof number, "%g", static_cast<double>(value));
    set(key, number);
  }
  void set(const char* key, const char* value) {
    // Control characters, DEL, bytes above 127 and the backslash are written
    // as escapes; a long value goes on continuation lines that begin with "+".
    std::string escaped;
    for (const char* p = value; *p; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '\\') {
        escaped += "\\\\";
      } else if (c == '\n') {
        escaped += "\\n";
      } else if (c == '\r') {
        escaped += "\\r";
      } else if (c < 32 || c >= 127) {
        escaped += '\\';
        escaped += static_cast<char>('0' + ((c >> 6) & 3));
        escaped += static_cast<char>('0' + ((c >> 3) & 7));
        escaped += static_cast<char>('0' + (c & 7));
      } else {
        escaped += static_cast<char>(c);
      }
    }
    text_ += key;
    text_ += ':';
    text_ += escaped.substr(0, 60);
    text_ += '\n';
    for (size_t at = 60; at < escaped.size(); at += 80) {
      text_ += '+';
      text_ += escaped.substr(at, 80);
      text_ += '\n';
    }
  }
  const std::string& text() const { return text_; }

private:
  std::string text_;
};

// FLTK 1.3 reads a group line whose name is neither "." nor below "./" (such
// as "[extra]" in a file edited by hand) as a group it cannot find, and the
// next line of the file then makes it follow a null pointer.  Such a file is
// taken for one this program did not write: every field keeps its default.
// The lines are read in the pieces FLTK reads them in (a longer line is cut
// into several, and a piece may begin with "[").
bool fltk_can_read(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return true;  // no file: FLTK starts an empty store
  char piece[1024];
  bool ok = true;
  while (ok && std::fgets(piece, sizeof piece, f)) {
    if (piece[0] != '[') continue;
    const std::string name(piece + 1, std::strcspn(piece + 1, "]\n\r"));
    ok = name == "." || name.compare(0, 2, "./") == 0;
  }
  std::fclose(f);
  return ok;
}

// A stored VFO frequency, read without wrapping (FLTK reads an int with
// atoi, which turns 99999999999 into 1215752191).  A text that is no number,
// or a frequency the displays cannot hold, leaves the field as it is.
void get_frequency(Fl_Preferences& prefs, const char* key, int& field) {
  char text[TEXT_BUFFER];
  prefs.get(key, text, "", TEXT_LIMIT);
  char* end = nullptr;
  const long long hz = std::strtoll(text, &end, 10);  // saturates, never wraps
  if (end != text && hz > 0 && hz <= VFO_HIGHEST_HZ) field = static_cast<int>(hz);
}

}  // namespace

status::status()
    : main_x(50), main_y(50), main_w(545), main_h(310),
      serial_port("NONE"), server_port("7362"), server_addr("127.0.0.1"),
      Tune_Roller_Value(0), Tuner_ctr(0), direction(0),
      Tune_Changing(false), Volts_Displayed(true), Rit_Enabled(false),
      Split_Enabled(false), USB_Enabled(true), SSB_Enabled(true), Paddle_Choice(false),
      Iambic_Choice("Iambic B"), Mode_Choice("USB"), Band_Choice("40 Meter"),
      vfoa(7040000), vfob(14060000), Current_VFO(0), Rit_Value(0),
      mainwin_color(215), Tone_Slider_color(2), Tone_selection_color(63),
      A_EQUAL_B_Button_color(175), AB_Button_color(175), CW_Slider_color(2),
      CW_selection_color(63), Paddle_Swap_Choice_color(175),
      Paddle_Swap_Choice_selection_color(63), Iambic_Choice_color(175),
      Band_Choice_color(255), Mode_Choice_color(255), Split_Button_color(175),
      Split_Button_selection_color(63), Progress_color(255), Progress_selection_color(63),
      Rit_Button_color(175), Rit_Button_selection_color(63), PTT_color(1),
      PTT_selection_color(63), Tune_Button_color(1), Freq_Incr_Select_color(0),
      Freq_Incr_Select_selection_color(0), Volt_Display_Enable_Button_color(175),
      Memory_color(175), Tune_UP_color(0), Tune_DN_color(0), TX_ON_color(1) {}

void status::saveLastState() {
  // A window dragged partly above or left of the screen would come back
  // off-screen next time, so its position is kept only when both are >= 0.
  if (mainwin) {
    if (mainwin->x() >= 0 && mainwin->y() >= 0) {
      main_x = mainwin->x();
      main_y = mainwin->y();
    }
    main_w = mainwin->w();
    main_h = mainwin->h();
  }

  // Only the keys below, in this order, whatever an older file held.
  PrefsText prefs;
  prefs.set("version", VERSION);
  prefs.set("serial_port", serial_port.c_str());
  for (const IntKey& k : geometry_keys) prefs.set(k.key, this->*k.field);
  for (const BoolKey& k : switch_keys) prefs.set(k.key, this->*k.field ? 1 : 0);
  prefs.set("Iambic_Choice", Iambic_Choice.c_str());
  prefs.set("Mode_Choice", Mode_Choice.c_str());
  prefs.set("Band_Choice", Band_Choice.c_str());
  for (const IntKey& k : vfo_keys) prefs.set(k.key, this->*k.field);
  prefs.set("Rit_Value", Rit_Value);
  for (const IntKey& k : colour_keys) prefs.set(k.key, this->*k.field);
  // A file that cannot be written keeps what it held, and a line on standard
  // error says why.
  replace_file(HomeDir + PREFS_FILE, prefs.text());
}

void status::loadLastState() {
  if (!fltk_can_read(HomeDir + PREFS_FILE)) return;
  Fl_Preferences prefs(HomeDir.c_str(), VENDOR, APPLICATION);

  char version[64];
  // A file without "version" was not written by this program: keep every default.
  if (!prefs.get("version", version, "", sizeof(version))) return;

  char text[TEXT_BUFFER];
  prefs.get("serial_port", text, "NONE", TEXT_LIMIT);
  serial_port = text;
  // Names saved by hand or by an older version lack the device folder.
  if (serial_port.compare(0, 3, "tty") == 0) serial_port = "/dev/" + serial_port;

  for (const IntKey& k : geometry_keys) prefs.get(k.key, this->*k.field, this->*k.field);
  // A position beyond the right or bottom edge of today's screen would put
  // the window out of reach.
  if (main_x > Fl::w()) main_x = 50;
  if (main_y > Fl::h()) main_y = 50;

  for (const BoolKey& k : switch_keys) {
    int v = 0;
    prefs.get(k.key, v, this->*k.field ? 1 : 0);
    this->*k.field = v != 0;
  }

  prefs.get("Iambic_Choice", text, "NONE", TEXT_LIMIT);
  if (std::strstr(text, "Iambic")) Iambic_Choice = text;

  // Only the six modes the file may name; the selector's seventh, "CWP",
  // is not taken back.
  prefs.get("Mode_Choice", text, Mode_Choice.c_str(), TEXT_LIMIT);
  if (std::strstr("USB LSB CW CWR SWU SWL", text)) Mode_Choice = text;

  prefs.get("Band_Choice", text, Band_Choice.c_str(), TEXT_LIMIT);
  if (std::strstr(text, "Meter")) Band_Choice = text;

  for (const IntKey& k : vfo_keys) {
    if (k.field == &status::Current_VFO)
      prefs.get(k.key, this->*k.field, this->*k.field);
    else
      get_frequency(prefs, k.key, this->*k.field);
  }
  prefs.get("Rit_Value", Rit_Value, Rit_Value);
  for (const IntKey& k : colour_keys) prefs.get(k.key, this->*k.field, this->*k.field);
}
