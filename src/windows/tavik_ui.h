// The windows of the program and every control in them.  The controls are
// global pointers because the handlers, the reply decoder and the companion
// link all read and write them directly; each is created once by its builder
// and lives until the process ends.
#ifndef TAVIK_UI_H
#define TAVIK_UI_H

class Fl_Box;
class Fl_Button;
class Fl_Check_Browser;
class Fl_Choice;
class Fl_Double_Window;
class Fl_Input;
class Fl_Input_Choice;
class Fl_Light_Button;
class Fl_Menu_Bar;
class Fl_Output;
class Fl_Progress;
class Fl_Text_Display;

class cFreqControl;
class Fl_ListBox;
class Fl_Value_Slider2;

// Builders: each creates its window(s) hidden and returns the top-level one.
// make_main_dialog also builds, before the main window, the CW message
// window, the memory-channel table window and the channel support window.
Fl_Double_Window *make_main_dialog();
Fl_Double_Window *make_info_dialog();
Fl_Double_Window *make_colors_dialog();
Fl_Double_Window *make_comms_dialog();

// The colours the operator can change, each with the one colour of a widget
// that it paints.
class Fl_Widget;
enum ColorAttribute { COLOR_OF_WIDGET, SELECTION_COLOR_OF_WIDGET, COLOR_OF_LIST_BOX };
void apply_widget_color(Fl_Widget *w, ColorAttribute attribute, int color);
// Paints every such widget with its colour stored in progstatus.
void apply_stored_colors();

// Gives the keyboard focus to w only while its window is on screen.  With
// FLTK on X and no window manager that takes focus requests, focusing a
// widget of a hidden window maps that window again.
void focus_if_shown(Fl_Widget *w);

// Main window.
extern Fl_Double_Window *Tavik_Remote_Control;
extern Fl_Box *box_online;
extern cFreqControl *A_Frequency_Display;
extern Fl_Button *btn_vfoA;
extern cFreqControl *B_Frequency_Display;
extern Fl_Button *btn_vfoB;
extern Fl_Output *Time_Display;
extern Fl_Button *Volt_Display_Enable_Button;
extern Fl_Button *btn_memory;
extern Fl_ListBox *Mode_Choice;
extern Fl_ListBox *Iambic_Choice;
extern Fl_Value_Slider2 *CW_Slider;
extern Fl_Value_Slider2 *Tone_Slider;
extern Fl_Button *TX_ON;
extern Fl_Button *PTT;
extern Fl_Button *Tune_Button;
extern Fl_Button *A_EQUAL_B_Button;
extern Fl_Light_Button *Rit_Button;
extern Fl_Value_Slider2 *Rit_Slider;
extern Fl_Light_Button *Split_Button;
extern Fl_Button *Paddle_Swap_Choice;
extern Fl_Button *CW_Messages;
extern Fl_Button *DSP_Enable_Button;
extern Fl_Button *S_Meter;
extern Fl_Progress *sprogress;
extern Fl_Button *Channel_Button;
extern Fl_Light_Button *PBT_Button;
extern Fl_Value_Slider2 *Pbt_Slider;
extern Fl_Button *Band_Down;
extern Fl_Button *Band_Up;
extern Fl_Menu_Bar *Band_Menu_Bar;
extern Fl_Output *Bands;
extern Fl_Light_Button *Screen_Button;

// CW message window.
extern Fl_Double_Window *CW_Message_Manager;
extern Fl_Check_Browser *Message_Check_Browser;
extern Fl_Input *Message_Text;
extern Fl_Button *Message_Add_Entry;
extern Fl_Button *Message_Save_Entry;
extern Fl_Button *Message_Delete_Entry;
extern Fl_Button *Message_Win_Close;
extern Fl_Button *uSM_Transmitting_Banner;
extern Fl_Button *Message_Send_Msg;
extern Fl_Output *Last_Sent;

// Memory-channel table window and its never-shown support window.
extern Fl_Double_Window *Memory_Channels_Support;
extern Fl_Double_Window *Memory_Channels_Window;
extern Fl_Check_Browser *Message_Channel_Browser;
extern Fl_Button *Table_Messages_Close_Button;
extern Fl_Choice *Message_Table;
extern Fl_Choice *Message_Mode;
extern Fl_Input *Message_Frequency;

// Information window.
extern Fl_Double_Window *Information_Window;
extern Fl_Button *Information_Dismiss_Button;
extern Fl_Text_Display *Information_Display_Area;

// Colours dialog: one button per colour it edits.
extern Fl_Button *btn_mainwin_color;
extern Fl_Button *btn_toneslider_color;
extern Fl_Button *btn_aeqb_color;
extern Fl_Button *bn_cw_wpm_color;
extern Fl_Button *btn_paddles_swap_color;
extern Fl_Button *btn_swap_color;
extern Fl_Button *btn_iambic_color;
extern Fl_Button *btn_mode_color;
extern Fl_Button *btn_split_color;
extern Fl_Button *btn_split_selectcolor;
extern Fl_Button *btn_Tune_Button_color;
extern Fl_Button *btn_ptt_color;
extern Fl_Button *btn_mem_color;
extern Fl_Button *btn_volt_color;
extern Fl_Button *btn_txon_color;
extern Fl_Button *bn_cw_wpm_selection_color;
extern Fl_Button *bn_tone_selection_color;

// Ports dialog (the window itself carries the name inp_socket_addr).
extern Fl_Double_Window *inp_socket_addr;
extern Fl_ListBox *sel_comm_port;
extern Fl_Input_Choice *sel_comm_porta;
extern Fl_Button *btn_close_comms_dialog;
extern Fl_Input *inp_server_addr;
extern Fl_Input *inp_server_port;

#endif
