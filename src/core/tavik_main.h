// The program's start-up globals: the data folder, the windows main keeps,
// and the version.
#pragma once

#include <ctime>
#include <string>

class Fl_Double_Window;

constexpr char VERSION[] = "0.10.00";

// The data folder, ending in "/": the preferences file, "memory.txt" and
// "messages.txt" live here.  "./" until check_homedir() runs.
extern std::string HomeDir;

// The windows as their builders return them; null until built.
extern Fl_Double_Window* mainwin;
extern Fl_Double_Window* infowin;
extern Fl_Double_Window* colorswin;
extern Fl_Double_Window* commswin;
extern Fl_Double_Window* memorywin;

// Sets HomeDir to "$USERPROFILE/tavik.files/" ("$HOME/tavik.files/" when
// USERPROFILE is not set or empty) and creates that one folder.  Ends the process
// with status 1, silently, when it neither exists nor can be made.
void check_homedir();

// ---------------------------------------------------------------------------
// Start-up, the CAT handshake with the radio, the timers and shut-down.

class Fl_Text_Buffer;
struct tm;

// The text of the information window.
extern Fl_Text_Buffer *Information_Text_buffer;
// One-second ticks left before the handshake times out; 0 once it is over.
extern int Waiting_for_Response;
// The synchronisation that follows a handshake reply is still due: at
// start-up, and after each port change.
extern bool init_radio_sem;
// The UTC clock: the second last shown, the one read on this tick, its
// broken-down form and its text.
extern time_t last_time;
extern time_t current_time;
extern struct tm *loctime;
extern char time_set[64];

// The orderly shut-down has begun: from then on only its own commands reach
// the radio, no timer or decoder work runs and no window is shown again.
extern bool Shutting_Down;

// Everything main() does: builds the windows, opens the port, starts the
// handshake and the timers, then runs the event loop; returns its result.
// Once the orderly shut-down has saved everything, the process ends there
// with status 0, whatever event loop is running; a lost X display ends it
// after the steps that need no display.
int tavik_main();
void tavik_init_widgets();
void tavik_init_colors();
void init_comm_port();
// The port chosen in the ports dialog is taken up: init_comm_port() runs
// from the event loop, after the caller has returned, after a change that
// is still running and after a read-out of the channel tables, which it
// ends unlisted.  Before it, the radio in use is let go as at the
// shut-down: PTT and Tune off, out of CAT mode, and nothing kept for it
// that would reach the next radio.  A CW message being keyed is waited
// for, with PTT and Tune off at once.  The next radio is synchronised as at
// start-up when it answers.
void queue_init_comm_port();
// A port change is asked for or running.
bool comm_port_change_pending();
// A port change is asked for and waits for the reply being decoded: the
// framer takes no further reply of the radio about to be let go.  Replies
// still flow while that radio keys a CW message, whose report the change
// awaits.
bool port_change_holds_replies();
// The mode shown is still that of the radio used before a port change: the
// radio in use has neither reported its own nor been given one.  Nothing is
// keyed by it (PTT, Tune, a CW message): the radio in use may be in "SWL".
bool mode_shown_is_other_radios();
void Place_Tavik_Into_CAT_Mode();
void init_radio();
void process_real_time(void *);
void Process_One_Second_Freq_Update(void *);
void Display_Info(const std::string &text);
void About_CB();
// The orderly shut-down: PTT and Tune off, "uFL0;", the settings saved,
// every window closed, the memories saved.
void Exit_Button_CB();

// ---------------------------------------------------------------------------
// The radio's replies.

// Decodes one complete reply, from its "u" up to and including its ";".
void Decode_Buffer(char *reply);
// Show a VFO's frequency and, when it is the current VFO, queue it with the
// shown mode for the companion program.
void Display_VFO_A();
void Display_VFO_B();

// The band read-out's texts, by band number (80 m first).
extern const char *const Band_Table[8];
// The last voltage the radio reported.
extern float Volts;
// The radio's four memory-channel tables of ten channels, entry t * 10 + c.
extern int Memory_Table_Entry_Mode[40];
extern int Memory_Table_Entry_Frequency[40];

// ---------------------------------------------------------------------------
// Operator handlers: one per control, no arguments.

// Switches that live in the program; the radio's state is not read back.
extern bool PTT_Active;
extern bool Tune_Active;
extern bool S_Meter_Active;
extern bool PBT_Active;
extern int PBT_Value;  // Hz, the last PBT offset sent
extern bool Screen_On;

void Band_Down_CB();
void Band_Up_CB();
void Bands_CB();
void Band_Menu_Bar_CB();
void Channel_Button_CB();
void Paddle_Swap_Choice_CB();
void Iambic_Choice_CB();
void PTT_CB();
void Tune_Button_CB();
void Tone_Slider_CB();
void CW_Slider_CB();
void Rit_Slider_CB();
void Pbt_Slider_CB();
void Mode_Choice_CB();
void Split_Button_CB();
void Screen_Button_CB();
void Rit_Button_CB();
void PBT_Button_CB();
void select_vfoA();
void select_vfoB();
void A_EQUAL_B_Button_CB();
void S_Meter_CB();
void Volt_Display_Enable_Button_CB();
int vfoA_cb();
int vfoB_cb();
void memory_CB();
void Information_Dismiss_Button_CB();
void open_colors_dialog();
void open_comms_dialog();
void close_comms_dialog();
void process_set_time();
void select_serial_comm_port();
void General_Callback();
