// When the link talks to the companion program: the first handshake on the
// fortieth run of the 0.1 s timer, and a new attempt every forty runs while
// nothing answers.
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

INSTANTIATE_TEST_SUITE_P(Http, Bridge, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "KeepAlive11" : "OnePerCall10");
                         });

} // namespace
