// The operator's controls: each control reaches its handler, and each
// handler sends the radio exactly its command and keeps the program's state.
#include "program_fixture.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>

#include <atomic>
#include <functional>
#include <thread>

#include "FreqControl.h"
#include "combo.h"
#include "flslider2.h"
#include "record_text.h"
#include "ui_messages.h"
#include "win_runtime.h"

namespace {

using Handlers = ProgramTest;

// Runs a control's callback the way FLTK does after a click.
void click(Fl_Widget *w) { w->do_callback(); }

TEST_F(Handlers, EachControlSendsItsCommand) {
  struct Case {
    const char *what;
    std::function<void()> act;
    const char *sent;
  } cases[] = {
    {"band down", [] { click(Band_Down); }, "uBD;"},
    {"band up", [] { click(Band_Up); }, "uBU;"},
    {"band 20 m picked", [] {
       Band_Menu_Bar->value(3);
       click(Band_Menu_Bar);
     }, "uBX3;"},
    {"band 10 m picked", [] {
       Band_Menu_Bar->value(7);
       click(Band_Menu_Bar);
     }, "uBX7;"},
    {"paddles reversed", [] { click(Paddle_Swap_Choice); }, "uKPR;"},
    {"paddles normal", [] { click(Paddle_Swap_Choice); }, "uKPN;"},
    {"iambic A", [] {
       Iambic_Choice->index(0);
       click(Iambic_Choice);
     }, "uKIA;"},
    {"iambic B", [] {
       Iambic_Choice->index(1);
       click(Iambic_Choice);
     }, "uKIB;"},
    {"PTT on", [] { click(PTT); }, "uXS;"},
    {"PTT off", [] { click(PTT); }, "uXE;"},
    {"tune on", [] { click(Tune_Button); }, "uTS;"},
    {"tune off", [] { click(Tune_Button); }, "uTE;"},
    {"tone", [] {
       Tone_Slider->value(700);
       click(Tone_Slider);
     }, "uKT0700;"},
    {"speed", [] {
       CW_Slider->value(25);
       click(CW_Slider);
     }, "uKS0025;"},
    {"screen on", [] { click(Screen_Button); }, "uDON;"},
    {"screen off", [] { click(Screen_Button); }, "uDOF;"},
    {"S-meter on", [] { click(S_Meter); }, "uMS;"},
    {"S-meter off", [] { click(S_Meter); }, "uME;"},
    {"volts on", [] { click(Volt_Display_Enable_Button); }, "uVS;"},
    {"volts off", [] { click(Volt_Display_Enable_Button); }, "uVE;"},
    {"VFO B", [] { click(btn_vfoB); }, "uSB;"},
    {"VFO A", [] { click(btn_vfoA); }, "uSA;"},
    {"PBT on", [] {
       Pbt_Slider->bounds(-2, 2);
       Pbt_Slider->value(-2.0);
       click(PBT_Button);
     }, "uPB1;uPV-2000;"},
    {"PBT offset", [] {
       Pbt_Slider->value(1.3);
       click(Pbt_Slider);
     }, "uPV+1300;"},
    {"PBT off", [] { click(PBT_Button); }, "uPB0;"},
    {"RIT on", [] {
       Rit_Slider->value(-0.5);
       click(Rit_Button);
     }, "uRS;uRO-0500;"},
    {"RIT zero", [] {
       Rit_Slider->value(0);
       click(Rit_Slider);
     }, "uRO+0000;"},
    {"RIT 1.2 kHz", [] {
       Rit_Slider->value(1.2);
       click(Rit_Slider);
     }, "uRO+1200;"},
    {"RIT off", [] { click(Rit_Button); }, "uRE;"},
    {"A=B", [] {
       progstatus.vfoa = 7040000;
       click(A_EQUAL_B_Button);
     }, "uLA    7040000;uLB    7040000;"},
    {"mode CWP", [] {
       Mode_Choice->index(6);
       click(Mode_Choice);
     }, "uMD6;"},
    {"mode USB", [] {
       Mode_Choice->index(0);
       click(Mode_Choice);
     }, "uMD0;"},
    {"a digit of VFO A", [] {
       A_Frequency_Display->value(7040000);
       A_Frequency_Display->IncFreq(3);  // 10 kHz up
     }, "uLA    7050000;uSA;"},
    {"a digit of VFO B", [] {
       B_Frequency_Display->value(14060000);
       B_Frequency_Display->DecFreq(2);  // 1 kHz down
     }, "uLB   14059000;uSB;"},
    {"DSP does nothing", [] { click(DSP_Enable_Button); }, ""},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(radio.take(), c.sent);
  }
}

TEST_F(Handlers, HandlersGiveTheFocusToTheSpeedSliderButSlidersKeepIt) {
  mainwin->show();
  Fl::focus(Bands);
  click(Band_Up);
  EXPECT_EQ(Fl::focus(), CW_Slider);
  Fl::focus(Bands);
  Tone_Slider->value(600);
  click(Tone_Slider);
  EXPECT_EQ(Fl::focus(), Bands);
}

// A handler or a reply that finishes after every window has been hidden, as
// one does when the shut-down was taken inside one of its waits, must not
// bring a window back by moving the keyboard focus.
TEST_F(Handlers, MovingTheFocusNeverShowsAHiddenWindow) {
  struct Case {
    const char *what;
    std::function<void()> act;
    Fl_Window *win;
  } cases[] = {
    {"a handler's focus to the speed slider", [] { click(Band_Up); }, mainwin},
    {"a reply selecting VFO A", [] {
       char reply[] = "uCV0;";
       Decode_Buffer(reply);
     }, mainwin},
    {"the CW message window's text line", [] { Message_Add_Entry_CB(); }, CW_Message_Manager},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.win->shown());
    c.act();
    Fl::wait(0.05);
    EXPECT_FALSE(c.win->shown());
    c.win->hide();
  }
}

TEST_F(Handlers, ModeChoiceSetsTheFlagsAndQueuesTheCurrentVfo) {
  struct Case {
    int index;
    const char *sent;
    bool ssb, usb;
  } cases[] = {
    {0, "uMD0;", true, true},   {1, "uMD1;", true, false},  {2, "uMD2;", false, true},
    {3, "uMD3;", false, false}, {4, "uMD4;", false, false}, {5, "uMD5;", false, false},
    {6, "uMD6;", false, true},
  };
  progstatus.Current_VFO = 1;
  progstatus.vfob = 21074000;
  std::string before = progstatus.Mode_Choice;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    take_queue();
    Mode_Choice->index(c.index);
    click(Mode_Choice);
    EXPECT_EQ(radio.take(), c.sent);
    EXPECT_EQ(progstatus.SSB_Enabled, c.ssb);
    EXPECT_EQ(progstatus.USB_Enabled, c.usb);
    auto q = take_queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].freq, 21074000);
    EXPECT_EQ(q[0].mode, Mode_Choice->value());
  }
  EXPECT_EQ(progstatus.Mode_Choice, before);
}

// The companion link's thread takes the queue while a mode change's command
// still waits for room on a line that is slow to take it: the queue's lock
// is the push's alone.  The radio here reads nothing until the link's
// thread has seen the new entry; then it takes everything, and the mode
// command, written while it waited, is the last it hears.  Held across the
// write, the lock would keep the link's thread out until the write had
// given up, and the command would be lost.
TEST_F(Handlers, AModeCommandWaitingForTheLineLeavesTheCompanionQueueFree) {
  while (serial.WriteBuffer("x", 1) == 1) {
  }
  take_queue();
  std::atomic<bool> seen{false};
  std::string heard;
  std::thread link([&] {
    const double end = monotonic_seconds() + 3;
    while (!seen && monotonic_seconds() < end) {
      if (pthread_mutex_trylock(&mutex_xmlrpc) == 0) {
        seen = !xml_queue.empty();
        pthread_mutex_unlock(&mutex_xmlrpc);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (monotonic_seconds() < end && heard.find("uMD2;") == std::string::npos) heard += radio.take(20);
  });
  Mode_Choice->index(2);
  click(Mode_Choice);
  link.join();
  EXPECT_TRUE(seen);
  ASSERT_GE(heard.size(), 5u);
  EXPECT_EQ(heard.substr(heard.size() - 5), "uMD2;");
  EXPECT_EQ(take_queue().size(), 1u);
}

TEST_F(Handlers, TransmitSwitchesRefuseOnlySwitchingOnInTheSwModes) {
  Mode_Choice->index(0);
  click(PTT);
  click(Tune_Button);
  EXPECT_EQ(radio.take(), "uXS;uTS;");
  EXPECT_TRUE(TX_ON->visible());

  // A mode change to SWU must not leave the transmitter keyed.
  Mode_Choice->index(4);
  click(Tune_Button);
  EXPECT_EQ(radio.take(), "uTE;");
  EXPECT_FALSE(Tune_Active);
  // PTT still on: the banner stays.
  EXPECT_TRUE(TX_ON->visible());
  click(PTT);
  EXPECT_EQ(radio.take(), "uXE;");
  EXPECT_FALSE(PTT_Active);
  EXPECT_FALSE(TX_ON->visible());

  // Switching on is refused, without a change or a focus move.
  mainwin->show();
  Fl::focus(Bands);
  Mode_Choice->index(5);
  click(PTT);
  click(Tune_Button);
  EXPECT_EQ(radio.take(), "");
  EXPECT_FALSE(PTT_Active);
  EXPECT_FALSE(Tune_Active);
  EXPECT_EQ(PTT->value(), 0);
  EXPECT_FALSE(TX_ON->visible());
  EXPECT_EQ(Fl::focus(), Bands);
}

TEST_F(Handlers, TheBannerGoesOnlyWhenBothTransmitSwitchesAreOff) {
  Mode_Choice->index(0);
  click(PTT);
  click(Tune_Button);
  click(PTT);
  EXPECT_TRUE(TX_ON->visible());
  click(Tune_Button);
  EXPECT_FALSE(TX_ON->visible());
}

TEST_F(Handlers, SplitTakesOverRitAndResendsTheFrequencyLater) {
  progstatus.Current_VFO = 0;
  progstatus.vfoa = 7040000;
  progstatus.vfob = 14060000;
  Fl::add_timeout(0.1, process_real_time);
  click(Rit_Button);
  radio.take();
  run_for(0.5);
  radio.take();

  take_queue();
  click(Split_Button);
  EXPECT_EQ(radio.take(0), "uRE;uSS;");
  EXPECT_FALSE(progstatus.Rit_Enabled);
  EXPECT_FALSE(Rit_Slider->visible());
  EXPECT_EQ(progstatus.vfob, 7040000);
  EXPECT_EQ(B_Frequency_Display->value(), 7040000);
  EXPECT_STREQ(A_EQUAL_B_Button->label(), "R = T");
  EXPECT_STREQ(btn_vfoA->label(), "R");
  EXPECT_STREQ(btn_vfoB->label(), "T");
  auto q = take_queue();
  ASSERT_EQ(q.size(), 1u);  // the current VFO only
  EXPECT_EQ(q[0].freq, 7040000);
  run_for(0.35);
  EXPECT_EQ(radio.take(), "uLA00007040000;");

  // RIT and PBT refuse while split is on; their buttons show what is true.
  click(Rit_Button);
  EXPECT_EQ(Rit_Button->value(), 0);
  PBT_Active = true;
  PBT_Button->value(0);  // what a click on the lit button does first
  click(PBT_Button);
  EXPECT_EQ(PBT_Button->value(), 1);
  EXPECT_TRUE(PBT_Active);
  EXPECT_EQ(radio.take(), "");

  click(Split_Button);
  EXPECT_EQ(radio.take(0), "uSE;");
  EXPECT_STREQ(A_EQUAL_B_Button->label(), "A = B");
  Fl::remove_timeout(process_real_time);
}

TEST_F(Handlers, AEqualsBQueuesTheCurrentVfoOnce) {
  for (int current : {0, 1}) {
    SCOPED_TRACE(current);
    progstatus.Current_VFO = current;
    progstatus.vfoa = 3550000;
    progstatus.vfob = 14060000;
    take_queue();
    click(A_EQUAL_B_Button);
    auto q = take_queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].freq, 3550000);
    EXPECT_EQ(A_Frequency_Display->value(), 3550000);
    EXPECT_EQ(B_Frequency_Display->value(), 3550000);
  }
}

TEST_F(Handlers, SMeterOffClearsTheBar) {
  click(S_Meter);
  sprogress->value(9);
  sprogress->label("09");
  click(S_Meter);
  EXPECT_EQ(sprogress->value(), 0);
  EXPECT_STREQ(sprogress->label(), "     ");
  EXPECT_FALSE(S_Meter_Active);
}

TEST_F(Handlers, BandPickerReplacesTheReadOutWhileOpen) {
  click(Bands);
  EXPECT_FALSE(Bands->visible());
  EXPECT_FALSE(Screen_Button->visible());
  EXPECT_TRUE(Band_Menu_Bar->visible());
  EXPECT_TRUE(Band_Menu_Bar->active());
  Band_Menu_Bar->value(1);
  click(Band_Menu_Bar);
  EXPECT_EQ(radio.take(), "uBX1;");
  EXPECT_TRUE(Bands->visible());
  EXPECT_TRUE(Screen_Button->visible());
  EXPECT_FALSE(Band_Menu_Bar->visible());
  EXPECT_FALSE(Band_Menu_Bar->active());
}

TEST_F(Handlers, WindowsOpenBesideTheMainWindow) {
  mainwin->position(100, 80);
  mainwin->show();
  click(btn_memory);
  EXPECT_TRUE(memorywin->shown());
  EXPECT_EQ(memorywin->x(), 626);
  EXPECT_EQ(memorywin->y(), mainwin->y());
  click(btn_memory);
  EXPECT_FALSE(memorywin->shown());
}

TEST_F(Handlers, ChannelsAskForTheFourTablesAndWaitByTheClock) {
  mainwin->position(100, 80);
  mainwin->show();
  // Events arriving all the time must not cut the wait short.
  struct Ticker {
    static void tick(void *) { Fl::repeat_timeout(0.01, tick); }
  };
  Fl::add_timeout(0.01, Ticker::tick);
  auto start = std::chrono::steady_clock::now();
  click(Channel_Button);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Fl::remove_timeout(Ticker::tick);
  EXPECT_EQ(radio.take(), "uTU0;uTU1;uTU2;uTU3;uMT0;");  // then the chosen table is listed
  EXPECT_GE(took, 4.4);
  EXPECT_TRUE(Memory_Channels_Window->shown());
  EXPECT_EQ(Memory_Channels_Window->x(), 624);
}

// What a watcher saw when a request went out.
PtyRadio *watched = nullptr;
std::string watched_bytes;
const char *watched_request = nullptr;
double slider_at_request = -1;

void watch(void *) {
  watched_bytes += watched->take(0);
  if (slider_at_request < 0 && watched_bytes.find(watched_request) != std::string::npos)
    slider_at_request = CW_Slider->value();
  Fl::repeat_timeout(0.005, watch);
}

// The operator's action, taken as soon as the voltage reply is being
// decoded, that is inside the decoder's wait.
void (*decoding_act)() = nullptr;
bool acted = false;

void act_during_decoding(void *) {
  if (!acted && Volts != 0) {
    acted = true;
    decoding_act();
    return;
  }
  if (!acted) Fl::repeat_timeout(0.005, act_during_decoding);
}

// A reply whose decoding waits (the voltage), then one that must not be
// held up behind the action (the speed, 25), read and decoded by the link's
// timers for `seconds` while `act` is taken inside the first one's
// decoding.  The speed slider's value when `request` went out: 25 when the
// action waited for the decoder.
double slider_when_sent(PtyRadio &radio, const char *request, void (*act)(), double seconds) {
  Volts = 0;
  CW_Slider->value(20);
  watched = &radio;
  watched_request = request;
  decoding_act = act;
  radio.reply("uVR13.8;uKS25;");
  Fl::add_timeout(0.1, get_message);
  Fl::add_timeout(0.2, process_message);
  Fl::add_timeout(0.005, watch);
  Fl::add_timeout(0.005, act_during_decoding);
  for (double end = monotonic_seconds() + seconds; monotonic_seconds() < end;) Fl::wait(0.02);
  Fl::remove_timeout(watch);
  Fl::remove_timeout(get_message);
  Fl::remove_timeout(process_message);
  Fl::remove_timeout(process_real_time);
  EXPECT_TRUE(acted);
  return slider_at_request;
}

TEST_F(Handlers, ChannelsClickedWhileAReplyIsDecodedWaitsForTheDecoder) {
  mainwin->show();
  EXPECT_EQ(slider_when_sent(radio, "uTU0;", [] { click(Channel_Button); }, 6.0), 25);
  EXPECT_NE(watched_bytes.find("uTU0;uTU1;uTU2;uTU3;"), std::string::npos) << watched_bytes;
}

// The ports list offers `radio` alone, chosen; picked, as the operator
// would, by its callback.
void offer_port(const PtyRadio &radio) {
  sel_comm_port->clear();
  sel_comm_port->add(radio.path().c_str());
  sel_comm_port->index(0);
}

void pick_port(const PtyRadio &radio) {
  offer_port(radio);
  sel_comm_port->do_callback();
}

// A change of port starts the framer's timer again: started inside the
// decoder's wait, with the framer beneath it, it would run a second framer;
// and what the decoding does after its waits would go to the next radio.
// The change waits until the reply being decoded is done, and the framer
// takes no further reply of the radio it leaves: a radio that keeps talking
// would otherwise hold the change off for good.  Here the port is picked
// inside the waits of the handshake reply, which runs init_radio after
// them: its commands reach the radio that answered, before "uFL0;", and
// none of them the next one.  The speed reply read behind it is dropped
// with the rest of the old radio's bytes.
bool picked = false;

void pick_inside_handshake_decoding(void *) {
  if (!picked && !Information_Window->visible()) {
    picked = true;
    sel_comm_port->do_callback();
    return;
  }
  if (!picked) Fl::repeat_timeout(0.005, pick_inside_handshake_decoding);
}

TEST_F(Handlers, APortChosenWhileAReplyIsDecodedWaitsForTheDecoderAlone) {
  PtyRadio other;
  ASSERT_FALSE(other.path().empty());
  offer_port(other);
  init_radio_sem = true;
  Information_Window->show();  // as the handshake leaves it, until its reply
  CW_Slider->value(20);
  radio.reply("uFL1;uKS25;");
  Fl::add_timeout(0.1, get_message);
  Fl::add_timeout(0.2, process_message);
  Fl::add_timeout(0.005, pick_inside_handshake_decoding);
  run_for(4.0);
  Fl::remove_timeout(get_message);
  Fl::remove_timeout(process_message);
  Fl::remove_timeout(process_real_time);
  ASSERT_TRUE(picked);
  EXPECT_EQ(radio.take(), "uMD;uRE;uSE;uKS;uKT;uVE;uME;uLA;uLB;uCV;uKS;uDOF;uFL0;");
  EXPECT_EQ(other.take(), "uFL1;");
  EXPECT_EQ(CW_Slider->value(), 20);
}

// The radio answers the first table's request with channel 1 of table 0.
bool table_answered = false;
void answer_first_table(void *) {
  watched_bytes += watched->take(0);
  if (!table_answered && watched_bytes.find("uTU0;") != std::string::npos) {
    table_answered = true;
    watched->reply("uTU01112345678;");
  }
  Fl::repeat_timeout(0.005, answer_first_table);
}

// Channels clicked while a port change is connecting, with the link's
// timers stopped: the read-out follows the change and lists what the radio
// answered.
TEST_F(Handlers, ChannelsClickedDuringAPortChangeFollowIt) {
  mainwin->show();
  offer_port(radio);
  Memory_Table_Entry_Mode[1] = 0;
  Memory_Table_Entry_Frequency[1] = 0;
  watched = &radio;
  Fl::add_timeout(0.005, answer_first_table);
  sel_comm_port->do_callback();
  // Due while the change is in its handshake.
  Fl::add_timeout(0.3, [](void *) { click(Channel_Button); });
  for (double end = monotonic_seconds() + 9; monotonic_seconds() < end;) Fl::wait(0.02);
  Fl::remove_timeout(answer_first_table);
  Fl::remove_timeout(get_message);
  Fl::remove_timeout(process_message);
  Fl::remove_timeout(process_real_time);
  ASSERT_TRUE(table_answered) << watched_bytes;
  EXPECT_LT(watched_bytes.find("uFL1;"), watched_bytes.find("uTU0;")) << watched_bytes;
  ASSERT_GE(Message_Channel_Browser->nitems(), 2);
  EXPECT_EQ(Message_Channel_Browser->text(2), channel_line(1, 1, 12345678));
}

// What the program holds for the radio in use when the port is changed
// never reaches the next radio as that one's: a CW message still being
// keyed (whose wait would hold back every command, the next handshake's
// first), a frequency due to be sent again, one being typed, and the old
// radio's replies read but not framed yet, one of them cut short.  The CW
// message is seen to its end first: PTT goes off at once, and "uFL0;",
// which the send gate holds back while the message is keyed, follows the
// radio's report.
void report_message_keyed(void *radio) { static_cast<PtyRadio *>(radio)->reply("uSM;"); }

TEST_F(Handlers, APortChangeCarriesNothingOfTheOldRadioToTheNext) {
  mainwin->show();
  PtyRadio other;
  ASSERT_FALSE(other.path().empty());
  struct Case {
    const char *what;
    std::function<void(PtyRadio &old)> before;
    std::function<void(PtyRadio &old, PtyRadio &next)> after;
    double settle = 2.5;  // the handshake's pause and wait, and the timers after it
  } cases[] = {
    {"a CW message being keyed, PTT on",
     [](PtyRadio &old) {
       Mode_Choice->index(2);
       click(PTT);
       uSM_Transmitting = true;
       Waiting_for_Transmit_Complete = 30;
       uSM_Transmitting_Banner->show();
       Message_Text->hide();
       // The link's timers read the report, 1.5 s on.
       if (!Fl::has_timeout(get_message)) Fl::add_timeout(0.1, get_message);
       if (!Fl::has_timeout(process_message)) Fl::add_timeout(0.2, process_message);
       Fl::add_timeout(1.5, report_message_keyed, &old);
     },
     [](PtyRadio &old, PtyRadio &next) {
       EXPECT_EQ(old.take(0), "uXE;");
       EXPECT_FALSE(PTT_Active);
       EXPECT_EQ(next.take(0), "");
       run_for(3.0);  // the report, then the handshake's pause and wait
       EXPECT_EQ(old.take(), "uFL0;");
       EXPECT_EQ(next.take(), "uFL1;");
       EXPECT_FALSE(uSM_Transmitting);
       EXPECT_FALSE(uSM_Transmitting_Banner->visible());
       EXPECT_TRUE(Message_Text->visible());
     },
     0.5},
    {"a frequency due to be sent again",
     [](PtyRadio &) {
       progstatus.Current_VFO = 0;
       progstatus.vfoa = 3500000;
       progstatus.Tuner_ctr = 2;
     },
     [](PtyRadio &, PtyRadio &next) { EXPECT_EQ(next.take(), "uFL1;"); }},
    {"a frequency being typed",
     [](PtyRadio &) {
       progstatus.vfoa = 7040000;
       A_Frequency_Display->value(7040000);
       type_digit(A_Frequency_Display, '3');
       ASSERT_TRUE(A_Frequency_Display->entry_in_progress());
     },
     [](PtyRadio &, PtyRadio &) {
       EXPECT_FALSE(A_Frequency_Display->entry_in_progress());
       EXPECT_EQ(A_Frequency_Display->value(), 7040000);
     }},
    {"replies read but not framed, the last cut short",
     [](PtyRadio &old) {
       // Read in by the receive timer, the framer's next run still to come.
       Fl::remove_timeout(get_message);
       Fl::remove_timeout(process_message);
       Memory_Table_Entry_Frequency[1] = 0;
       old.reply("uTU01312345678;uLA0000");
       run_for(0.1);
       get_message(nullptr);
       Fl::remove_timeout(get_message);
     },
     [](PtyRadio &, PtyRadio &next) {
       next.reply("uLA00014060000;");
       run_for(0.5);
       EXPECT_EQ(progstatus.vfoa, 14060000);
       EXPECT_EQ(Memory_Table_Entry_Frequency[1], 0);
     }},
  };
  PtyRadio *in_use = &radio, *next = &other;
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    offer_port(*next);
    c.before(*in_use);
    in_use->take(0);
    sel_comm_port->do_callback();
    run_for(c.settle);
    c.after(*in_use, *next);
    std::swap(in_use, next);
  }
  Fl::remove_timeout(get_message);
  Fl::remove_timeout(process_message);
  Fl::remove_timeout(process_real_time);
}

// After a port change the next radio is synchronised as at start-up when
// it answers: init_radio's commands follow its handshake reply (once), and
// the switches they turn off at the radio show off, whatever the radio
// used before had on; so does PBT, which is not sent, as at start-up.
// Until the new radio reports its mode, PTT and Tune are not judged by the
// old radio's.
TEST_F(Handlers, ThePortChangesNextRadioIsSynchronisedAsAtStartUp) {
  mainwin->show();
  PtyRadio other;
  ASSERT_FALSE(other.path().empty());
  struct Case {
    const char *what;
    std::function<void()> switch_on;
  } cases[] = {
    {"split, reports and screen on", [] {
       click(Split_Button);
       click(S_Meter);
       click(Volt_Display_Enable_Button);
       click(Screen_Button);
     }},
    {"RIT and PBT on", [] {
       click(Rit_Button);
       Pbt_Slider->bounds(-2, 2);
       Pbt_Slider->value(1.3);
       click(PBT_Button);
     }},
  };
  PtyRadio *in_use = &radio, *next = &other;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Mode_Choice->index(0);
    c.switch_on();
    // The frequency a split or RIT change sends two ticks later goes to the
    // radio in use before the change, however slow the ticks come.
    std::string deferred;
    run_until([&] { return (deferred += in_use->take(0)).find("uLA") != std::string::npos; }, 5);
    in_use->take(0);
    pick_port(*next);
    run_for(2.5);  // the handshake's pause and wait
    ASSERT_EQ(next->take(), "uFL1;");
    EXPECT_EQ(in_use->take(0), "uFL0;");
    click(PTT);  // judged by the old radio's USB: refused
    EXPECT_EQ(next->take(), "");
    EXPECT_FALSE(PTT_Active);

    next->reply("uFL1;");
    run_for(0.6);
    EXPECT_EQ(next->take(), "uMD;uRE;uSE;uKS;uKT;uVE;uME;uLA;uLB;uCV;uKS;uDOF;");
    EXPECT_FALSE(progstatus.Rit_Enabled);
    EXPECT_EQ(Rit_Button->value(), 0);
    EXPECT_FALSE(Rit_Slider->visible());
    EXPECT_FALSE(progstatus.Split_Enabled);
    EXPECT_EQ(Split_Button->value(), 0);
    EXPECT_STREQ(A_EQUAL_B_Button->label(), "A = B");
    EXPECT_STREQ(btn_vfoA->label(), "A");
    EXPECT_STREQ(btn_vfoB->label(), "B");
    EXPECT_FALSE(S_Meter_Active);
    EXPECT_EQ(S_Meter->value(), 0);
    EXPECT_EQ(sprogress->value(), 0);
    EXPECT_FALSE(progstatus.Volts_Displayed);
    EXPECT_EQ(Volt_Display_Enable_Button->value(), 0);
    EXPECT_STREQ(Volt_Display_Enable_Button->label(), "Volts");
    EXPECT_FALSE(Screen_On);
    EXPECT_EQ(Screen_Button->value(), 0);
    EXPECT_FALSE(PBT_Active);
    EXPECT_EQ(PBT_Button->value(), 0);
    EXPECT_FALSE(Pbt_Slider->visible());
    EXPECT_EQ(Pbt_Slider->value(), 0);
    EXPECT_EQ(PBT_Value, 0);

    next->reply("uFL1;");  // the same radio again: nothing is asked twice
    run_for(0.6);
    EXPECT_EQ(next->take(), "");
    next->reply("uMD0;");
    run_for(0.4);
    click(PTT);
    EXPECT_EQ(next->take(), "uXS;");
    click(PTT);
    next->take();
    std::swap(in_use, next);
  }
  Fl::remove_timeout(get_message);
  Fl::remove_timeout(process_message);
  Fl::remove_timeout(process_real_time);
}

// A CW message is keyed by the mode of the radio in use only.  After a
// port change the mode shown is the old radio's until the new one reports
// its own or is given one, and a message is refused meanwhile, as PTT and
// Tune are.  One keyed at the new radio before it answers the handshake
// would have the send gate drop init_radio's commands: the synchronisation
// follows when the message is over, by the radio's report or by the
// transmit count.
TEST_F(Handlers, ACwMessageAfterAPortChangeIsKeyedByTheNextRadiosModeOnly) {
  mainwin->show();
  PtyRadio other;
  ASSERT_FALSE(other.path().empty());
  struct Case {
    const char *what;
    bool mode_chosen;  // the operator chooses " CW" for the new radio
    std::function<void(PtyRadio &next)> end;  // the message is over
    bool let_go = false;  // the radio before is picked again meanwhile
  } cases[] = {
    {"sent by the old radio's mode", false, nullptr},
    {"keyed in the mode chosen, then reported", true, [](PtyRadio &next) {
       next.reply("uSM;");
       run_for(0.5);
     }},
    {"keyed in the mode chosen, never reported", true, [](PtyRadio &) {
       Waiting_for_Transmit_Complete = 1;
       Process_One_Second_Freq_Update(nullptr);
       Fl::remove_timeout(Process_One_Second_Freq_Update);
     }},
    // The synchronisation held for the message would reach a radio about
    // to be let go, just before its "uFL0;".
    {"keyed in the mode chosen, a port picked, then reported", true, [](PtyRadio &next) {
       next.reply("uSM;");
       run_for(0.5);
     }, true},
  };
  const std::string synchronised = "uMD;uRE;uSE;uKS;uKT;uVE;uME;uLA;uLB;uCV;uKS;uDOF;";
  PtyRadio *in_use = &radio, *next = &other;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Mode_Choice->index(2);  // " CW", as the radio in use reported
    pick_port(*next);
    run_for(2.5);  // the handshake's pause and wait
    ASSERT_EQ(next->take(), "uFL1;");
    in_use->take(0);
    if (c.mode_chosen) {
      Mode_Choice->index(2);
      click(Mode_Choice);
    }
    Message_Text->value("cq");
    Message_Send_Msg_CB();
    if (!c.end) {
      EXPECT_FALSE(uSM_Transmitting);
      EXPECT_EQ(next->take(), "");
      next->reply("uFL1;");
      run_for(0.6);
      EXPECT_EQ(next->take(), synchronised);
    } else {
      EXPECT_TRUE(uSM_Transmitting);
      EXPECT_EQ(next->take(), "uMD2;uSMCQ;");
      next->reply("uFL1;");
      run_for(0.6);
      EXPECT_EQ(next->take(), "");
      if (c.let_go) {
        pick_port(*in_use);
        run_for(0.3);
        EXPECT_EQ(next->take(), "");  // the message is still being keyed
      }
      c.end(*next);
      EXPECT_FALSE(uSM_Transmitting);
      if (c.let_go) {
        run_for(2.5);
        EXPECT_EQ(next->take(), "uFL0;");
        EXPECT_EQ(in_use->take(), "uFL1;");
        continue;
      }
      EXPECT_EQ(next->take(), synchronised);
    }
    std::swap(in_use, next);
  }
  Fl::remove_timeout(get_message);
  Fl::remove_timeout(process_message);
  Fl::remove_timeout(process_real_time);
}

TEST_F(Handlers, SetTimeSendsTheSecondThatHasJustBegun) {
  process_set_time();
  std::string sent = radio.take();
  time_t after = time(nullptr);
  ASSERT_EQ(sent.size(), 15u);
  EXPECT_EQ(sent.substr(0, 3), "uST");
  EXPECT_EQ(sent.back(), ';');
  long long t = atoll(sent.c_str() + 3);
  EXPECT_LE(after - t, 2);
  EXPECT_GE(after, t);
  char expect[32];
  snprintf(expect, sizeof expect, "uST%11lld;", t);
  EXPECT_EQ(sent, expect);
}

// While a CW message is being keyed only switching the transmitter off gets
// through; switching it on is refused, so the window never claims a state
// the radio was not given.
TEST_F(Handlers, WhileACwMessageIsKeyedOnlySwitchingOffGetsThrough) {
  Mode_Choice->index(2);
  click(PTT);
  click(Tune_Button);
  EXPECT_EQ(radio.take(), "uXS;uTS;");

  uSM_Transmitting = true;
  click(Band_Up);
  click(PTT);
  click(Tune_Button);
  EXPECT_EQ(radio.take(), "uXE;uTE;");
  EXPECT_FALSE(TX_ON->visible());

  click(PTT);
  click(Tune_Button);
  EXPECT_EQ(radio.take(), "");
  EXPECT_FALSE(PTT_Active);
  EXPECT_FALSE(Tune_Active);
  EXPECT_EQ(PTT->value(), 0);
  EXPECT_EQ(Tune_Button->value(), 0);
  EXPECT_FALSE(TX_ON->visible());
  uSM_Transmitting = false;
}

}  // namespace
