#include "tavik_main.h"

#include "tavik_comm.h"
#include "tavik_status.h"
#include "threads.h"

#include "diagnostics.h"
#include "lost_display.h"
#include "stop_signals.h"
#include "win_runtime.h"

#include "FreqControl.h"
#include "combo.h"
#include "flslider2.h"
#include "menu_back_keys.h"
#include "tavik_ui.h"
#include "ui_Table_Messages.h"
#include "ui_memory.h"
#include "ui_messages.h"
#include "xml_io.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/filename.H>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

std::string HomeDir = "./";

// Every default of the persisted state is set here, before main runs.
status progstatus;

Fl_Double_Window* mainwin = nullptr;
Fl_Double_Window* infowin = nullptr;
Fl_Double_Window* colorswin = nullptr;
Fl_Double_Window* commswin = nullptr;
Fl_Double_Window* memorywin = nullptr;

void check_homedir() {
  HomeDir.clear();
  // USERPROFILE is what the Windows build used; Linux users have HOME.  An
  // empty USERPROFILE would put the folder at the file system's root.
  const char* profile = std::getenv("USERPROFILE");
  const char* base = profile && *profile ? "$USERPROFILE/" : "$HOME/";
  char dirbuf[2048];
  fl_filename_expand(dirbuf, sizeof(dirbuf), base);
  HomeDir = dirbuf;
  // A slash, not the backslash of the Windows build, which Linux would take
  // as part of the folder's name.
  HomeDir.append("tavik.files/");
  if (_mkdir(HomeDir.c_str()) == 0) return;
  // Only a folder that is already there will do; a plain file of that name
  // would make every later save fail unseen.
  struct stat st;
  if (errno != EEXIST || stat(HomeDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) std::exit(1);
}

// ===========================================================================
// Start-up, the CAT handshake, the timers and shut-down.

Fl_Text_Buffer *Information_Text_buffer = new Fl_Text_Buffer(0, 1024);
int Waiting_for_Response = 0;
bool init_radio_sem = true;
time_t last_time = 0;
time_t current_time = 0;
struct tm *loctime = nullptr;
char time_set[64] = "";
bool Shutting_Down = false;

// Replies being decoded, counted so that a handler that relies on the
// framer can tell when it has been called from inside one of the decoder's
// waits, with the framer itself held up on the stack beneath it.
static int decoding = 0;

namespace {

const char ABOUT_RELEASED[] = "09 October 2018";
const char ABOUT_AUTHORS[] = "the Tavik project developers";
const char ABOUT_CONTACT[] = "Issues or additions: write to the Tavik project, tavik.project";

// The frequency of the VFO that is current, for the companion queue and the
// deferred send.
int current_frequency() {
  return progstatus.Current_VFO == 0 ? progstatus.vfoa : progstatus.vfob;
}

// Queue one frequency with the mode the selector shows, for the companion
// program.  The lock covers the push alone: it is never held across an
// Fl::wait, because the companion timer takes it too on this same thread,
// nor across a write to the radio, which may wait for the line while the
// link's thread waits for the lock.
void queue_for_companion(int freq) {
  const char *mode = Mode_Choice->value();
  guard_lock lock(&mutex_xmlrpc, 0);
  xml_queue.push(FREQMODE{freq, mode ? mode : ""});
}

void send(const char *cmd) { Send_Serial_Data_Now(cmd); }

void sendf(const char *fmt, long value) {
  char buf[64];
  snprintf(buf, sizeof buf, fmt, value);
  Send_Serial_Data_Now(buf);
}

}  // namespace

void tavik_init_widgets() {
  A_Frequency_Display->value(progstatus.vfoa);
  B_Frequency_Display->value(progstatus.vfob);
  progstatus.Rit_Enabled = false;
  progstatus.Split_Enabled = false;
  sel_comm_port->value(progstatus.serial_port.c_str());
  progstatus.USB_Enabled = true;
  progstatus.SSB_Enabled = false;
  progstatus.Volts_Displayed = false;
  Iambic_Choice->value(progstatus.Iambic_Choice.c_str());
  Mode_Choice->value(progstatus.Mode_Choice.c_str());
  Information_Display_Area->buffer(Information_Text_buffer);
  init_comm_port();
}

void tavik_init_colors() { apply_stored_colors(); }

// A port change is running: its handshake waits in the event loop, with
// the link's timers stopped.
static bool port_change_running = false;
// The operator has chosen a port whose change has not started yet.
static bool port_change_asked = false;
// Read-outs of the channel tables running, one inside another at times.
static int channel_readouts = 0;

static void asked_port_change(void *);
static void leave_radio();
static bool switch_transmitter_off(bool on_screen);

// A CW message is being keyed at the radio in use: it reports the end, or
// the transmit count runs out.  With no port open nothing is keyed.
static bool keying_message() { return uSM_Transmitting && serial.IsOpen(); }

// The mode shown was judged by the radio in use before a port change: the
// new radio has not reported its own yet, nor has the operator chosen one.
static bool mode_of_other_radio = false;

bool mode_shown_is_other_radios() { return mode_of_other_radio && serial.IsOpen(); }

void init_comm_port() {
  if (Shutting_Down) return;
  port_change_running = true;
  Fl::remove_timeout(process_real_time);
  Fl::remove_timeout(get_message);
  Fl::remove_timeout(process_message);
  Init_Serial();
  Place_Tavik_Into_CAT_Mode();
  port_change_running = false;
  // A shut-down taken inside the handshake's waits: the link stays stopped.
  if (Shutting_Down) return;
  Fl::add_timeout(0.1, process_real_time);
  Fl::add_timeout(0.1, get_message);
  Fl::add_timeout(0.2, process_message);
  // Chosen while this change ran: the latest choice follows now.
  if (port_change_asked && !Fl::has_timeout(asked_port_change)) Fl::add_timeout(0.0, asked_port_change);
}

// The handshake's waits let every queued click and key through.  Run inside
// the callback of the port list, they did so while the list's pop-up
// handler was still on the stack: one pick started the next change inside
// the first, each nested a level deeper, with menus pulled down and the list
// opened again in between, which FLTK's menu code did not survive; and each
// change, as it returned, started the link's timers once more, so that the
// framer ran in several copies, one inside another's decoding.  So a choice
// only asks for the change, which runs from the event loop once the callback
// has returned; one asked for while a change runs waits for it, and of
// several such only the latest runs, since each choice replaces the stored
// port.
static void asked_port_change(void *) {
  if (!port_change_asked || Shutting_Down) return;
  // A CW message being keyed holds back "uFL0;" at the send gate: the
  // transmitter goes off now, and the radio is let go once the message is
  // over, by its report or by the transmit count running out.
  if (keying_message()) {
    if (switch_transmitter_off(true)) xml_put_ptt(false);
    Fl::repeat_timeout(0.05, asked_port_change);
    return;
  }
  // Inside a reply's decoding the framer waits beneath it: started again
  // by this change, it would run twice.  The change waits for the decoder,
  // which takes no further reply meanwhile (port_change_holds_replies).
  // It waits for a read-out of the channel tables to return as well, which
  // it does at once, unlisted, once a change is asked for: run beneath it,
  // the change would leave the read-out to list the tables as the next
  // radio's.
  if (decoding > 0 || port_change_running || channel_readouts > 0) {
    Fl::repeat_timeout(0.05, asked_port_change);
    return;
  }
  port_change_asked = false;
  leave_radio();
  init_comm_port();
}

// The replies still to be framed belong to the radio about to be let go:
// decoded one after another, each with its waits, a radio that never
// stops talking would hold the change off for good.  Only the report of a
// CW message being keyed is still awaited.
bool port_change_holds_replies() { return port_change_asked && !keying_message(); }

void queue_init_comm_port() {
  port_change_asked = true;
  if (!port_change_running && !Fl::has_timeout(asked_port_change)) Fl::add_timeout(0.0, asked_port_change);
}

bool comm_port_change_pending() { return port_change_asked || port_change_running; }

void Place_Tavik_Into_CAT_Mode() {
  Display_Info(std::string("tavik") +
               "  C O N N E C T I N G \n\n If this window does not disappear in 10 seconds then  E X I T");
  Fl::wait(0);
  Sleep(1000);
  send("uFL1;");
  Fl::wait(1.0);
}

static void show_rit_off();
static void show_split_off();
static void show_volts_off();
static void show_s_meter_off();
static void show_pbt_off();

void init_radio() {
  static const char *const sync[] = {"uMD;", "uRE;", "uSE;", "uKS;", "uKT;", "uVE;",
                                     "uME;", "uLA;", "uLB;", "uCV;", "uKS;", "uDOF;"};
  for (const char *cmd : sync) send(cmd);
  init_radio_sem = false;
  // The radio has just been told RIT, split, both reports and its display
  // off: the controls say so, whatever another radio had on.
  if (progstatus.Rit_Enabled) show_rit_off();
  if (progstatus.Split_Enabled) show_split_off();
  if (progstatus.Volts_Displayed) show_volts_off();
  if (S_Meter_Active) show_s_meter_off();
  if (Screen_On) {
    Screen_On = false;
    Screen_Button->value(0);
  }
  // PBT is not sent, here as at start-up; it shows off, at 0, as it does
  // then, and not as the radio used before had it.
  if (PBT_Active) show_pbt_off();
  Pbt_Slider->value(0);
  PBT_Value = 0;
}

void process_real_time(void *) {
  if (progstatus.Tuner_ctr > 0) {
    progstatus.Tuner_ctr--;
    if (progstatus.Tuner_ctr == 0)
      sendf(progstatus.Current_VFO == 0 ? "uLA%011ld;" : "uLB%011ld;", current_frequency());
  }
  Fl::repeat_timeout(0.1, process_real_time);
}

// The radio answered the handshake while a CW message was keyed: the send
// gate would have dropped init_radio's commands, which wait for its end.
static bool init_radio_held = false;

// A CW message is over, reported or not: commands go out again.
static void end_transmission() {
  uSM_Transmitting = false;
  Message_Text->show();
  uSM_Transmitting_Banner->hide();
  Waiting_for_Transmit_Complete = 0;
  // Not for a radio about to be let go: a change waiting for this message
  // would follow its commands with "uFL0;" at once.
  if (init_radio_held) {
    init_radio_held = false;
    if (!port_change_asked) init_radio();
  }
}

// Ends a CW transmission whose report from the radio will not come.
static void end_unreported_transmission() {
  end_transmission();
  Last_Sent->value("");
}

// Ends a CW transmission that the radio never reported as keyed.
static void end_failed_transmission() {
  end_unreported_transmission();
  Display_Info(std::string("tavik") + "   MESSAGES\n\nLast transmit failed to complete");
  Fl::wait(0.1);
}

void Process_One_Second_Freq_Update(void *) {
  current_time = time(nullptr);
  if (current_time != last_time) {
    loctime = gmtime(&current_time);
    strftime(time_set, 40, " %Y %b %d %H:%M:%S", loctime);
    Time_Display->value(time_set);
    last_time = current_time;
  }
  if (Waiting_for_Response > 0) {
    Waiting_for_Response--;
    if (Waiting_for_Response <= 0) {
      mainwin->show();
      open_comms_dialog();
    } else {
      send("uFL1;");
    }
  } else if (Waiting_for_Transmit_Complete > 0) {
    Waiting_for_Transmit_Complete--;
    if (Waiting_for_Transmit_Complete <= 0) end_failed_transmission();
  } else {
    send("uLA;");
    send("uLB;");
  }
  // Not again after a shut-down taken inside this tick's waits.
  if (!Shutting_Down) Fl::repeat_timeout(1.0, Process_One_Second_Freq_Update);
}

void Display_Info(const std::string &text) {
  Information_Text_buffer->text("");
  Information_Display_Area->insert_position(0);
  Information_Display_Area->insert(text.c_str());
  Information_Window->show();
  Fl::wait(0);
  focus_if_shown(Information_Window);
}

void About_CB() {
  std::string text = "tavik";
  text += "Remote Control\n\n";
  text += "Version:  ";
  text += VERSION;
  text += "\n";
  text += "Released: ";
  text += ABOUT_RELEASED;
  text += "\n";
  text += "Author: ";
  text += ABOUT_AUTHORS;
  text += "\n\n";
  text += ABOUT_CONTACT;
  Display_Info(text);
}

static void channel_button_later(void *);
static bool let_radio_go(bool on_screen);

// The shut-down's own tick: with every other timer gone, its wait for "the
// next event or timer" still ends within 0.1 s.
static void shutdown_tick(void *) {}

// Which saves the shut-down has made, so that a display lost in the middle
// of it leaves only the rest to do.
static bool state_saved = false;
static bool memories_saved = false;

// Set by tavik_main, which owns the process: once the shut-down has saved
// everything the process ends, whatever inner event loop (a pulled-down
// menu) is on the stack beneath it, and would otherwise show its windows
// again and keep the port.  Tests that run the shut-down in their own
// process leave it unset.
static bool end_process_after_shutdown = false;

// Every window FLTK has open, not only the program's own (a pulled-down
// menu, an open list), and the grab that an open menu or list holds.
static void close_every_window() {
  Fl::grab(nullptr);
  std::vector<Fl_Window *> open;
  for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w)) open.push_back(w);
  for (Fl_Window *w : open)
    if (w->shown()) w->hide();
}

void Exit_Button_CB() {
  // The companion link's time is counted from the request.
  stop_rig_xmlrpc();
  // Exit taken again inside the shut-down's own wait changes nothing.
  if (Shutting_Down) return;
  Shutting_Down = true;
  // Switching off and saving run to their end even if a stop signal comes
  // late, as one does when a shut-down hangs.
  hold_late_stop();
  Fl::remove_timeout(process_real_time);
  Fl::remove_timeout(Process_One_Second_Freq_Update);
  Fl::remove_timeout(digi_loop);
  Fl::remove_timeout(channel_button_later);
  // Nothing is left keyed, the companion program told of PTT too.
  if (let_radio_go(true)) xml_put_ptt(false);
  progstatus.saveLastState();
  state_saved = true;
  Shut_Down_Link();
  Fl::add_timeout(0.1, shutdown_tick);
  Fl::wait(100.0);
  Fl::remove_timeout(shutdown_tick);
  Fl_Window *shown[] = {CW_Message_Manager, Memory_Channels_Window, colorswin, infowin,
                        mainwin, memorywin, commswin};
  for (Fl_Window *w : shown)
    if (w) w->hide();
  close_every_window();
  save_memory();
  memories_saved = true;
  // The companion program hears "main.rx" last, and is waited for until
  // 2.25 s after the request at most.
  end_rig_xmlrpc();
  // Ending the process, the hold stays: a late signal during the exit's
  // own steps (the port's settings given back, its lock file removed) would
  // otherwise cut them short.
  if (end_process_after_shutdown) std::exit(0);
  release_late_stop(0);
}

// A stop signal runs the same shut-down as File/Exit once start-up is over;
// one that comes during start-up waits for it, so that nothing is saved
// half-loaded (the memories are loaded last).
static bool started = false;
static bool stop_requested = false;

// The display is gone, perhaps in the middle of the shut-down: what of it
// needs no display.  No widget is touched that might draw, and the radio
// hears first, before the saves and the companion program.
static void shut_down_without_display() {
  stop_rig_xmlrpc();
  hold_late_stop();
  Shutting_Down = true;
  // Dropped by the send gate when the shut-down has already said it.
  const bool tell_companion = let_radio_go(false);
  Shut_Down_Link();
  if (!state_saved) progstatus.saveLastState();
  state_saved = true;
  // Before start-up has loaded them, saving would empty the memory file.
  if (started && !memories_saved) save_memory();
  memories_saved = true;
  if (tell_companion) xml_put_ptt(false);
  end_rig_xmlrpc();
  // The hold stays: what called this ends the process next, after saying
  // what happened, and a late signal is to cut neither short.
}

static void stop_by_signal(void *) {
  if (started) Exit_Button_CB();
  else stop_requested = true;
}

// The shut-down is started from a timer, never from inside this callback:
// after it returns FLTK goes on with the other descriptors its select()
// found ready, and the shut-down's own wait may have emptied one of them
// meanwhile.
static void stop_signal_cb(FL_SOCKET fd, void *) {
  if (take_stop_signal(fd)) Fl::add_timeout(0.0, stop_by_signal);
}

void init_port_combos() {
  sel_comm_port->clear();
  for (const std::string &port : find_serial_ports(serial_port_patterns)) sel_comm_port->add(port.c_str());
}

int tavik_main() {
  keep_standard_error_harmless();
  check_homedir();
  const int stop_fd = watch_stop_signals();
  if (stop_fd >= 0) Fl::add_fd(stop_fd, FL_READ, stop_signal_cb);
  end_process_after_shutdown = true;
  progstatus.loadLastState();
  on_lost_display(shut_down_without_display);
  open_rig_xmlrpc();

  // Every window's X class names the program, so that a desktop groups them
  // and ties them to its desktop entry (StartupWMClass) and icon, instead of
  // lumping them with every other FLTK program's.
  Fl_Window::default_xclass("tavik");
  guard_menu_back_keys();
  mainwin = make_main_dialog();
  infowin = make_info_dialog();
  colorswin = make_colors_dialog();
  commswin = make_comms_dialog();
  memorywin = make_memory_dialog();

  sprogress->maximum(16);
  sprogress->minimum(0);
  sprogress->value(0);
  sprogress->show();
  Last_Sent->value("");

  static char title[128];
  snprintf(title, sizeof title, "Tavik Remote Control Program - V %s", VERSION);
  Tavik_Remote_Control->label(title);

  Waiting_for_Response = 5;
  init_port_combos();
  tavik_init_widgets();
  tavik_init_colors();
  Display_VFO_B();
  Display_VFO_A();
  uSM_Transmitting_Banner->hide();

  if (progstatus.Current_VFO == 0) {
    A_Frequency_Display->activate();
    B_Frequency_Display->deactivate();
    send("uSA;");
    select_vfoA();
  } else {
    B_Frequency_Display->activate();
    A_Frequency_Display->deactivate();
    send("uSB;");
    select_vfoB();
  }
  Pbt_Slider->value(0);
  Pbt_Slider->bounds(-2, 2);
  load_memory();

  Fl::add_timeout(0.0, digi_loop);
  Fl::add_timeout(0.4, Process_One_Second_Freq_Update);
  started = true;
  if (stop_requested) Exit_Button_CB();
  return Fl::run();
}

// ===========================================================================
// The radio's replies.

const char *const Band_Table[8] = {" 80 M", " 40 M", " 30 M", " 20 M",
                                   " 17 M", " 15 M", " 12 M", " 10 M"};
float Volts = 0;
int Memory_Table_Entry_Mode[40];
int Memory_Table_Entry_Frequency[40];

namespace {

// The decimal number that begins at position p: leading blanks and a sign
// are taken, reading stops at the first other character, no digits give 0.
// Out-of-range values are held to the 32-bit range rather than wrapping.
int number_at(const char *reply, size_t len, size_t p) {
  if (p >= len) return 0;
  long long v = strtoll(reply + p, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int)v;
}

// The one character at position p read as a digit; anything else gives 0.
int digit_at(const char *reply, size_t len, size_t p) {
  if (p >= len || !isdigit((unsigned char)reply[p])) return 0;
  return reply[p] - '0';
}

// Up to n characters from position p, fewer when the reply ends sooner.
std::string text_at(const char *reply, size_t len, size_t p, size_t n) {
  if (p >= len) return std::string();
  return std::string(reply + p, std::min(n, len - p));
}

void decode_volts(const char *reply, size_t len) {
  std::string text = text_at(reply, len, 3, 5);
  Volts = (float)atof(text.c_str());
  Volt_Display_Enable_Button->selection_color(Volts < 11.0 ? FL_RED : FL_GREEN);
  Volt_Display_Enable_Button->copy_label(text.c_str());
  Fl::wait(0.1);
}

void decode_s_meter(const char *reply, size_t len) {
  if (!S_Meter_Active) return;
  std::string text = text_at(reply, len, 3, 2);
  sprogress->copy_label(text.c_str());
  int n = atoi(text.c_str());
  sprogress->selection_color(n > 9 ? FL_RED : FL_GREEN);
  int bar = n <= 10 ? n : n <= 20 ? 11 : n <= 30 ? 12 : n <= 40 ? 13 : 14;
  sprogress->value((float)bar);
  Fl::wait(0.1);
}

void decode_mode(const char *reply, size_t len) {
  int n = number_at(reply, len, 3);
  switch (n) {
    case 1: progstatus.SSB_Enabled = true; progstatus.USB_Enabled = false; break;
    case 2: progstatus.SSB_Enabled = false; progstatus.USB_Enabled = true; break;
    case 3: case 4: case 5:
      progstatus.SSB_Enabled = false; progstatus.USB_Enabled = false; break;
    default: progstatus.SSB_Enabled = true; progstatus.USB_Enabled = true; break;
  }
  Mode_Choice->index(n);
  // Reported as an item the selector holds: the mode shown is this radio's.
  if (Mode_Choice->index() == n) mode_of_other_radio = false;
  queue_for_companion(current_frequency());
  Fl::wait(0.1);
}

// Showing a window that is already shown raises it.  Raised over a menu
// that is pulled down (or an open list, or the colour chooser), it would
// hide that menu while the menu still takes every click and key: the
// operator would see nothing open and nothing answer.  The main window
// comes up once such a window has closed.
void show_main_window(void *) {
  if (Shutting_Down) return;
  if (!Fl::grab()) mainwin->show();
  else if (!Fl::has_timeout(show_main_window)) Fl::add_timeout(0.1, show_main_window);
}

void decode_handshake() {
  Information_Window->hide();
  Fl::wait(0.1);
  if (Shutting_Down) return;
  show_main_window(nullptr);
  Fl::wait(0.1);
  Waiting_for_Response = 0;
  if (init_radio_sem && uSM_Transmitting) init_radio_held = true;
  else if (init_radio_sem) init_radio();
  Fl::wait(0.1);
}

void decode_message_sent() {
  end_transmission();
  Last_Sent->value(Message_Text->value());
  Message_Text->value("");
  Fl::wait(0.1);
}

void decode_channel(const char *reply, size_t len) {
  int t = digit_at(reply, len, 3);
  int c = digit_at(reply, len, 4);
  // Four tables only: a larger table digit has no place to go.
  if (t > 3) return;
  Memory_Table_Entry_Mode[t * 10 + c] = digit_at(reply, len, 5);
  Memory_Table_Entry_Frequency[t * 10 + c] = number_at(reply, len, 6);
}

}  // namespace

// The once-a-second poll and the radio's replies must not cut short a
// frequency being typed: the value is stored and queued, but the display is
// left to the operator.  Sonvek logs and tunes by the frequency it holds, so
// it is told only the VFO the operator is on; the other one is shown and
// kept, not sent.
static void display_vfo(int vfo, cFreqControl *d, int hz) {
  if (!d->entry_in_progress()) d->value(hz);
  if ((vfo == 0) == (progstatus.Current_VFO == 0)) queue_for_companion(hz);
}

void Display_VFO_A() { display_vfo(0, A_Frequency_Display, progstatus.vfoa); }

void Display_VFO_B() { display_vfo(1, B_Frequency_Display, progstatus.vfob); }

static void select_vfo(int vfo);

void Decode_Buffer(char *reply) {
  const size_t len = strlen(reply);
  if (len < 3 || Shutting_Down) return;
  struct Depth {
    Depth() { decoding++; }
    ~Depth() { decoding--; }
  } depth;
  auto is = [reply](const char *prefix) { return strncmp(reply, prefix, 3) == 0; };
  if (is("uLA")) {
    progstatus.vfoa = number_at(reply, len, 3);
    Display_VFO_A();
  } else if (is("uLB")) {
    progstatus.vfob = number_at(reply, len, 3);
    Display_VFO_B();
  } else if (is("uBX")) {
    int band = number_at(reply, len, 3);
    // Eight bands only: another number leaves the read-out as it is.
    if (band >= 0 && band < 8) Bands->value(Band_Table[band]);
  } else if (is("uVR")) {
    decode_volts(reply, len);
  } else if (is("uMV")) {
    decode_s_meter(reply, len);
  } else if (is("uMD")) {
    decode_mode(reply, len);
  } else if (is("uKS")) {
    CW_Slider->value(number_at(reply, len, 3));
    Fl::wait(0.1);
  } else if (is("uFL")) {
    decode_handshake();
  } else if (is("uKT")) {
    Tone_Slider->value(number_at(reply, len, 3));
    Fl::wait(0.1);
  } else if (is("uSM")) {
    decode_message_sent();
  } else if (is("uTU")) {
    decode_channel(reply, len);
  } else if (is("uCV")) {
    // The radio's report leaves a frequency being typed alone, as the poll does.
    if (len > 3 && reply[3] == '0') select_vfo(0);
    else if (len > 3 && reply[3] == '1') select_vfo(1);
  }
}

// ===========================================================================
// Operator handlers.

bool PTT_Active = false;
bool Tune_Active = false;
bool S_Meter_Active = false;
bool PBT_Active = false;
int PBT_Value = 0;
bool Screen_On = false;

namespace {

void focus_speed() { focus_if_shown(CW_Slider); }

// An operator's action that sets a VFO ends a frequency being typed, so that
// both displays show what the radio is given; only the poll and the radio's
// replies leave typed entry alone (display_vfo).
void end_typed_entry() {
  if (A_Frequency_Display->entry_in_progress()) A_Frequency_Display->value(progstatus.vfoa);
  if (B_Frequency_Display->entry_in_progress()) B_Frequency_Display->value(progstatus.vfob);
}

// "SWU" and "SWL" must not key the transmitter; nor may a click while a CW
// message is being keyed, which would leave the button saying what the
// radio is not doing, or one taken during the shut-down; nor one judged by
// the mode of the radio used before a port change, since the radio now in
// use may be in "SWL".
bool transmit_refused() {
  int i = Mode_Choice->index();
  return i == 4 || i == 5 || uSM_Transmitting || Shutting_Down || mode_shown_is_other_radios();
}

// The banner says the transmitter is keyed by either switch.
void show_transmit_banner() {
  if (PTT_Active || Tune_Active) TX_ON->show();
  else TX_ON->hide();
}

// An offset command: three letters, a sign, four digits of whole hertz.
void send_offset(const char *letters, int hz) {
  char buf[32];
  snprintf(buf, sizeof buf, "%s%c%04d;", letters, hz < 0 ? '-' : '+', hz < 0 ? -hz : hz);
  Send_RT_Serial_Data_Now(buf);
}

}  // namespace

void Band_Down_CB() {
  Send_RT_Serial_Data_Now("uBD;");
  focus_speed();
}

void Band_Up_CB() {
  Send_RT_Serial_Data_Now("uBU;");
  focus_speed();
}

void Bands_CB() {
  Bands->hide();
  Screen_Button->hide();
  Band_Menu_Bar->activate();
  Band_Menu_Bar->show();
  focus_speed();
}

void Band_Menu_Bar_CB() {
  Band_Menu_Bar->deactivate();
  Band_Menu_Bar->hide();
  Screen_Button->show();
  int band = Band_Menu_Bar->value();
  if (band >= 0 && band < 8) sendf("uBX%1ld;", band);
  Bands->show();
  focus_speed();
}

static void channel_button_later(void *) { Channel_Button_CB(); }

void Channel_Button_CB() {
  if (Shutting_Down) return;
  // A click taken inside one of the decoder's waits would run the whole
  // read-out with the framer stopped beneath it: the radio's "uTU" replies
  // would wait unread and the tables be listed empty.  The same inside a
  // port change's handshake, which stops the link's timers until it is
  // done; and a change asked for would move to another radio in the middle
  // of the read-out.  Such a click is carried out as soon as the decoder
  // has returned and the change is done.
  if (decoding > 0 || comm_port_change_pending()) {
    Fl::add_timeout(0.05, channel_button_later);
    return;
  }
  // A port change asked for from now on ends the read-out, unlisted: the
  // replies are the radio's about to be let go, and the change waits for
  // this to return.
  struct Reading {
    Reading() { channel_readouts++; }
    ~Reading() { channel_readouts--; }
  } reading;
  Memory_Channels_Window->position(mainwin->x() + mainwin->w() + 14, mainwin->y());
  Memory_Channels_Window->show();
  focus_if_shown(Memory_Channels_Window);
  focus_speed();
  Message_Channel_Browser->clear();
  auto over = [] { return Shutting_Down || port_change_asked; };
  for (int t = 0; t < 4 && !over(); t++) {
    snprintf(command, sizeof command, "uTU%1d;", t);
    Send_RT_Serial_Data_Now(command);
    Fl::wait(0.1);
  }
  // The replies are read by the link timers meanwhile.  A fixed time by the
  // clock, not a count of event passes: moving the mouse would otherwise cut
  // the wait short and list the tables before the radio has answered.
  const double deadline = monotonic_seconds() + 4.4;
  for (double now = monotonic_seconds(); now < deadline && !over(); now = monotonic_seconds())
    Fl::wait(deadline - now);
  if (!over()) Message_Table_CB();
}

void Paddle_Swap_Choice_CB() {
  if (!progstatus.Paddle_Choice) {
    progstatus.Paddle_Choice = true;
    Paddle_Swap_Choice->value(1);
    Paddle_Swap_Choice->label("Reverse Paddle");
    Send_RT_Serial_Data_Now("uKPR;");
  } else {
    progstatus.Paddle_Choice = false;
    Paddle_Swap_Choice->value(0);
    Paddle_Swap_Choice->label("Normal Paddle");
    Send_RT_Serial_Data_Now("uKPN;");
  }
  focus_speed();
}

void Iambic_Choice_CB() {
  const char *shown = Iambic_Choice->value();
  progstatus.Iambic_Choice = shown ? shown : "";
  Send_RT_Serial_Data_Now(progstatus.Iambic_Choice == "Iambic A" ? "uKIA;" : "uKIB;");
  focus_speed();
}

// Switches one of the two transmit switches off, if it is on.  On screen,
// its button and the banner show it; without, no widget is touched.
static void switch_off(bool &active, Fl_Button *button, const char *off, bool on_screen) {
  if (!active) return;
  active = false;
  Send_RT_Serial_Data_Now(off);
  if (!on_screen) return;
  button->value(0);
  show_transmit_banner();
}

// Flips one of the two transmit switches; false when switching on is
// refused.  Switching off always goes through, whatever the mode: a mode
// change must never leave the transmitter keyed with no way to release it.
static bool flip_transmit(bool &active, Fl_Button *button, const char *on, const char *off) {
  if (active) {
    switch_off(active, button, off, true);
    return true;
  }
  if (transmit_refused()) return false;
  active = true;
  button->value(1);
  Send_RT_Serial_Data_Now(on);
  show_transmit_banner();
  return true;
}

// Whatever the program switched on at the radio in use goes off, and the
// radio leaves CAT mode: "uXE;" if PTT is on, "uTE;" if Tune is on, then
// "uFL0;", all through the send gate, so only to the port in use while it
// is open.  This is how every radio is let go: at the shut-down, with or
// without a display, and before the port is changed.  True when PTT was
// on: Sonvek is to hear "main.rx", which the caller sends when it can
// afford the wait.
static bool let_radio_go(bool on_screen) {
  const bool keyed = switch_transmitter_off(on_screen);
  send("uFL0;");
  return keyed;
}

// PTT and Tune off, whatever else holds commands back; true when PTT was on.
static bool switch_transmitter_off(bool on_screen) {
  const bool keyed = PTT_Active;
  switch_off(PTT_Active, PTT, "uXE;", on_screen);
  switch_off(Tune_Active, Tune_Button, "uTE;", on_screen);
  return keyed;
}

// Before the port in use gives way to another, to none or to itself again.
// The radio is let go as at the shut-down, and nothing the program holds
// for it reaches the next radio as that one's.
static void leave_radio() {
  if (let_radio_go(true)) xml_put_ptt(false);
  // A CW message sent with no port open: no radio will report it, and the
  // send gate would hold back every command to the next radio until the
  // wait for it ran out.  (One that a radio keys is waited for before.)
  if (uSM_Transmitting) end_unreported_transmission();
  // Due for the radio let go: its frequency, or one typed for it.
  progstatus.Tuner_ctr = 0;
  end_typed_entry();
  // Its channel tables, which a click on a listed channel writes back.
  forget_channel_tables();
  // Its replies read but not framed yet, and the start of one: decoded
  // after the change, they would pass for the next radio's, or run into
  // its first reply.
  In_Ptr = Out_Ptr;
  process_message_Index = 0;
  // The next radio is read as at start-up: its "uFL" reply runs
  // init_radio again.  Until it reports its mode, the mode shown is that of
  // the radio let go.
  init_radio_sem = true;
  init_radio_held = false;
  mode_of_other_radio = true;
}

void PTT_CB() {
  if (!flip_transmit(PTT_Active, PTT, "uXS;", "uXE;")) return;
  xml_put_ptt(PTT_Active);
  focus_speed();
}

void Tune_Button_CB() {
  if (!flip_transmit(Tune_Active, Tune_Button, "uTS;", "uTE;")) return;
  focus_speed();
}

void Tone_Slider_CB() { sendf("uKT%04ld;", (long)Tone_Slider->value()); }

void CW_Slider_CB() { sendf("uKS%04ld;", (long)CW_Slider->value()); }

void Rit_Slider_CB() {
  progstatus.Rit_Value = (float)(Rit_Slider->value() * 1000);
  send_offset("uRO", (int)progstatus.Rit_Value);
}

void Pbt_Slider_CB() {
  PBT_Value = (int)(Pbt_Slider->value() * 1000);
  send_offset("uPV", PBT_Value);
}

void Mode_Choice_CB() {
  int i = Mode_Choice->index();
  static const bool ssb[] = {true, true, false, false, false, false, false};
  static const bool usb[] = {true, false, true, false, false, false, true};
  if (i < 0 || i > 6) i = -1;
  progstatus.SSB_Enabled = i < 0 ? true : ssb[i];
  progstatus.USB_Enabled = i < 0 ? true : usb[i];
  char cmd[8];
  snprintf(cmd, sizeof cmd, "uMD%d;", i < 0 ? 0 : i);
  // The radio in use is told this mode: the one shown is its own now.
  mode_of_other_radio = false;
  queue_for_companion(current_frequency());
  Send_RT_Serial_Data_Now(cmd);
  focus_speed();
}

// The switches off, as the program shows them: by their handlers, and by
// init_radio for the radio it synchronises.
static void show_rit_off() {
  progstatus.Rit_Enabled = false;
  Rit_Button->value(0);
  Rit_Slider->hide();
}

static void show_split_off() {
  progstatus.Split_Enabled = false;
  Split_Button->value(0);
  A_EQUAL_B_Button->label("A = B");
  btn_vfoA->label("A");
  btn_vfoB->label("B");
}

static void show_volts_off() {
  progstatus.Volts_Displayed = false;
  Volt_Display_Enable_Button->value(0);
  Volt_Display_Enable_Button->label("Volts");
}

static void show_s_meter_off() {
  S_Meter->value(0);
  S_Meter_Active = false;
  sprogress->value(0);
  sprogress->label("     ");
}

static void show_pbt_off() {
  PBT_Active = false;
  PBT_Button->value(0);
  Pbt_Slider->hide();
}

void Split_Button_CB() {
  if (progstatus.Split_Enabled) {
    show_split_off();
    Send_Serial_Data_Now("uSE;");
  } else {
    // RIT and split are never on together.
    if (progstatus.Rit_Enabled) {
      show_rit_off();
      Send_Serial_Data_Now("uRE;");
    }
    progstatus.Split_Enabled = true;
    Split_Button->value(1);
    A_EQUAL_B_Button->label("R = T");
    btn_vfoA->label("R");
    btn_vfoB->label("T");
    progstatus.vfob = progstatus.vfoa;
    end_typed_entry();
    Display_VFO_A();
    Display_VFO_B();
    Send_Serial_Data_Now("uSS;");
  }
  progstatus.Tuner_ctr = 2;
  focus_speed();
}

void Screen_Button_CB() {
  if (Screen_On) {
    Screen_Button->value(0);
    Screen_On = false;
    Send_Serial_Data_Now("uDOF;");
  } else {
    Screen_Button->value(1);
    Screen_On = true;
    Send_Serial_Data_Now("uDON;");
  }
  focus_speed();
}

void Rit_Button_CB() {
  if (progstatus.Split_Enabled) {
    Rit_Button->value(0);
    focus_speed();
    return;
  }
  if (progstatus.Rit_Enabled) {
    show_rit_off();
    Send_Serial_Data_Now("uRE;");
  } else {
    progstatus.Rit_Enabled = true;
    Rit_Button->value(1);
    Send_Serial_Data_Now("uRS;");
    Rit_Slider->activate();
    Rit_Slider->show();
    Rit_Slider_CB();
  }
  progstatus.Tuner_ctr = 2;
  focus_speed();
}

void PBT_Button_CB() {
  if (progstatus.Split_Enabled) {
    // The light button toggled itself on the click; put back what PBT is.
    PBT_Button->value(PBT_Active ? 1 : 0);
    focus_speed();
    return;
  }
  if (PBT_Active) {
    show_pbt_off();
    Send_Serial_Data_Now("uPB0;");
  } else {
    PBT_Active = true;
    PBT_Button->value(1);
    Send_Serial_Data_Now("uPB1;");
    Pbt_Slider->activate();
    Pbt_Slider->show();
    Pbt_Slider_CB();
  }
  focus_speed();
}

// Makes one VFO current: its display takes the keyboard, the other rests.
static void select_vfo(int vfo) {
  progstatus.Current_VFO = vfo;
  cFreqControl *on = vfo == 0 ? A_Frequency_Display : B_Frequency_Display;
  cFreqControl *off = vfo == 0 ? B_Frequency_Display : A_Frequency_Display;
  on->activate();
  off->deactivate();
  Send_RT_Serial_Data_Now(vfo == 0 ? "uSA;" : "uSB;");
  btn_vfoA->value(vfo == 0);
  btn_vfoB->value(vfo != 0);
  queue_for_companion(current_frequency());
  focus_speed();
}

void select_vfoA() {
  end_typed_entry();
  select_vfo(0);
}

void select_vfoB() {
  end_typed_entry();
  select_vfo(1);
}

void A_EQUAL_B_Button_CB() {
  progstatus.vfob = progstatus.vfoa;
  end_typed_entry();
  Display_VFO_B();
  Display_VFO_A();
  snprintf(command, sizeof command, "uLA%11d;", progstatus.vfoa);
  Send_Serial_Data_Now(command);
  snprintf(command, sizeof command, "uLB%11d;", progstatus.vfob);
  Send_Serial_Data_Now(command);
  focus_speed();
}

void S_Meter_CB() {
  if (S_Meter_Active) {
    show_s_meter_off();
    Fl::wait(0);
    Send_RT_Serial_Data_Now("uME;");
  } else {
    S_Meter->value(1);
    S_Meter_Active = true;
    Fl::wait(0);
    Send_RT_Serial_Data_Now("uMS;");
  }
  focus_speed();
}

void Volt_Display_Enable_Button_CB() {
  if (!progstatus.Volts_Displayed) {
    progstatus.Volts_Displayed = true;
    Volt_Display_Enable_Button->value(1);
    Send_RT_Serial_Data_Now("uVS;");
    Fl::wait(0);
  } else {
    show_volts_off();
    Send_RT_Serial_Data_Now("uVE;");
  }
  focus_speed();
}

// A display stepped or typed: the radio's VFO follows, and becomes current.
static void send_display(int vfo) {
  cFreqControl *d = vfo == 0 ? A_Frequency_Display : B_Frequency_Display;
  int &hz = vfo == 0 ? progstatus.vfoa : progstatus.vfob;
  hz = (int)d->value();
  snprintf(command, sizeof command, vfo == 0 ? "uLA%11d;" : "uLB%11d;", hz);
  Send_Serial_Data_Now(command);
  select_vfo(vfo);
}

int vfoA_cb() {
  send_display(0);
  return 1;
}

int vfoB_cb() {
  send_display(1);
  return 1;
}

void memory_CB() {
  if (btn_memory->value() == 0) {
    btn_memory->value(1);
    // Placed by the main window's height, not its width: where operators
    // have always found it.
    memorywin->position(mainwin->x() + mainwin->h() + 316, mainwin->y());
    memorywin->show();
  } else {
    btn_memory->value(0);
    memorywin->hide();
  }
  focus_speed();
}

void Information_Dismiss_Button_CB() { Information_Window->hide(); }

void open_colors_dialog() { colorswin->show(); }

void open_comms_dialog() { commswin->show(); }

void close_comms_dialog() { commswin->hide(); }

void process_set_time() {
  last_time = time(nullptr);
  current_time = time(nullptr);
  // Wait for the next second to begin, so the radio's clock is set on it.
  while (current_time == last_time) current_time = time(nullptr);
  snprintf(time_set, sizeof time_set, "uST%11lld;", (long long)current_time);
  Send_RT_Serial_Data_Now(time_set);
  Fl::wait(1.0);
}

void select_serial_comm_port() {
  const char *shown = sel_comm_port->value();
  progstatus.serial_port = shown ? shown : "";
}

void General_Callback() {}
