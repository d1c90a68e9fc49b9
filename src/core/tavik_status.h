// The program state that outlives a run, and most of the radio state the
// handlers share: one object, progstatus, loaded at start and saved at exit.
#pragma once

#include <string>

// The highest frequency the VFO displays hold, in Hz: they are built with it
// as their upper limit, and a stored VFO frequency above it, or not above 0,
// is not taken back.
constexpr int VFO_HIGHEST_HZ = 30000000;

class status {
public:
  // Main window geometry, taken from the window at shut-down; not applied.
  int main_x;
  int main_y;
  int main_w;
  int main_h;

  std::string serial_port;  // "NONE" or the name of the port to open
  std::string server_port;  // Sonvek's TCP port; not persisted
  std::string server_addr;  // Sonvek's host; not persisted

  int Tune_Roller_Value;
  int Tuner_ctr;  // 0.1-s ticks left before the current VFO's frequency is sent
  int direction;
  bool Tune_Changing;
  bool Volts_Displayed;
  bool Rit_Enabled;
  bool Split_Enabled;
  bool USB_Enabled;
  bool SSB_Enabled;
  bool Paddle_Choice;  // paddles reversed

  std::string Iambic_Choice;
  std::string Mode_Choice;
  std::string Band_Choice;

  int vfoa;         // Hz
  int vfob;         // Hz
  int Current_VFO;  // 0 = VFO A, anything else = VFO B
  float Rit_Value;  // Hz

  // FLTK colour-map indices.
  int mainwin_color;
  int Tone_Slider_color;
  int Tone_selection_color;  // not persisted
  int A_EQUAL_B_Button_color;
  int AB_Button_color;
  int CW_Slider_color;
  int CW_selection_color;
  int Paddle_Swap_Choice_color;
  int Paddle_Swap_Choice_selection_color;
  int Iambic_Choice_color;
  int Band_Choice_color;
  int Mode_Choice_color;
  int Split_Button_color;
  int Split_Button_selection_color;
  int Progress_color;
  int Progress_selection_color;
  int Rit_Button_color;
  int Rit_Button_selection_color;
  int PTT_color;
  int PTT_selection_color;
  int Tune_Button_color;
  int Freq_Incr_Select_color;
  int Freq_Incr_Select_selection_color;
  int Volt_Display_Enable_Button_color;
  int Memory_color;
  int Tune_UP_color;
  int Tune_DN_color;
  int TX_ON_color;

  status();

  // The preferences file "tavik.prefs" in HomeDir.  Saving takes the main
  // window's geometry from mainwin first and replaces the file whole, or
  // leaves the old one as it was when it cannot.
  void saveLastState();
  void loadLastState();
};

// Defined with the program's other start-up globals in tavik_main.
extern status progstatus;
