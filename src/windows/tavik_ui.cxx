// Window builders in the manner of a GUI designer's generated code: every
// control is created once, in a fixed order, and kept in a global pointer;
// the forwarders named cb_ plus the control's name drop FLTK's arguments and
// call the argument-less handler of the control.
#include "tavik_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_show_colormap.H>

#include "FreqControl.h"
#include "combo.h"
#include "flslider2.h"
#include "plain_browser.h"

#include "tavik_main.h"
#include "tavik_status.h"
#include "ui_Table_Messages.h"
#include "ui_messages.h"
#include "xml_io.h"

// A null widget, or one not yet inside any window, yields no top window and the call does nothing.
// Otherwise focus moves only when the top window has been shown and is visible now; in every other
// case the call returns without touching the focus.
void focus_if_shown(Fl_Widget *w) {
  Fl_Window *top = w ? w->top_window() : nullptr;
  if (top && top->shown() && top->visible()) Fl::focus(w);
}

// Every control pointer starts null and is set once by its builder.

Fl_Double_Window *Tavik_Remote_Control = nullptr;
// Diamond lamp at the right end of the group labelled Sonvek in the menu row; the builder paints
// it colour 50.
Fl_Box *box_online = nullptr;
cFreqControl *A_Frequency_Display = nullptr;
Fl_Button *btn_vfoA = nullptr;
cFreqControl *B_Frequency_Display = nullptr;
Fl_Button *btn_vfoB = nullptr;
Fl_Output *Time_Display = nullptr;
Fl_Button *Volt_Display_Enable_Button = nullptr;
Fl_Button *btn_memory = nullptr;
Fl_ListBox *Mode_Choice = nullptr;
Fl_ListBox *Iambic_Choice = nullptr;
Fl_Value_Slider2 *CW_Slider = nullptr;
Fl_Value_Slider2 *Tone_Slider = nullptr;
Fl_Button *TX_ON = nullptr;
Fl_Button *PTT = nullptr;
Fl_Button *Tune_Button = nullptr;
Fl_Button *A_EQUAL_B_Button = nullptr;
Fl_Light_Button *Rit_Button = nullptr;
Fl_Value_Slider2 *Rit_Slider = nullptr;
Fl_Light_Button *Split_Button = nullptr;
Fl_Button *Paddle_Swap_Choice = nullptr;
Fl_Button *CW_Messages = nullptr;
Fl_Button *DSP_Enable_Button = nullptr;
Fl_Button *S_Meter = nullptr;
Fl_Progress *sprogress = nullptr;
Fl_Button *Channel_Button = nullptr;
Fl_Light_Button *PBT_Button = nullptr;
Fl_Value_Slider2 *Pbt_Slider = nullptr;
Fl_Button *Band_Down = nullptr;
Fl_Button *Band_Up = nullptr;
Fl_Menu_Bar *Band_Menu_Bar = nullptr;
Fl_Output *Bands = nullptr;
Fl_Light_Button *Screen_Button = nullptr;
// Its close box runs CW_Messages_CB, the same handler as the main window's Message button.
Fl_Double_Window *CW_Message_Manager = nullptr;
Fl_Check_Browser *Message_Check_Browser = nullptr;
Fl_Input *Message_Text = nullptr;
Fl_Button *Message_Add_Entry = nullptr;
Fl_Button *Message_Save_Entry = nullptr;
Fl_Button *Message_Delete_Entry = nullptr;
Fl_Button *Message_Win_Close = nullptr;
Fl_Button *uSM_Transmitting_Banner = nullptr;
Fl_Button *Message_Send_Msg = nullptr;
Fl_Output *Last_Sent = nullptr;
// Built with four table buttons and a Mode field, none kept in a global and none given a callback.
Fl_Double_Window *Memory_Channels_Support = nullptr;
Fl_Double_Window *Memory_Channels_Window = nullptr;
Fl_Check_Browser *Message_Channel_Browser = nullptr;
Fl_Button *Table_Messages_Close_Button = nullptr;
Fl_Choice *Message_Table = nullptr;
Fl_Choice *Message_Mode = nullptr;
Fl_Input *Message_Frequency = nullptr;
Fl_Double_Window *Information_Window = nullptr;
Fl_Button *Information_Dismiss_Button = nullptr;
Fl_Text_Display *Information_Display_Area = nullptr;
Fl_Button *btn_mainwin_color = nullptr;
Fl_Button *btn_toneslider_color = nullptr;
Fl_Button *btn_aeqb_color = nullptr;
Fl_Button *bn_cw_wpm_color = nullptr;
Fl_Button *btn_paddles_swap_color = nullptr;
Fl_Button *btn_swap_color = nullptr;
Fl_Button *btn_iambic_color = nullptr;
Fl_Button *btn_mode_color = nullptr;
Fl_Button *btn_split_color = nullptr;
Fl_Button *btn_split_selectcolor = nullptr;
Fl_Button *btn_Tune_Button_color = nullptr;
Fl_Button *btn_ptt_color = nullptr;
Fl_Button *btn_mem_color = nullptr;
Fl_Button *btn_volt_color = nullptr;
Fl_Button *btn_txon_color = nullptr;
Fl_Button *bn_cw_wpm_selection_color = nullptr;
Fl_Button *bn_tone_selection_color = nullptr;
// This is the Configure Ports window returned by make_comms_dialog, whatever its name suggests.
Fl_Double_Window *inp_socket_addr = nullptr;
Fl_ListBox *sel_comm_port = nullptr;
// Built hidden at nearly the same place as sel_comm_port; its callback stores the typed port
// without queueing a reopen of the port.
Fl_Input_Choice *sel_comm_porta = nullptr;
Fl_Button *btn_close_comms_dialog = nullptr;
Fl_Input *inp_server_addr = nullptr;
Fl_Input *inp_server_port = nullptr;

// ---------------------------------------------------------------------------
// Forwarders of the CW message window and the channel table window.

static void cb_CW_Message_Manager(Fl_Double_Window *, void *) { CW_Messages_CB(); }
// Runs on every check or uncheck, since the builder sets FL_WHEN_CHANGED on the browser.
static void cb_Message_Check_Browser(Fl_Check_Browser *, void *) { Message_Check_Browser_CB(); }
// Runs only when Enter is pressed in the message line, because the builder sets FL_WHEN_ENTER_KEY.
static void cb_Message_Text(Fl_Input *, void *) { Message_Text_CB(); }
static void cb_Message_Add_Entry(Fl_Button *, void *) { Message_Add_Entry_CB(); }
static void cb_Message_Save_Entry(Fl_Button *, void *) { Message_Save_Entry_CB(); }
static void cb_Message_Delete_Entry(Fl_Button *, void *) { Message_Delete_Entry_CB(); }
static void cb_Message_Win_Close(Fl_Button *, void *) { CW_Messages_Close_CB(); }
static void cb_Message_Send_Msg(Fl_Button *, void *) { Message_Send_Msg_CB(); }
static void cb_Message_Channel_Browser(Fl_Check_Browser *, void *) { Message_Channel_Browser_CB(); }
static void cb_Table_Messages_Close_Button(Fl_Button *, void *) { Table_Messages_Close_Button_CB(); }
// Runs when an entry of menu_Message_Table is picked in the Table choice.
static void cb_Message_Table(Fl_Choice *, void *) { Message_Table_CB(); }
static void cb_Message_Mode(Fl_Choice *, void *) { Message_Mode_CB(); }
// Runs only on Enter in the Frequency field, not on each keystroke.
static void cb_Message_Frequency(Fl_Input *, void *) { Message_Frequency_CB(); }

// ---------------------------------------------------------------------------
// Forwarders of the main window and its menus.

// FLTK hands an Escape key to a window's callback as if the close box had
// been pressed.  Escape also cancels typed entry in a frequency display, and
// a second press would then quit the program, so only the close box and the
// Exit item end it.
static void cb_Tavik_Remote_Control(Fl_Double_Window *, void *) {
  // Escape reaches the window callback as an FL_SHORTCUT event with key FL_Escape. The close box
  // and any other event fall through to Exit_Button_CB.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  Exit_Button_CB();
}
static void cb_mnuExit(Fl_Menu_ *, void *) { Exit_Button_CB(); }
static void cb_mnuAbout(Fl_Menu_ *, void *) { About_CB(); }
static void cb_mnu_colors_config(Fl_Menu_ *, void *) { open_colors_dialog(); }
static void cb_mnu_io_configure(Fl_Menu_ *, void *) { open_comms_dialog(); }
static void cb_mnu_set_time(Fl_Menu_ *, void *) { process_set_time(); }
static void cb_btn_vfoA(Fl_Button *, void *) { select_vfoA(); }
static void cb_btn_vfoB(Fl_Button *, void *) { select_vfoB(); }
static void cb_Volt_Display_Enable_Button(Fl_Button *, void *) { Volt_Display_Enable_Button_CB(); }
static void cb_btn_memory(Fl_Button *, void *) { memory_CB(); }
static void cb_Mode_Choice(Fl_ListBox *, void *) { Mode_Choice_CB(); }
static void cb_Iambic_Choice(Fl_ListBox *, void *) { Iambic_Choice_CB(); }
static void cb_CW_Slider(Fl_Value_Slider2 *, void *) { CW_Slider_CB(); }
static void cb_Tone_Slider(Fl_Value_Slider2 *, void *) { Tone_Slider_CB(); }
static void cb_PTT(Fl_Button *, void *) { PTT_CB(); }
static void cb_Tune_Button(Fl_Button *, void *) { Tune_Button_CB(); }
static void cb_A_EQUAL_B_Button(Fl_Button *, void *) { A_EQUAL_B_Button_CB(); }
static void cb_Rit_Button(Fl_Light_Button *, void *) { Rit_Button_CB(); }
static void cb_Rit_Slider(Fl_Value_Slider2 *, void *) { Rit_Slider_CB(); }
static void cb_Split_Button(Fl_Light_Button *, void *) { Split_Button_CB(); }
static void cb_Paddle_Swap_Choice(Fl_Button *, void *) { Paddle_Swap_Choice_CB(); }
static void cb_CW_Messages(Fl_Button *, void *) { CW_Messages_CB(); }
// Empty; the DSP button it serves is built hidden and inactive, so clicks never reach it.
static void cb_DSP_Enable_Button(Fl_Button *, void *) {}
static void cb_S_Meter(Fl_Button *, void *) { S_Meter_CB(); }
static void cb_Channel_Button(Fl_Button *, void *) { Channel_Button_CB(); }
static void cb_PBT_Button(Fl_Light_Button *, void *) { PBT_Button_CB(); }
static void cb_Pbt_Slider(Fl_Value_Slider2 *, void *) { Pbt_Slider_CB(); }
static void cb_Band_Down(Fl_Button *, void *) { Band_Down_CB(); }
static void cb_Band_Up(Fl_Button *, void *) { Band_Up_CB(); }
// Forwarder of the band menu bar. The bar is hidden and inactive after build, so it fires only
// after other code shows and activates it.
static void cb_Band_Menu_Bar(Fl_Menu_Bar *, void *) { Band_Menu_Bar_CB(); }
static void cb_Bands(Fl_Output *, void *) { Bands_CB(); }
static void cb_Screen_Button(Fl_Light_Button *, void *) { Screen_Button_CB(); }
static void cb_Information_Dismiss_Button(Fl_Button *, void *) { Information_Dismiss_Button_CB(); }

// ---------------------------------------------------------------------------
// Menu tables.

static Fl_Menu_Item menu_[] = {
  {"File", 0, 0, 0, FL_SUBMENU, FL_NORMAL_LABEL, 0, 14, 0},
  {"E&xit", 0, (Fl_Callback *)cb_mnuExit, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {0, 0, 0, 0, 0, 0, 0, 0, 0},
  {"Misc", 0, 0, 0, FL_SUBMENU, FL_NORMAL_LABEL, 0, 14, 0},
  {"About", 0, (Fl_Callback *)cb_mnuAbout, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {"Colors", 0, (Fl_Callback *)cb_mnu_colors_config, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {"Configure I/O", 0, (Fl_Callback *)cb_mnu_io_configure, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {"Set Time", 0, (Fl_Callback *)cb_mnu_set_time, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {0, 0, 0, 0, 0, 0, 0, 0, 0},
  {0, 0, 0, 0, 0, 0, 0, 0, 0}};

// The item index is the band number of the "uBX" command, 80 m first.
static Fl_Menu_Item menu_Band_Menu_Bar[] = {
  {"80", 0, 0, 0, 0, FL_NORMAL_LABEL, 1, 12, 0},
  {"40", 0, 0, 0, 0, FL_NORMAL_LABEL, 1, 12, 0},
  {"30", 0, 0, 0, 0, FL_NORMAL_LABEL, 1, 12, 0},
  {"20", 0, 0, 0, 0, FL_NORMAL_LABEL, 1, 12, 0},
  {"17", 0, 0, 0, 0, FL_NORMAL_LABEL, 1, 12, 0},
  {"15", 0, 0, 0, 0, FL_NORMAL_LABEL, 1, 12, 0},
  {"12", 0, 0, 0, 0, FL_NORMAL_LABEL, 1, 12, 0},
  {"10", 0, 0, 0, 0, FL_NORMAL_LABEL, 1, 12, 0},
  {0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Item order is CW, SSB, DIG, USR. The Table choice reports the picked item as its index into this
// array.
static Fl_Menu_Item menu_Message_Table[] = {
  {"CW", 0, 0, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {"SSB", 0, 0, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {"DIG", 0, 0, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {"USR", 0, 0, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {0, 0, 0, 0, 0, 0, 0, 0, 0}};

// "CWr" tells the reversed CW mode apart in this short list.
static Fl_Menu_Item menu_Message_Mode[] = {
  {"USB", 0, 0, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {"LSB", 0, 0, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {"CW ", 0, 0, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {"CWr", 0, 0, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {"SWU", 0, 0, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {"SWL", 0, 0, 0, 0, FL_NORMAL_LABEL, 0, 14, 0},
  {0, 0, 0, 0, 0, 0, 0, 0, 0}};

// ---------------------------------------------------------------------------
// Builders of the main dialog's four windows.

static void build_channel_support_window() {
  // Holds four buttons stacked 35 px apart and a Mode field. None of them is stored in a global or
  // given a callback, so only code that walks the window's children can reach them.
  Memory_Channels_Support = new Fl_Double_Window(535, 145, "Memory Channel Support");
  Memory_Channels_Support->color((Fl_Color)255);
  Memory_Channels_Support->labelfont(1);
  static const char *const tables[] = {"CW ", "SSB", "DIG", "USR"};
  for (int i = 0; i < 4; i++) {
    // Row i sits at y = 5 + 35*i, giving 5, 40, 75 and 110. The last button therefore ends at 135,
    // inside the 145-pixel window.
    Fl_Button *b = new Fl_Button(5, 5 + 35 * i, 55, 25, tables[i]);
    b->color((Fl_Color)215);
    b->selection_color((Fl_Color)63);
    b->labelfont(1);
  }
  new Fl_Input(115, 5, 30, 20, "Mode");
  // Ends this window as FLTK's current group. Without it, the next builder's window would be
  // created as a subwindow of this one, and its widgets would land here.
  Memory_Channels_Support->end();
}

static void build_cw_message_window() {
  // FLTK routes both the close box and Escape to the window callback, so both end up in
  // CW_Messages_CB.
  CW_Message_Manager = new Fl_Double_Window(510, 205, "Tavik CW Message Manager");
  CW_Message_Manager->color((Fl_Color)215);
  CW_Message_Manager->labelfont(1);
  CW_Message_Manager->labelsize(16);
  CW_Message_Manager->callback((Fl_Callback *)cb_CW_Message_Manager);

  // A message of any length is listed without overloading X (see plain_browser.h).
  Message_Check_Browser = new Fl_Plain_Check_Browser(70, 5, 440, 115);
  Message_Check_Browser->tooltip("Use mouse left to select/deselect mouse right to select and transmit");
  Message_Check_Browser->color((Fl_Color)255);
  Message_Check_Browser->textsize(12);
  Message_Check_Browser->callback((Fl_Callback *)cb_Message_Check_Browser);
  Message_Check_Browser->when(FL_WHEN_CHANGED);

  Message_Text = new Fl_Input(70, 150, 440, 20);
  Message_Text->tooltip("Type/Edit text for message memory or ENTER to send");
  Message_Text->color((Fl_Color)255);
  Message_Text->labelfont(1);
  Message_Text->callback((Fl_Callback *)cb_Message_Text);
  Message_Text->when(FL_WHEN_ENTER_KEY);

  // Bordered column for Add, Save, Del and Close. Every widget created before buttons->end()
  // becomes a child of this group rather than of the window.
  Fl_Group *buttons = new Fl_Group(5, 5, 60, 115);
  buttons->box(FL_BORDER_BOX);
  buttons->color((Fl_Color)215);
  // Pairs each button's global slot with its row, label, tip and callback, so one loop both
  // creates and publishes the three edit buttons.
  struct Row {
    Fl_Button **global;
    int y;
    const char *label;
    const char *tip;
    Fl_Callback *cb;
  };
  const Row rows[] = {
    {&Message_Add_Entry, 10, "  Add @-1>", "Pressing Add will add entry to end of list.",
     (Fl_Callback *)cb_Message_Add_Entry},
    {&Message_Save_Entry, 35, " Save@-1>", "Pressing Save will move edited text to selected line.",
     (Fl_Callback *)cb_Message_Save_Entry},
    {&Message_Delete_Entry, 60, " Del @-11+", "Pressing DELETE will remove the checked entry from the list",
     (Fl_Callback *)cb_Message_Delete_Entry},
  };
  for (const Row &r : rows) {
    // The chained assignment stores the new button both in its global and in b. The text after '@'
    // in the labels uses FLTK's symbol syntax, so the arrows and plus are drawn as glyphs.
    Fl_Button *b = *r.global = new Fl_Button(10, r.y, 50, 20, r.label);
    b->tooltip(r.tip);
    b->color((Fl_Color)175);
    b->labelfont(1);
    b->labelsize(12);
    b->callback(r.cb);
  }
  // Close is made outside the loop because it has a red fill (colour 1), no tooltip and the
  // default label size.
  Message_Win_Close = new Fl_Button(10, 95, 50, 20, "Close");
  Message_Win_Close->color((Fl_Color)1);
  Message_Win_Close->labelfont(1);
  Message_Win_Close->callback((Fl_Callback *)cb_Message_Win_Close);
  // Makes the window the current group again, so the banner, TxMsg and Last_Sent are added to
  // CW_Message_Manager itself.
  buttons->end();

  // Unlike the main window's TX_ON, this banner is not hidden at build time, and it has no
  // callback.
  uSM_Transmitting_Banner = new Fl_Button(70, 175, 440, 20, "Transmitting");
  uSM_Transmitting_Banner->color((Fl_Color)1);
  uSM_Transmitting_Banner->labelfont(1);

  // TxMsg sits left of Message_Text on the same row (y 150), outside the bordered column.
  Message_Send_Msg = new Fl_Button(10, 150, 50, 20, "TxMsg");
  Message_Send_Msg->tooltip("Pressing TxMSG will transmit text in the Msg line");
  Message_Send_Msg->color((Fl_Color)175);
  Message_Send_Msg->labelfont(1);
  Message_Send_Msg->labelsize(12);
  Message_Send_Msg->callback((Fl_Callback *)cb_Message_Send_Msg);

  // The trailing spaces in the label pad it away from the field, since an output's label sits to
  // its left.
  Last_Sent = new Fl_Output(70, 125, 440, 20, "Sent   ");
  Last_Sent->labelfont(1);
  CW_Message_Manager->end();
}

static void build_channel_window() {
  Memory_Channels_Window = new Fl_Double_Window(250, 210, "Memory Channels");
  Memory_Channels_Window->color((Fl_Color)215);
  Memory_Channels_Window->labelfont(1);

  // A stock Fl_Check_Browser, not the plain one used for messages. FL_WHEN_CHANGED makes each
  // check change call the handler.
  Message_Channel_Browser = new Fl_Check_Browser(70, 50, 170, 145);
  Message_Channel_Browser->tooltip("Use mouse left to select/deselect mouse right to select and change Tavik");
  Message_Channel_Browser->color((Fl_Color)255);
  Message_Channel_Browser->textsize(12);
  Message_Channel_Browser->callback((Fl_Callback *)cb_Message_Channel_Browser);
  Message_Channel_Browser->when(FL_WHEN_CHANGED);

  Table_Messages_Close_Button = new Fl_Button(5, 175, 55, 20, "Close");
  Table_Messages_Close_Button->color((Fl_Color)1);
  Table_Messages_Close_Button->labelfont(1);
  Table_Messages_Close_Button->callback((Fl_Callback *)cb_Table_Messages_Close_Button);

  Message_Table = new Fl_Choice(5, 20, 55, 20, "Table");
  Message_Table->tooltip("Allows loading table to use");
  Message_Table->down_box(FL_BORDER_BOX);
  Message_Table->color((Fl_Color)255);
  Message_Table->labelfont(1);
  Message_Table->textfont(1);
  Message_Table->callback((Fl_Callback *)cb_Message_Table);
  // Top alignment puts the Table, Mode and Frequency labels above their fields, in the strip above
  // the browser.
  Message_Table->align(Fl_Align(FL_ALIGN_TOP));
  // menu() keeps a pointer to the static table rather than copying it, so the table must outlive
  // the choice; static storage does.
  Message_Table->menu(menu_Message_Table);

  Message_Mode = new Fl_Choice(65, 20, 60, 20, "Mode");
  Message_Mode->tooltip("If memory selected allow changing the mode");
  Message_Mode->down_box(FL_BORDER_BOX);
  Message_Mode->color((Fl_Color)255);
  Message_Mode->labelfont(1);
  Message_Mode->callback((Fl_Callback *)cb_Message_Mode);
  Message_Mode->align(Fl_Align(FL_ALIGN_TOP));
  // Six modes from menu_Message_Mode; the choice reports the picked one by its index in that
  // table.
  Message_Mode->menu(menu_Message_Mode);

  Message_Frequency = new Fl_Input(125, 20, 110, 20, "Frequency");
  Message_Frequency->tooltip("if memory selected allows changing the frequency");
  Message_Frequency->color((Fl_Color)255);
  Message_Frequency->labelfont(1);
  Message_Frequency->callback((Fl_Callback *)cb_Message_Frequency);
  Message_Frequency->align(Fl_Align(FL_ALIGN_TOP));
  // Only Enter passes a typed frequency to the handler; plain typing does not call it.
  Message_Frequency->when(FL_WHEN_ENTER_KEY);
  Memory_Channels_Window->end();
}

// A plain button of the main window: colour, label font, and a callback.
static Fl_Button *plain_button(int x, int y, int w, int h, const char *label, int color,
                               Fl_Callback *cb) {
  // A null cb leaves FLTK's default callback in place; every call in this file passes one.
  Fl_Button *b = new Fl_Button(x, y, w, h, label);
  b->color((Fl_Color)color);
  b->labelfont(1);
  if (cb) b->callback(cb);
  return b;
}

static Fl_Light_Button *light_button(int x, int y, int w, const char *label, Fl_Callback *cb) {
  // Every light button gets a fixed height of 15. For a light button, selection colour 63 is the
  // colour of the lamp while the button is on.
  Fl_Light_Button *b = new Fl_Light_Button(x, y, w, 15, label);
  b->color((Fl_Color)175);
  b->selection_color((Fl_Color)63);
  b->labelfont(1);
  b->labelsize(12);
  b->callback(cb);
  return b;
}

// Frequency control whose change handler is a plain int-returning function, set through
// setCallBack rather than FLTK's callback. Entries are bounded below by 300000 and above by
// VFO_HIGHEST_HZ.
static cFreqControl *frequency_display(int x, int y, int w, int h, int (*cb)()) {
  cFreqControl *d = new cFreqControl(x, y, w, h, "7.2");
  d->box(FL_DOWN_BOX);
  d->color((Fl_Color)36);
  d->selection_color((Fl_Color)49);
  d->labeltype(FL_NORMAL_LABEL);
  d->labelfont(0);
  d->labelsize(14);
  d->labelcolor(FL_FOREGROUND_COLOR);
  d->align(Fl_Align(FL_ALIGN_INSIDE));
  d->when(FL_WHEN_CHANGED);
  d->SetONOFFCOLOR((Fl_Color)95, (Fl_Color)56);
  d->setCallBack(cb);
  d->max_val(VFO_HIGHEST_HZ);
  d->min_val(300000);
  return d;
}

// Shared look for the mode, iambic and serial-port lists. The label may be null, and the caller
// picks when the list fires: FL_WHEN_RELEASE in the main window, FL_WHEN_ENTER_KEY for the port
// list.
static Fl_ListBox *list_box(int x, int y, int w, int h, const char *label, int when) {
  Fl_ListBox *l = new Fl_ListBox(x, y, w, h, label);
  l->box(FL_DOWN_BOX);
  l->color((Fl_Color)7);
  l->selection_color((Fl_Color)49);
  l->labeltype(FL_NORMAL_LABEL);
  l->labelfont(0);
  l->labelsize(14);
  l->labelcolor(FL_FOREGROUND_COLOR);
  l->align(Fl_Align(FL_ALIGN_LEFT));
  l->when(when);
  return l;
}

// Keyer sliders share x 5 and width 225 and step in whole units. For example, Speed runs from 5 to
// 50 starting at 20, and Tone from 100 to 990 starting at 650. Bottom-left alignment prints the
// label under the slider.
static Fl_Value_Slider2 *keyer_slider(int y, int h, const char *label, double lo, double hi,
                                      double v, Fl_Callback *cb) {
  Fl_Value_Slider2 *s = new Fl_Value_Slider2(5, y, 225, h, label);
  s->type(FL_HOR_NICE_SLIDER);
  s->box(FL_DOWN_BOX);
  s->color((Fl_Color)2);
  s->selection_color((Fl_Color)49);
  s->labeltype(FL_NORMAL_LABEL);
  s->labelfont(1);
  s->labelsize(12);
  s->labelcolor(FL_FOREGROUND_COLOR);
  s->minimum(lo);
  s->maximum(hi);
  s->step(1);
  s->value(v);
  s->textfont(1);
  s->textsize(14);
  s->callback(cb);
  s->align(Fl_Align(FL_ALIGN_BOTTOM | FL_ALIGN_LEFT));
  s->when(FL_WHEN_CHANGED);
  return s;
}

// Offset slider for RIT or PBT: -5 to 5 in steps of 0.1, which gives 101 positions, placed right
// of its light button. It is built hidden and inactive, and nothing in this file shows it again.
static Fl_Value_Slider2 *offset_slider(int y, Fl_Callback *cb) {
  Fl_Value_Slider2 *s = new Fl_Value_Slider2(225, y, 280, 16);
  s->type(FL_HOR_NICE_SLIDER);
  s->box(FL_UP_BOX);
  s->color((Fl_Color)63);
  s->selection_color((Fl_Color)49);
  s->labeltype(FL_NORMAL_LABEL);
  s->labelfont(1);
  s->labelsize(14);
  s->labelcolor(FL_FOREGROUND_COLOR);
  s->minimum(-5);
  s->maximum(5);
  s->step(0.1);
  s->textfont(1);
  s->textsize(14);
  s->callback(cb);
  s->align(Fl_Align(FL_ALIGN_LEFT));
  s->when(FL_WHEN_CHANGED);
  s->hide();
  s->deactivate();
  return s;
}

static void build_main_window() {
  Tavik_Remote_Control = new Fl_Double_Window(510, 210, "Tavik Remote Control");
  Tavik_Remote_Control->color((Fl_Color)215);
  Tavik_Remote_Control->labelfont(1);
  Tavik_Remote_Control->labelsize(18);
  Tavik_Remote_Control->callback((Fl_Callback *)cb_Tavik_Remote_Control);

  // The menu bar stops at x 415, which leaves 95 pixels for the Sonvek group; its box_online lamp
  // fills the group's right end.
  Fl_Menu_Bar *menubar = new Fl_Menu_Bar(0, 0, 415, 22);
  menubar->menu(menu_);

  // Starting at y -2 with height 24 lets the group's raised box span the menu bar's 0 to 22
  // height. box_online is created before end(), so it is the group's child.
  Fl_Group *sonvek = new Fl_Group(415, -2, 95, 24, "Sonvek");
  sonvek->box(FL_UP_BOX);
  sonvek->align(Fl_Align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT));
  box_online = new Fl_Box(480, 1, 30, 16);
  box_online->box(FL_DIAMOND_DOWN_BOX);
  box_online->color((Fl_Color)50);
  sonvek->end();

  // VFO A's display is the lower one (y 118) and VFO B's the upper one (y 55). Each gets its own
  // plain function as change handler.
  A_Frequency_Display = frequency_display(262, 118, 243, 47, vfoA_cb);
  btn_vfoA = new Fl_Button(235, 114, 25, 50, "A");
  btn_vfoA->box(FL_NO_BOX);
  btn_vfoA->color((Fl_Color)215);
  btn_vfoA->selection_color((Fl_Color)55);
  btn_vfoA->labelfont(1);
  btn_vfoA->labelsize(26);
  btn_vfoA->callback((Fl_Callback *)cb_btn_vfoA);

  B_Frequency_Display = frequency_display(262, 55, 243, 45, vfoB_cb);
  btn_vfoB = new Fl_Button(235, 55, 25, 49, "B");
  btn_vfoB->box(FL_NO_BOX);
  btn_vfoB->color((Fl_Color)215);
  btn_vfoB->selection_color((Fl_Color)215);
  btn_vfoB->labelfont(1);
  btn_vfoB->labelsize(26);
  btn_vfoB->callback((Fl_Callback *)cb_btn_vfoB);

  // No callback is set; the field is an output and only shows text.
  Time_Display = new Fl_Output(5, 26, 160, 21);
  Time_Display->labelfont(1);
  Time_Display->textfont(1);
  Time_Display->textsize(12);

  Volt_Display_Enable_Button = plain_button(450, 26, 55, 23, "Volts", 175,
                                            (Fl_Callback *)cb_Volt_Display_Enable_Button);
  btn_memory = plain_button(250, 26, 75, 23, "Memory", 175, (Fl_Callback *)cb_btn_memory);
  btn_memory->selection_color((Fl_Color)175);

  // The mode and iambic lists fire on release. Mode gets its items from one '|'-separated string,
  // while Iambic gets them from two adds followed by sort.
  Mode_Choice = list_box(335, 26, 65, 23, nullptr, FL_WHEN_RELEASE);
  Mode_Choice->callback((Fl_Callback *)cb_Mode_Choice);
  Mode_Choice->add("USB|LSB| CW|CWR|SWU|SWL|CWP");

  Iambic_Choice = list_box(5, 55, 95, 23, nullptr, FL_WHEN_RELEASE);
  Iambic_Choice->callback((Fl_Callback *)cb_Iambic_Choice);
  Iambic_Choice->add("Iambic A");
  Iambic_Choice->add("Iambic B");
  Iambic_Choice->sort();

  CW_Slider = keyer_slider(83, 19, "Speed (wpm)", 5, 50, 20, (Fl_Callback *)cb_CW_Slider);
  Tone_Slider = keyer_slider(117, 18, "Tone (hz)", 100, 990, 650, (Fl_Callback *)cb_Tone_Slider);

  // Transmit banner built hidden; nothing in this file shows it.
  TX_ON = new Fl_Button(5, 150, 215, 15, "T R A N S M I T T I N G");
  TX_ON->color((Fl_Color)1);
  TX_ON->labelfont(1);
  TX_ON->labelsize(12);
  TX_ON->hide();

  // PTT and Tune use colour 1 both as fill and as selection colour, so pressing them does not
  // change their colour.
  PTT = plain_button(5, 190, 50, 15, "PTT", 1, (Fl_Callback *)cb_PTT);
  PTT->selection_color((Fl_Color)1);
  PTT->labelsize(12);
  Tune_Button = plain_button(60, 190, 50, 15, "Tune", 1, (Fl_Callback *)cb_Tune_Button);
  Tune_Button->selection_color((Fl_Color)1);
  Tune_Button->labelsize(12);
  A_EQUAL_B_Button = plain_button(115, 170, 50, 15, "A=B", 175, (Fl_Callback *)cb_A_EQUAL_B_Button);
  Rit_Button = light_button(170, 190, 50, "RIT", (Fl_Callback *)cb_Rit_Button);
  // RIT's slider at y 189 lines up with its light button at y 190; PBT's pair below follows the
  // same pattern at 169 and 170.
  Rit_Slider = offset_slider(189, (Fl_Callback *)cb_Rit_Slider);
  Split_Button = light_button(115, 190, 50, "SPL", (Fl_Callback *)cb_Split_Button);

  Paddle_Swap_Choice = plain_button(105, 55, 125, 23, "Normal Paddle", 175,
                                    (Fl_Callback *)cb_Paddle_Swap_Choice);
  Paddle_Swap_Choice->selection_color((Fl_Color)129);
  Paddle_Swap_Choice->labelcolor((Fl_Color)32);

  CW_Messages = plain_button(165, 26, 80, 22, "Message", 175, (Fl_Callback *)cb_CW_Messages);
  CW_Messages->selection_color((Fl_Color)175);

  // Placed on S_Meter's spot and kept hidden and inactive, so only S_Meter is seen and clicked
  // there.
  DSP_Enable_Button = plain_button(405, 27, 40, 23, "DSP", 175, (Fl_Callback *)cb_DSP_Enable_Button);
  DSP_Enable_Button->hide();
  DSP_Enable_Button->deactivate();

  S_Meter = plain_button(405, 26, 40, 23, "Smtr", 175, (Fl_Callback *)cb_S_Meter);
  S_Meter->selection_color((Fl_Color)71);
  S_Meter->labelsize(12);

  // Sits in the gap between B's display, which ends at y 100, and A's, which starts at 118.
  // FL_WHEN_NEVER keeps it from ever calling back.
  sprogress = new Fl_Progress(260, 104, 245, 11);
  sprogress->color((Fl_Color)175);
  sprogress->labelfont(1);
  sprogress->labelsize(10);
  sprogress->align(Fl_Align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT));
  sprogress->when(FL_WHEN_NEVER);

  Channel_Button = plain_button(5, 169, 105, 16, "Channels", 175, (Fl_Callback *)cb_Channel_Button);
  PBT_Button = light_button(170, 170, 50, "PBT", (Fl_Callback *)cb_PBT_Button);
  Pbt_Slider = offset_slider(169, (Fl_Callback *)cb_Pbt_Slider);

  // Band_Down, Bands and Band_Up form one row spanning x 115 to 140, 140 to 195 and 195 to 220.
  // The arrow labels are FLTK symbol codes, drawn with label font 0 instead of the bold font that
  // plain_button sets.
  Band_Down = plain_button(115, 145, 25, 20, "@2>", 175, (Fl_Callback *)cb_Band_Down);
  Band_Down->labelfont(0);
  Band_Up = plain_button(195, 145, 25, 20, "@2<", 175, (Fl_Callback *)cb_Band_Up);
  Band_Up->labelfont(0);

  // Band menu covering the same row, from x 5 to 260 at y 145. It is hidden and inactive after
  // build, and its items come from menu_Band_Menu_Bar.
  Band_Menu_Bar = new Fl_Menu_Bar(5, 145, 255, 20);
  Band_Menu_Bar->color((Fl_Color)175);
  Band_Menu_Bar->labelfont(1);
  Band_Menu_Bar->labelsize(12);
  Band_Menu_Bar->callback((Fl_Callback *)cb_Band_Menu_Bar);
  Band_Menu_Bar->hide();
  Band_Menu_Bar->deactivate();
  Band_Menu_Bar->menu(menu_Band_Menu_Bar);

  Bands = new Fl_Output(140, 145, 55, 20);
  Bands->color((Fl_Color)175);
  Bands->labelfont(1);
  Bands->textfont(1);
  Bands->callback((Fl_Callback *)cb_Bands);
  Bands->align(Fl_Align(FL_ALIGN_CENTER));

  // Screen_Button is the window's last child, so FLTK draws it above any earlier widget it
  // overlaps.
  Screen_Button = light_button(5, 150, 75, "SCREEN", (Fl_Callback *)cb_Screen_Button);
  Tavik_Remote_Control->end();
}

// Each builder ends its window before the next one begins, so the four windows stay separate
// top-level windows. Only the main window is returned; the others are reached through their
// globals. A second call would build new windows and repoint every global at them.
Fl_Double_Window *make_main_dialog() {
  build_channel_support_window();
  build_cw_message_window();
  build_channel_window();
  build_main_window();
  return Tavik_Remote_Control;
}

// ---------------------------------------------------------------------------
// Information window.

Fl_Double_Window *make_info_dialog() {
  // Information window built hidden; the dismiss button and the 530×150 text area are its only
  // children.
  Information_Window = new Fl_Double_Window(550, 195, "Information");
  Information_Window->color((Fl_Color)215);
  Information_Window->labelfont(1);
  Information_Window->labelsize(18);
  Information_Dismiss_Button = new Fl_Button(220, 165, 110, 20, "Dismiss");
  Information_Dismiss_Button->color((Fl_Color)2);
  Information_Dismiss_Button->labelfont(1);
  Information_Dismiss_Button->callback((Fl_Callback *)cb_Information_Dismiss_Button);
  Information_Display_Area = new Fl_Text_Display(10, 10, 530, 150);
  Information_Display_Area->color((Fl_Color)255);
  Information_Window->end();
  return Information_Window;
}

// ---------------------------------------------------------------------------
// Colours dialog.  One row per colour the operator may change: the stored
// value it edits, the widget it paints and which of its colours.

namespace {
// One colour setting: where its button sits in the dialog, which global holds that button, which
// progstatus field stores the colour, and how to find the widget it paints.
struct ColorRow {
  const char *label;
  int x, y;
  Fl_Button **button;
  // Pointer to a member of status, so each access goes through progstatus.*stored and reads or
  // writes that one object.
  int status::*stored;
  // A function rather than a widget pointer, because the table is filled at static start-up while
  // the controls are still null. The lambda reads the global each time it runs.
  Fl_Widget *(*target)();
  ColorAttribute attribute;
};

// Row order sets both the order in which the dialog creates its buttons and the order in which
// apply_stored_colors paints. Paddle_Swap_Choice, Split_Button, CW_Slider and Tone_Slider each
// appear twice, once for the fill colour and once for the selection colour.
const ColorRow color_rows[] = {
  {"mainwin", 5, 10, &btn_mainwin_color, &status::mainwin_color,
   []() -> Fl_Widget * { return Tavik_Remote_Control; }, COLOR_OF_WIDGET},
  {"Tone Slider", 5, 135, &btn_toneslider_color, &status::Tone_Slider_color,
   []() -> Fl_Widget * { return Tone_Slider; }, COLOR_OF_WIDGET},
  {"A=B  Button", 5, 60, &btn_aeqb_color, &status::A_EQUAL_B_Button_color,
   []() -> Fl_Widget * { return A_EQUAL_B_Button; }, COLOR_OF_WIDGET},
  {"CW WPM", 5, 160, &bn_cw_wpm_color, &status::CW_Slider_color,
   []() -> Fl_Widget * { return CW_Slider; }, COLOR_OF_WIDGET},
  {"Paddles Swap", 5, 185, &btn_paddles_swap_color, &status::Paddle_Swap_Choice_color,
   []() -> Fl_Widget * { return Paddle_Swap_Choice; }, COLOR_OF_WIDGET},
  {"Swap Select", 120, 185, &btn_swap_color, &status::Paddle_Swap_Choice_selection_color,
   []() -> Fl_Widget * { return Paddle_Swap_Choice; }, SELECTION_COLOR_OF_WIDGET},
  {"Iambic Cmbo", 120, 10, &btn_iambic_color, &status::Iambic_Choice_color,
   []() -> Fl_Widget * { return Iambic_Choice; }, COLOR_OF_LIST_BOX},
  {"Mode Cmbo", 120, 60, &btn_mode_color, &status::Mode_Choice_color,
   []() -> Fl_Widget * { return Mode_Choice; }, COLOR_OF_LIST_BOX},
  {"Split Button", 5, 85, &btn_split_color, &status::Split_Button_color,
   []() -> Fl_Widget * { return Split_Button; }, COLOR_OF_WIDGET},
  {"Split Select", 5, 110, &btn_split_selectcolor, &status::Split_Button_selection_color,
   []() -> Fl_Widget * { return Split_Button; }, SELECTION_COLOR_OF_WIDGET},
  {"Tune Button", 240, 85, &btn_Tune_Button_color, &status::Tune_Button_color,
   []() -> Fl_Widget * { return Tune_Button; }, COLOR_OF_WIDGET},
  {"PTT Button", 240, 110, &btn_ptt_color, &status::PTT_color,
   []() -> Fl_Widget * { return PTT; }, COLOR_OF_WIDGET},
  {"Mem Button", 240, 160, &btn_mem_color, &status::Memory_color,
   []() -> Fl_Widget * { return btn_memory; }, COLOR_OF_WIDGET},
  {"Volt Display", 240, 185, &btn_volt_color, &status::Volt_Display_Enable_Button_color,
   []() -> Fl_Widget * { return Volt_Display_Enable_Button; }, COLOR_OF_WIDGET},
  {"TX on", 240, 210, &btn_txon_color, &status::TX_ON_color,
   []() -> Fl_Widget * { return TX_ON; }, COLOR_OF_WIDGET},
  {"CW select", 120, 160, &bn_cw_wpm_selection_color, &status::CW_selection_color,
   []() -> Fl_Widget * { return CW_Slider; }, SELECTION_COLOR_OF_WIDGET},
  // Not persisted: this one lasts until the program ends.
  {"Tone Btn", 120, 135, &bn_tone_selection_color, &status::Tone_selection_color,
   []() -> Fl_Widget * { return Tone_Slider; }, SELECTION_COLOR_OF_WIDGET},
};

// A null target, as before make_main_dialog has run, skips the row. The function only sets the
// colour; redrawing is left to the caller.
void apply_row(const ColorRow &r) {
  Fl_Widget *w = r.target();
  if (w) apply_widget_color(w, r.attribute, progstatus.*(r.stored));
}
}  // namespace

// COLOR_OF_LIST_BOX requires w to be an Fl_ListBox, because the cast is not checked. The int is
// cast straight to Fl_Color, so 175 becomes palette index 175.
void apply_widget_color(Fl_Widget *w, ColorAttribute attribute, int color) {
  switch (attribute) {
    case COLOR_OF_WIDGET: w->color((Fl_Color)color); break;
    case SELECTION_COLOR_OF_WIDGET: w->selection_color((Fl_Color)color); break;
    // The list box's own colour call also paints its value field and its
    // pop-up list; Fl_Widget::color would paint only the group behind them.
    case COLOR_OF_LIST_BOX: static_cast<Fl_ListBox *>(w)->color((Fl_Color)color); break;
  }
}

// Paints in table order without redrawing; a widget whose global is still null is passed over.
void apply_stored_colors() {
  for (const ColorRow &r : color_rows) apply_row(r);
}

// data is the ColorRow this button was given in make_colors_dialog. The new colour is stored
// before apply_row, because apply_row reads it back from progstatus; after that, the dialog button
// and the target widget are both repainted.
static void cb_color_pick(Fl_Button *button, void *data) {
  const ColorRow &r = *static_cast<const ColorRow *>(data);
  int &stored = progstatus.*(r.stored);
  // A cancelled chooser returns the colour it started with; storing and
  // repainting it anyway is harmless.
  stored = fl_show_colormap((Fl_Color)stored);
  button->color((Fl_Color)stored);
  button->redraw();
  apply_row(r);
  if (Fl_Widget *w = r.target()) w->redraw();
}

// Each row's button is 106×20 at the row's x and y, and starts in the colour progstatus holds now.
// The lowest rows, at y 210, end at 230, inside the 234-pixel window. Each call repoints the btn_
// globals to the new buttons.
Fl_Double_Window *make_colors_dialog() {
  Fl_Double_Window *w = new Fl_Double_Window(351, 234, "Color Selection");
  for (const ColorRow &r : color_rows) {
    Fl_Button *b = *r.button = new Fl_Button(r.x, r.y, 106, 20, r.label);
    // The row is passed as user data; the const_cast is needed only because user data is void*,
    // and cb_color_pick reads the row through a const reference.
    b->callback((Fl_Callback *)cb_color_pick, const_cast<ColorRow *>(&r));
    b->color((Fl_Color)(progstatus.*(r.stored)));
  }
  w->end();
  return w;
}

// ---------------------------------------------------------------------------
// Ports dialog.

static void cb_sel_comm_port(Fl_ListBox *o, void *) {
  // Enter in the list while the stored port is missing from it reports an
  // empty name; storing that would lose the operator's port for next time.
  const char *name = o->value();
  if (!name || !*name) return;
  // The name is stored first and the reinit queued after, so the queued reopen is requested only
  // once the new name is in progstatus.
  progstatus.serial_port = name;
  queue_init_comm_port();
}

static void cb_sel_comm_porta(Fl_Input_Choice *o, void *) {
  // Stores the typed name without queueing a reopen, unlike the Enter handler of sel_comm_port.
  progstatus.serial_port = o->value();
}

static void cb_btn_close_comms_dialog(Fl_Button *, void *) { close_comms_dialog(); }

static void cb_inp_server_addr(Fl_Input *o, void *) {
  // The new value is stored before the close and reopen. Each Enter reconnects, even when the text
  // is unchanged.
  progstatus.server_addr = o->value();
  close_rig_xmlrpc();
  open_rig_xmlrpc();
}

static void cb_inp_server_port(Fl_Input *o, void *) {
  // Same order as the address field: store, close, reopen.
  progstatus.server_port = o->value();
  close_rig_xmlrpc();
  open_rig_xmlrpc();
}

// Builds the ports window hidden. The port list and the hidden input choice share the Serial Port
// spot, and the two socket fields start from progstatus as it stands at build time.
Fl_Double_Window *make_comms_dialog() {
  inp_socket_addr = new Fl_Double_Window(356, 128, "Configure Ports");

  sel_comm_port = list_box(90, 6, 251, 24, "Serial Port", FL_WHEN_ENTER_KEY);
  sel_comm_port->callback((Fl_Callback *)cb_sel_comm_port);

  sel_comm_porta = new Fl_Input_Choice(90, 15, 251, 24, "Serial Port");
  sel_comm_porta->callback((Fl_Callback *)cb_sel_comm_porta);
  sel_comm_porta->hide();

  btn_close_comms_dialog = new Fl_Button(271, 95, 70, 24, "Close");
  btn_close_comms_dialog->callback((Fl_Callback *)cb_btn_close_comms_dialog);

  inp_server_addr = new Fl_Input(147, 35, 194, 24, "sonvek socket addr");
  inp_server_addr->callback((Fl_Callback *)cb_inp_server_addr);
  inp_server_addr->when(FL_WHEN_ENTER_KEY);
  // Fl_Input copies the text, so later changes to progstatus.server_addr do not show here until
  // value is set again.
  inp_server_addr->value(progstatus.server_addr.c_str());

  inp_server_port = new Fl_Input(147, 64, 194, 24, "sonvek socket port");
  inp_server_port->callback((Fl_Callback *)cb_inp_server_port);
  inp_server_port->when(FL_WHEN_ENTER_KEY);
  inp_server_port->value(progstatus.server_port.c_str());

  inp_socket_addr->end();
  return inp_socket_addr;
}
