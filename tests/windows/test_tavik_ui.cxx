// The windows as the operator meets them: what the builders leave for the
// handlers to rely on, the main window's close box and Escape, the colours
// dialog and the ports dialog.
#include "core/program_fixture.h"
#include "fltk_events.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Text_Buffer.H>

#include <fstream>
#include <sstream>

#include "FreqControl.h"
#include "combo.h"
#include "flslider2.h"

namespace {

using Windows = ProgramTest;

TEST_F(Windows, ListBoxesHoldTheirItemsByIndex) {
  const char *modes[] = {"USB", "LSB", " CW", "CWR", "SWU", "SWL", "CWP"};
  ASSERT_EQ(Mode_Choice->lsize(), 7);
  for (int i = 0; i < 7; i++) {
    Mode_Choice->index(i);
    EXPECT_STREQ(Mode_Choice->value(), modes[i]);
  }
  ASSERT_EQ(Iambic_Choice->lsize(), 2);
  Iambic_Choice->index(0);
  EXPECT_STREQ(Iambic_Choice->value(), "Iambic A");
  Iambic_Choice->index(1);
  EXPECT_STREQ(Iambic_Choice->value(), "Iambic B");
}

TEST_F(Windows, MenusAndTheBandPickerStartAsTheOperatorExpects) {
  Fl_Menu_Bar *bar = nullptr;
  for (int i = 0; i < mainwin->children(); i++)
    if ((bar = dynamic_cast<Fl_Menu_Bar *>(mainwin->child(i))) && bar != Band_Menu_Bar) break;
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(bar->find_item("File/E&xit"), nullptr);
  const char *misc[] = {"Misc/About", "Misc/Colors", "Misc/Configure I/O", "Misc/Set Time"};
  for (const char *path : misc) EXPECT_NE(bar->find_item(path), nullptr) << path;
  for (const Fl_Menu_Item *m = bar->menu(); m && (m->label() || m->submenu()); m = m->next())
    for (const Fl_Menu_Item *i = m->submenu() ? m + 1 : nullptr; i && i->label(); i = i->next())
      EXPECT_EQ(i->shortcut(), 0) << i->label();

  EXPECT_FALSE(Band_Menu_Bar->visible());
  EXPECT_FALSE(Band_Menu_Bar->active());
  const char *bands[] = {"80", "40", "30", "20", "17", "15", "12", "10"};
  ASSERT_EQ(Band_Menu_Bar->size(), 9);  // with the terminator
  for (int i = 0; i < 8; i++) EXPECT_STREQ(Band_Menu_Bar->menu()[i].label(), bands[i]);

  EXPECT_FALSE(DSP_Enable_Button->visible());
  EXPECT_FALSE(DSP_Enable_Button->active());
  EXPECT_FALSE(Rit_Slider->visible());
  EXPECT_FALSE(Pbt_Slider->visible());
  EXPECT_FALSE(TX_ON->visible());
  EXPECT_EQ(box_online->color(), (Fl_Color)50);
}

TEST_F(Windows, AClickOnTheBandReadOutOpensTheBandPicker) {
  mainwin->show();
  Fl::wait(0.1);
  fltk_events::click(mainwin, Bands->x() + 20, Bands->y() + 10);
  EXPECT_TRUE(Band_Menu_Bar->visible());
  EXPECT_FALSE(Bands->visible());
}

// A shown window, Escape pressed while nothing in it takes the key.
void press_escape(Fl_Window *w) {
  Fl::e_keysym = FL_Escape;
  static char esc[] = "\033";
  Fl::e_text = esc;
  Fl::e_length = 1;
  Fl::focus(w);
  Fl::handle(FL_KEYBOARD, w);
}

TEST_F(Windows, EscapeNeverEndsTheProgram) {
  mainwin->show();
  Fl::wait(0.1);
  press_escape(mainwin);
  press_escape(mainwin);
  EXPECT_TRUE(mainwin->shown());
  EXPECT_EQ(radio.take(), "");

  // The last key is still Escape when the window manager's close arrives:
  // only the Escape shortcut itself may be ignored, not the close box.
  struct Tick {
    static void once(void *) {}
  };
  Fl::add_timeout(0.05, Tick::once);
  Fl::handle(FL_CLOSE, mainwin);
  EXPECT_EQ(radio.take(), "uFL0;");
  EXPECT_FALSE(mainwin->shown());
}

TEST_F(Windows, TheCloseBoxRunsTheOrderlyShutDown) {
  mainwin->show();
  commswin->show();
  Fl::wait(0.1);
  struct Tick {
    static void once(void *) {}
  };
  Fl::add_timeout(0.05, Tick::once);
  mainwin->do_callback();  // what FLTK does for the window manager's close
  EXPECT_EQ(radio.take(), "uFL0;");
  EXPECT_FALSE(mainwin->shown());
  EXPECT_FALSE(commswin->shown());
  EXPECT_EQ(Fl::first_window(), nullptr);
  std::ifstream prefs(HomeDir + "tavik.prefs");
  EXPECT_TRUE(prefs.good());
}

// A list box's colour is that of its value field.
Fl_Color list_box_colour(Fl_ListBox *l) {
  for (int i = 0; i < l->children(); i++)
    if (Fl_Box *b = dynamic_cast<Fl_Box *>(l->child(i))) return b->color();
  return FL_FOREGROUND_COLOR;
}

// The key the colour chooser is to get next.
int Chooser_key;

TEST_F(Windows, ColoursDialogPaintsEachButtonAndItsTarget) {
  struct Case {
    Fl_Button *const *button;
    const char *label;
    std::function<Fl_Color()> target;
  } cases[] = {
    {&btn_mainwin_color, "mainwin", [] { return mainwin->color(); }},
    {&btn_toneslider_color, "Tone Slider", [] { return Tone_Slider->color(); }},
    {&btn_aeqb_color, "A=B  Button", [] { return A_EQUAL_B_Button->color(); }},
    {&bn_cw_wpm_color, "CW WPM", [] { return CW_Slider->color(); }},
    {&btn_paddles_swap_color, "Paddles Swap", [] { return Paddle_Swap_Choice->color(); }},
    {&btn_swap_color, "Swap Select", [] { return Paddle_Swap_Choice->selection_color(); }},
    {&btn_iambic_color, "Iambic Cmbo", [] { return list_box_colour(Iambic_Choice); }},
    {&btn_mode_color, "Mode Cmbo", [] { return list_box_colour(Mode_Choice); }},
    {&btn_split_color, "Split Button", [] { return Split_Button->color(); }},
    {&btn_split_selectcolor, "Split Select", [] { return Split_Button->selection_color(); }},
    {&btn_Tune_Button_color, "Tune Button", [] { return Tune_Button->color(); }},
    {&btn_ptt_color, "PTT Button", [] { return PTT->color(); }},
    {&btn_mem_color, "Mem Button", [] { return btn_memory->color(); }},
    {&btn_volt_color, "Volt Display", [] { return Volt_Display_Enable_Button->color(); }},
    {&btn_txon_color, "TX on", [] { return TX_ON->color(); }},
    {&bn_cw_wpm_selection_color, "CW select", [] { return CW_Slider->selection_color(); }},
    {&bn_tone_selection_color, "Tone Btn", [] { return Tone_Slider->selection_color(); }},
  };
  tavik_init_colors();
  colorswin->show();
  // The chooser grabs every event: step one colour to the right and take it.
  // The chooser grabs every event.  The test presses one key in it (a step
  // to the left, or Escape), then Enter until it goes away: the chooser may
  // clear its done flag after the first key reached it, never its choice.
  struct Chooser {
    static void press(int k, Fl_Window *m) {
      Fl::e_keysym = k;
      m->handle(FL_KEYBOARD);
    }
    static void pick(void *) {
      if (Fl_Window *m = Fl::grab()) {
        press(Chooser_key, m);
        Chooser_key = FL_Enter;
        press(FL_Enter, m);
      }
      Fl::repeat_timeout(0.05, pick);
    }
    static void choose(Fl_Button *b, int k) {
      Chooser_key = k;
      Fl::add_timeout(0.05, pick);
      b->do_callback();
      Fl::remove_timeout(pick);
    }
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Fl_Button *b = *c.button;
    EXPECT_STREQ(b->label(), c.label);
    Fl_Color before = b->color();
    EXPECT_EQ(c.target(), before);
    Chooser::choose(b, FL_Left);
    EXPECT_EQ(b->color(), before - 1);
    EXPECT_EQ(c.target(), before - 1);
    // Cancelled: nothing changes.
    Chooser::choose(b, FL_Escape);
    EXPECT_EQ(b->color(), before - 1);
    EXPECT_EQ(c.target(), before - 1);
  }
  EXPECT_EQ(progstatus.mainwin_color, 214);
  EXPECT_EQ(progstatus.Tone_selection_color, 62);
}

TEST_F(Windows, PortListIgnoresAnEmptyChoiceAndRestartsTheLinkOnAPick) {
  sel_comm_port->clear();
  sel_comm_port->add("NONE");
  sel_comm_port->add(radio.path().c_str());
  std::string before = progstatus.serial_port;
  // Enter in the list while nothing is shown reports an empty name.
  sel_comm_port->do_callback();
  EXPECT_EQ(progstatus.serial_port, before);
  EXPECT_EQ(radio.take(), "");

  sel_comm_port->value(radio.path().c_str());
  sel_comm_port->do_callback();
  EXPECT_EQ(progstatus.serial_port, radio.path());
  // The change runs from the event loop, once the list's callback is done.
  // The radio in use, picked again here, leaves CAT mode before its port is
  // closed, and is then brought back into it.
  EXPECT_EQ(radio.take(), "");
  run_for(1.5);
  EXPECT_EQ(radio.take(), "uFL0;uFL1;");
  EXPECT_TRUE(infowin->shown());
  EXPECT_NE(info_text().find("C O N N E C T I N G"), std::string::npos);
  Fl::remove_timeout(process_real_time);
  Fl::remove_timeout(get_message);
  Fl::remove_timeout(process_message);
}

// Types a text into a field and presses Enter, as the operator would.
void type_and_enter(Fl_Input *in, const char *text) {
  Fl::focus(in);
  in->value("");
  for (const char *p = text; *p; p++) {
    char one[2] = {*p, 0};
    Fl::e_keysym = (unsigned char)*p;
    Fl::e_text = one;
    Fl::e_length = 1;
    in->handle(FL_KEYBOARD);
  }
  Fl::e_keysym = FL_Enter;
  static char nl[] = "\r";
  Fl::e_text = nl;
  Fl::e_length = 1;
  in->handle(FL_KEYBOARD);
}

TEST_F(Windows, CompanionAddressIsStoredOnEnter) {
  commswin->show();
  EXPECT_STREQ(inp_server_addr->value(), "127.0.0.1");
  EXPECT_STREQ(inp_server_port->value(), "7362");
  type_and_enter(inp_server_addr, "127.0.0.2");
  EXPECT_EQ(progstatus.server_addr, "127.0.0.2");
  type_and_enter(inp_server_port, "7363");
  EXPECT_EQ(progstatus.server_port, "7363");
}

TEST_F(Windows, InformationWindowShowsTheAboutText) {
  About_CB();
  std::string text = info_text();
  EXPECT_EQ(text.rfind("tavikRemote Control\n\nVersion:  0.10.00\nReleased: 09 October 2018\nAuthor: ", 0), 0u);
  EXPECT_TRUE(infowin->shown());
  Information_Dismiss_Button->do_callback();
  EXPECT_FALSE(infowin->shown());
}

}  // namespace
