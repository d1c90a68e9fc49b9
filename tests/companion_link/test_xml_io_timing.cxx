// When the link talks to the companion program: the first handshake on the
// fortieth run of the 0.1 s timer, and a new attempt every forty runs while
// nothing answers.
#include <algorithm>

#include "bridge_harness.h"

using namespace bridge_harness;

namespace {

TEST_P(Bridge, FirstHandshakeComesOnTheFortiethRunThenTheIndicatorTurnsGreen) {
  double t0 = start_link();
  run_for(3.6);
  EXPECT_EQ(indicator(), 50);
  EXPECT_TRUE(standin->calls().empty());
  ASSERT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 1.0));

  std::vector<StandinCall> calls = standin->calls();
  ASSERT_EQ(sent(calls, true), handshake());
  EXPECT_GE(calls[0].time - t0, 3.8);
  EXPECT_LE(calls[0].time - t0, 4.0);
}

TEST_P(Bridge, WithNothingListeningTheIndicatorTurnsWhiteAndAttemptsRepeatEveryFortyRuns) {
  standin->stop();
  double t0 = start_link();
  std::vector<double> attempts; // when a failed attempt set the countdown back
  std::vector<int> colours{indicator()};
  int last = try_count;
  run_until(
      [&] {
        if (indicator() != colours.back())
          colours.push_back(indicator());
        if (try_count > last)
          attempts.push_back(now() - t0);
        last = try_count;
        return attempts.size() == 2;
      },
      9.0);
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_NEAR(attempts[0], 3.9, 0.15);
  EXPECT_NEAR(attempts[1] - attempts[0], 4.0, 0.15);
  EXPECT_EQ(colours, (std::vector<int>{50, FL_BACKGROUND2_COLOR}));
  EXPECT_FALSE(sonvek_online);
}

// Whatever the companion does, the event loop never waits for it: a change
// queued or a PTT change handed over returns at once, and every pass of the
// loop is short.  Once the companion answers promptly again it is told the
// latest change.
TEST_P(Bridge, NoCallHoldsUpTheEventLoopWhateverTheCompanionDoes) {
  struct Case {
    const char *what;
    std::function<void(CompanionStandin &)> turn, back;
  } cases[] = {
      {"answering each call after 0.9 s", [](CompanionStandin &s) { s.command("delay 0.9"); },
       [](CompanionStandin &s) { s.command("delay 0"); }},
      {"stopped", [](CompanionStandin &s) { s.suspend(); },
       [](CompanionStandin &s) { s.resume(); }},
  };
  int hz = 3500000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    quiet_link();
    sonvek_online = false;
    start_link_at_once();
    ASSERT_TRUE(run_until(drained, 3.0));
    c.turn(*standin);

    // For 5 s, two looks' time, a change every 0.25 s and a PTT change every
    // second.
    double last_pass = now(), longest_pass = 0, slowest_hand_over = 0, next = now();
    bool ptt = false;
    int changes = 0;
    std::string mode;
    run_until(
        [&] {
          longest_pass = std::max(longest_pass, now() - last_pass);
          if (now() >= next) {
            const double before = now();
            mode = mode == "LSB" ? "CWR" : "LSB";
            push({hz += 100, mode});
            if (changes++ % 4 == 0)
              xml_put_ptt(ptt = !ptt);
            slowest_hand_over = std::max(slowest_hand_over, now() - before);
            next += 0.25;
          }
          last_pass = now();
          return false;
        },
        5.0);
    EXPECT_LT(longest_pass, 0.3);
    EXPECT_LT(slowest_hand_over, 0.05);

    c.back(*standin);
    ASSERT_TRUE(run_until(
        [&] {
          std::string frequency, last_mode;
          for (const std::string &t : sent(standin->calls())) {
            if (t.rfind("rig.set_frequency ", 0) == 0)
              frequency = t;
            else if (t.rfind("rig.set_mode ", 0) == 0)
              last_mode = t;
          }
          return frequency == freq_call(hz) && last_mode == mode_call(mode);
        },
        10.0));
  }
}

INSTANTIATE_TEST_SUITE_P(Http, Bridge, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "KeepAlive11" : "OnePerCall10");
                         });

} // namespace
