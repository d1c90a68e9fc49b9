// The once-a-second timer and the deferred send: the handshake's retries
// and time-out, a CW message that the radio never reports as sent, the poll
// and the UTC clock.
#include "program_fixture.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>

#include <regex>

#include "ui_messages.h"

namespace {

using Timers = ProgramTest;

// One tick, as the timer would run it; the re-armed timer is taken away.
void tick() {
  Process_One_Second_Freq_Update(nullptr);
  Fl::remove_timeout(Process_One_Second_Freq_Update);
}

TEST_F(Timers, TheHandshakeRetriesUntilItsCountRunsOutThenShowsTheWindows) {
  Waiting_for_Response = 3;
  tick();
  tick();
  EXPECT_EQ(radio.take(), "uFL1;uFL1;");
  EXPECT_FALSE(mainwin->shown());
  tick();
  EXPECT_EQ(radio.take(), "");
  EXPECT_TRUE(mainwin->shown());
  EXPECT_TRUE(commswin->shown());
  tick();
  EXPECT_EQ(radio.take(), "uLA;uLB;");
}

TEST_F(Timers, ACwMessageWithoutAnAnswerEndsAsFailedAndThePollResumes) {
  uSM_Transmitting = true;
  Waiting_for_Transmit_Complete = 2;
  uSM_Transmitting_Banner->show();
  Message_Text->hide();
  Last_Sent->value("EARLIER");
  tick();
  EXPECT_TRUE(uSM_Transmitting);
  EXPECT_EQ(Waiting_for_Transmit_Complete, 1);
  tick();
  EXPECT_FALSE(uSM_Transmitting);
  EXPECT_EQ(Waiting_for_Transmit_Complete, 0);
  EXPECT_FALSE(uSM_Transmitting_Banner->visible());
  EXPECT_TRUE(Message_Text->visible());
  EXPECT_STREQ(Last_Sent->value(), "");
  EXPECT_EQ(info_text(), "tavik   MESSAGES\n\nLast transmit failed to complete");
  EXPECT_EQ(radio.take(), "");  // no poll while the message was pending
  tick();
  EXPECT_EQ(radio.take(), "uLA;uLB;");
}

TEST_F(Timers, TheClockShowsUtc) {
  tick();
  std::string shown = Time_Display->value();
  EXPECT_TRUE(std::regex_match(shown, std::regex(" 20[0-9]{2} [A-Z][a-z]{2} [0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
      << shown;
  time_t now = time(nullptr);
  char expect[64];
  strftime(expect, sizeof expect, " %Y %b %d %H:", gmtime(&now));
  EXPECT_EQ(shown.substr(0, 16), std::string(expect).substr(0, 16));
}

TEST_F(Timers, TheDeferredSendFollowsTheCurrentVfoOnItsSecondTick) {
  struct Case {
    int vfo;
    const char *sent;
  } cases[] = {{0, "uLA00007040000;"}, {1, "uLB00014060000;"}};
  progstatus.vfoa = 7040000;
  progstatus.vfob = 14060000;
  for (const Case &c : cases) {
    progstatus.Current_VFO = c.vfo;
    progstatus.Tuner_ctr = 2;
    process_real_time(nullptr);
    Fl::remove_timeout(process_real_time);
    EXPECT_EQ(radio.take(), "");
    process_real_time(nullptr);
    Fl::remove_timeout(process_real_time);
    EXPECT_EQ(radio.take(), c.sent);
    process_real_time(nullptr);
    Fl::remove_timeout(process_real_time);
    EXPECT_EQ(radio.take(), "");
  }
}

}  // namespace
