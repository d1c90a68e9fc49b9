// The radio's replies, decoded into the program's state and windows.
#include "program_fixture.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Text_Buffer.H>

#include <cstring>

#include "FreqControl.h"
#include "combo.h"
#include "flslider2.h"
#include "ui_messages.h"

namespace {

// Fixture for the decoder tests. It feeds one reply at a time to Decode_Buffer, and the state,
// windows, queue and radio the tests check all come from ProgramTest.
class Decoder : public ProgramTest {
protected:
  void decode(const char *reply) {
    // Decode_Buffer takes a non-const char *, so each reply is copied with its terminating NUL
    // into writable storage rather than passing the string literal itself.
    std::vector<char> buf(reply, reply + strlen(reply) + 1);
    Decode_Buffer(buf.data());
  }
};

TEST_F(Decoder, FrequencyRepliesSetTheVfoShowItAndQueueIt) {
  struct Case {
    const char *reply;
    bool vfo_a;
    int hz;
  } cases[] = {
    {"uLA7040000;", true, 7040000},
    {"uLA    7040000;", true, 7040000},  // the radio pads with blanks
    {"uLA00014060000;", true, 14060000},
    {"uLB21074000;", false, 21074000},
    {"uLA;", true, 0},  // no digits read as 0
    {"uLA99999999999;", true, 2147483647},  // held to 32 bits, not wrapped
  };
  // Index 2 is the mode shown as " CW", which every queued entry in this test is expected to
  // carry.
  Mode_Choice->index(2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    // The current VFO is set to the one the reply names, so the single queued entry is that
    // reply's frequency.
    progstatus.Current_VFO = c.vfo_a ? 0 : 1;
    // Empties the queue so the size check below counts only what this reply queued.
    take_queue();
    decode(c.reply);
    EXPECT_EQ(c.vfo_a ? progstatus.vfoa : progstatus.vfob, c.hz);
    cFreqControl *display = c.vfo_a ? A_Frequency_Display : B_Frequency_Display;
    // Above 30 MHz only the stored and queued values are checked; the last case's 2147483647 is
    // never compared with the display.
    if (c.hz <= 30000000) {
      EXPECT_EQ(display->value(), c.hz);
    }
    auto q = take_queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].freq, c.hz);
    EXPECT_EQ(q[0].mode, " CW");
  }
}

// Both VFOs are stored and shown, but the companion program is told only
// the one the operator is on.
TEST_F(Decoder, APollQueuesOnlyTheCurrentVfo) {
  Mode_Choice->index(1);
  // Both replies are decoded on each pass and both VFOs are stored and shown, yet only the current
  // one is queued: vfoa on the first pass, vfob on the second.
  for (int current : {0, 1}) {
    SCOPED_TRACE(current);
    progstatus.Current_VFO = current;
    take_queue();
    decode("uLA7010000;");
    decode("uLB14020000;");
    EXPECT_EQ(A_Frequency_Display->value(), 7010000);
    EXPECT_EQ(B_Frequency_Display->value(), 14020000);
    EXPECT_EQ(progstatus.vfoa, 7010000);
    EXPECT_EQ(progstatus.vfob, 14020000);
    auto q = take_queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].freq, current == 0 ? 7010000 : 14020000);
    EXPECT_EQ(q[0].mode, "LSB");
  }
}

TEST_F(Decoder, ThePollLeavesADisplayAloneWhileAFrequencyIsTyped) {
  mainwin->show();
  type_digit(A_Frequency_Display, '3');
  ASSERT_TRUE(A_Frequency_Display->entry_in_progress());
  // The value the typed digit left is kept, to prove the poll does not overwrite it.
  long typed = A_Frequency_Display->value();
  take_queue();
  // The reply still updates vfoa and queues an entry; only the display keeps the operator's entry.
  decode("uLA7123000;");
  EXPECT_EQ(progstatus.vfoa, 7123000);
  EXPECT_EQ(A_Frequency_Display->value(), typed);
  EXPECT_TRUE(A_Frequency_Display->entry_in_progress());
  EXPECT_EQ(take_queue().size(), 1u);
}

TEST_F(Decoder, BandReplySelectsTheReadOutOnlyForTheEightBands) {
  struct Case {
    const char *reply;
    const char *shown;
  } cases[] = {
    {"uBX0;", " 80 M"}, {"uBX3;", " 20 M"}, {"uBX7;", " 10 M"},
    {"uBX8;", " 10 M"},   // unchanged
    {"uBX-1;", " 10 M"},  // unchanged
    {"uBX;", " 80 M"},    // no digits read as band 0
  };
  // The cases depend on their order: the out-of-range bands 8 and -1 show " 10 M" only because
  // band 7 came just before them.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    decode(c.reply);
    EXPECT_STREQ(Bands->value(), c.shown);
  }
}

TEST_F(Decoder, VoltageReplyColoursAndLabelsTheVoltsButton) {
  struct Case {
    const char *reply;
    const char *label;
    Fl_Color colour;
    float volts;
  } cases[] = {
    {"uVR10.95;", "10.95", FL_RED, 10.95f},
    {"uVR10.999;", "10.99", FL_RED, 10.99f},
    {"uVR11.0;", "11.0;", FL_GREEN, 11.0f},
    {"uVR13.8;", "13.8;", FL_GREEN, 13.8f},
    {"uVR;", ";", FL_RED, 0.0f},
  };
  // Readings below 11 V colour the button red, and 11 V or more green. The label is the first five
  // characters after "uVR", semicolon included when shorter: "10.999;" gives "10.99" and "13.8;"
  // gives "13.8;".
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    decode(c.reply);
    EXPECT_STREQ(Volt_Display_Enable_Button->label(), c.label);
    EXPECT_EQ(Volt_Display_Enable_Button->selection_color(), c.colour);
    EXPECT_FLOAT_EQ(Volts, c.volts);
  }
}

TEST_F(Decoder, SMeterReplyMovesTheBarOnlyWhileTheMeterIsOn) {
  struct Case {
    const char *reply;
    const char *label;
    Fl_Color colour;
    float bar;
  } cases[] = {
    {"uMV07;", "07", FL_GREEN, 7},  {"uMV09;", "09", FL_GREEN, 9},
    {"uMV10;", "10", FL_RED, 10},   {"uMV11;", "11", FL_RED, 11},
    {"uMV20;", "20", FL_RED, 11},   {"uMV21;", "21", FL_RED, 12},
    {"uMV35;", "35", FL_RED, 13},   {"uMV40;", "40", FL_RED, 13},
    {"uMV41;", "41", FL_RED, 14},   {"uMV99;", "99", FL_RED, 14},
  };
  // Readings of 10 or more turn the bar red. The bar follows the reading up to 11 and then
  // compresses: 20 gives 11, 21 gives 12, 35 and 40 give 13, 41 and 99 give 14.
  S_Meter_Active = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    decode(c.reply);
    EXPECT_STREQ(sprogress->label(), c.label);
    EXPECT_EQ(sprogress->selection_color(), c.colour);
    EXPECT_EQ(sprogress->value(), c.bar);
  }
  // With the meter off the reply is ignored, so the label and bar keep the last case's "99" and
  // 14.
  S_Meter_Active = false;
  decode("uMV03;");
  EXPECT_STREQ(sprogress->label(), "99");
  EXPECT_EQ(sprogress->value(), 14);
}

TEST_F(Decoder, ModeReplySelectsTheModeSetsTheFlagsAndQueuesTheMode) {
  struct Case {
    const char *reply;
    int index;
    const char *shown;
    bool ssb, usb;
  } cases[] = {
    {"uMD0;", 0, "USB", true, true},  {"uMD1;", 1, "LSB", true, false},
    {"uMD2;", 2, " CW", false, true}, {"uMD3;", 3, "CWR", false, false},
    {"uMD4;", 4, "SWU", false, false}, {"uMD5;", 5, "SWL", false, false},
    {"uMD6;", 6, "CWP", true, true},
    // Not an item: the selector keeps CWP, the flags go true, the entry is
    // still queued.
    {"uMD9;", 6, "CWP", true, true},
  };
  // VFO B is made current with its own frequency, so each queued entry is shown to carry vfob.
  progstatus.Current_VFO = 1;
  progstatus.vfob = 14060000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    take_queue();
    decode(c.reply);
    EXPECT_EQ(Mode_Choice->index(), c.index);
    EXPECT_STREQ(Mode_Choice->value(), c.shown);
    EXPECT_EQ(progstatus.SSB_Enabled, c.ssb);
    EXPECT_EQ(progstatus.USB_Enabled, c.usb);
    auto q = take_queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].freq, 14060000);
    EXPECT_EQ(q[0].mode, c.shown);
  }
}

TEST_F(Decoder, KeyerRepliesMoveTheSlidersWithoutSending) {
  decode("uKS25;");
  decode("uKT700;");
  EXPECT_EQ(CW_Slider->value(), 25);
  EXPECT_EQ(Tone_Slider->value(), 700);
  // Moving the sliders from a reply sends the radio nothing back.
  EXPECT_EQ(radio.take(), "");
}

TEST_F(Decoder, MessageSentReplyEndsTheTransmission) {
  // Sets up the state a keyed CW message leaves. The "uSM;" reply ends it: flags cleared, banner
  // hidden, text line shown and its text moved to Last_Sent.
  uSM_Transmitting = true;
  Waiting_for_Transmit_Complete = 9;
  uSM_Transmitting_Banner->show();
  Message_Text->hide();
  Message_Text->value("CQ TEST");
  decode("uSM;");
  EXPECT_FALSE(uSM_Transmitting);
  EXPECT_EQ(Waiting_for_Transmit_Complete, 0);
  EXPECT_FALSE(uSM_Transmitting_Banner->visible());
  EXPECT_TRUE(Message_Text->visible());
  EXPECT_STREQ(Last_Sent->value(), "CQ TEST");
  EXPECT_STREQ(Message_Text->value(), "");
}

TEST_F(Decoder, ChannelRepliesFillTheTablesAndNothingBeyondThem) {
  // The first two digits pick the entry (23, 39), the next digit is the mode, and the rest is the
  // frequency.
  decode("uTU23114060000;");
  EXPECT_EQ(Memory_Table_Entry_Mode[23], 1);
  EXPECT_EQ(Memory_Table_Entry_Frequency[23], 14060000);
  decode("uTU3937040000;");
  EXPECT_EQ(Memory_Table_Entry_Mode[39], 3);
  EXPECT_EQ(Memory_Table_Entry_Frequency[39], 7040000);

  // Snapshots the 40 entries so the replies for entries 49 and 99 can be shown to write nothing.
  int modes[40], freqs[40];
  memcpy(modes, Memory_Table_Entry_Mode, sizeof modes);
  memcpy(freqs, Memory_Table_Entry_Frequency, sizeof freqs);
  decode("uTU4917040000;");  // a fifth table does not exist
  decode("uTU9917040000;");
  EXPECT_EQ(memcmp(modes, Memory_Table_Entry_Mode, sizeof modes), 0);
  EXPECT_EQ(memcmp(freqs, Memory_Table_Entry_Frequency, sizeof freqs), 0);

  // Non-zero values here prove that the short reply really writes zeros into entry 0.
  Memory_Table_Entry_Mode[0] = 5;
  Memory_Table_Entry_Frequency[0] = 3500000;
  decode("uTU;");  // short: every field reads as 0
  EXPECT_EQ(Memory_Table_Entry_Mode[0], 0);
  EXPECT_EQ(Memory_Table_Entry_Frequency[0], 0);
}

TEST_F(Decoder, CurrentVfoReplySelectsThatVfoOnTheRadio) {
  struct Case {
    const char *reply;
    const char *sent;
    int current;
  } cases[] = {
    {"uCV1;", "uSB;", 1}, {"uCV0;", "uSA;", 0}, {"uCV2;", "", 0}, {"uCV;", "", 0},
  };
  // "uCV2;" and "uCV;" follow "uCV0;", so Current_VFO reading 0 afterwards shows they left it
  // alone; only 0 and 1 send a select command.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    decode(c.reply);
    EXPECT_EQ(radio.take(), c.sent);
    EXPECT_EQ(progstatus.Current_VFO, c.current);
  }
}

TEST_F(Decoder, HandshakeReplyShowsTheMainWindowAndSynchronisesOnce) {
  Waiting_for_Response = 3;
  infowin->show();
  decode("uFL;");
  EXPECT_FALSE(infowin->shown());
  EXPECT_TRUE(mainwin->shown());
  // The first handshake reply hides the info window, shows the main window, clears the wait and
  // sends the synchronising commands once.
  EXPECT_EQ(Waiting_for_Response, 0);
  EXPECT_EQ(radio.take(), "uMD;uRE;uSE;uKS;uKT;uVE;uME;uLA;uLB;uCV;uKS;uDOF;");

  infowin->show();
  // A later handshake reply hides the info window again but sends nothing.
  decode("uFL1;");
  EXPECT_FALSE(infowin->shown());
  EXPECT_EQ(radio.take(), "");
}

TEST_F(Decoder, UnknownAndShortRepliesChangeNothing) {
  // The replies cover an unknown command, ones too short to name a command, one without the
  // leading 'u' and a lower-case command. None may touch vfoa, the queue or the radio.
  const char *replies[] = {"uXX5;", ";", "u;", "uL", "LA7040000;", "ula7040000;"};
  int vfoa = progstatus.vfoa;
  take_queue();
  for (const char *r : replies) decode(r);
  EXPECT_EQ(progstatus.vfoa, vfoa);
  EXPECT_TRUE(take_queue().empty());
  EXPECT_EQ(radio.take(), "");
}

}  // namespace
