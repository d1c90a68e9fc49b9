// The companion program as the real program keeps it informed: the
// frequency the operator is on, each change once, a companion started again
// while nothing changes, and a slow companion that must not hold up the
// window or the radio.  The Sonvek stand-in listens on the default port 7362.
#include "program_harness.h"

#include "companion_standin.h"

#include <algorithm>
#include <memory>

namespace {

const char MAIN[] = "Tavik Remote Control Program - V 0.10.00";

std::string freq_params(int hz) { return "(" + std::to_string(hz) + ".0,)"; }

// The frequencies of the stand-in's "rig.set_frequency" calls, in order.
std::vector<std::string> frequencies(CompanionStandin &sonvek) {
  std::vector<std::string> out;
  for (const StandinCall &c : sonvek.calls())
    if (c.method == "rig.set_frequency") out.push_back(c.params);
  return out;
}


// The methods of the stand-in's calls from index `from` on, in order.
std::vector<std::string> methods(CompanionStandin &sonvek, size_t from = 0) {
  std::vector<std::string> out;
  const std::vector<StandinCall> calls = sonvek.calls();
  for (size_t i = from; i < calls.size(); i++) out.push_back(calls[i].method);
  return out;
}

size_t count(const std::string &s, const std::string &what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
  return n;
}

TEST_F(ProgramRun, SonvekHoldsTheCurrentVfoAndHearsEachChangeOnce) {
  CompanionStandin sonvek(false, 7362);
  SimRadio radio;  // VFO A 7040000, VFO B 14060000, A current
  prefer_port(radio.path());
  TavikProcess tavik(home);
  std::string win = window(MAIN, 20);
  ASSERT_FALSE(win.empty());
  ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.set_modes"); }, 15));
  pause_for(2.5);

  // A is current: Sonvek holds A's frequency and never hears B's.
  std::vector<std::string> told = frequencies(sonvek);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), freq_params(7040000));
  EXPECT_EQ(std::count(told.begin(), told.end(), freq_params(14060000)), 0);

  // Polls with nothing changed tell it nothing more; it is only asked its
  // rig's name, about every 2 s.
  size_t calls = sonvek.calls().size();
  size_t mark = radio.commands().size();
  pause_for(6.0);
  EXPECT_GE(count(commands_since(radio, mark), "uLA;"), 5u);
  std::vector<std::string> asked = methods(sonvek, calls);
  EXPECT_LE(std::count(asked.begin(), asked.end(), "rig.get_name"), 4);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "rig.get_name"), long(asked.size()))
      << testing::PrintToString(asked);

  // A moves: Sonvek follows within two polls, once.
  mark = radio.commands().size();
  radio.control("set vfoa 7012345");
  size_t polls = 0;
  for (double end = now_monotonic() + 5; now_monotonic() < end; pause_for(0.1)) {
    told = frequencies(sonvek);
    polls = count(commands_since(radio, mark), "uLA;");
    if (told.back() == freq_params(7012345)) break;
  }
  EXPECT_EQ(told.back(), freq_params(7012345));
  EXPECT_LE(polls, 2u);
  pause_for(2.0);
  told = frequencies(sonvek);
  EXPECT_EQ(std::count(told.begin(), told.end(), freq_params(7012345)), 1);

  // B moves while A is current: not a word; B chosen: B's frequency.
  radio.control("set vfob 21074000");
  pause_for(2.5);
  EXPECT_EQ(frequencies(sonvek).back(), freq_params(7012345));
  click(win, 247, 79);  // VFO B
  pause_for(1.0);
  EXPECT_EQ(frequencies(sonvek).back(), freq_params(21074000));
}

// Sonvek closed and started again on the same port while the radio sits on
// one frequency: the new one is told the handshake and where the radio is,
// whether it was away long enough for a call to fail on the way or came back
// between two of the link's calls, so that nothing failed.
TEST_F(ProgramRun, SonvekStartedAgainIsToldTheHandshakeAndTheCurrentFrequencyAndMode) {
  auto sonvek = std::make_unique<CompanionStandin>(false, 7362);
  SimRadio radio;  // VFO A 7040000 current, USB
  prefer_port(radio.path());
  TavikProcess tavik(home);
  ASSERT_FALSE(window(MAIN, 20).empty());
  ASSERT_TRUE(eventually([&] { return sonvek->heard("rig.set_mode"); }, 15));

  struct Case {
    const char *what;
    double away;  // seconds between the old one's end and the new one's start
  } cases[] = {{"away for 3 s", 3.0}, {"back at once", 0.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.away == 0) {
      // Right after the link asked the old one, so that the next question
      // comes when the new one already answers.
      const size_t from = sonvek->calls().size();
      ASSERT_TRUE(eventually([&] { return sonvek->heard("rig.get_name", from); }, 10));
    }
    sonvek.reset();
    pause_for(c.away);
    sonvek = std::make_unique<CompanionStandin>(false, 7362);
    ASSERT_TRUE(eventually([&] { return sonvek->heard("rig.set_mode"); }, 10));

    std::vector<StandinCall> calls = sonvek->calls();
    std::vector<std::string> told;
    for (const StandinCall &call : calls)
      if (call.method != "rig.get_name") told.push_back(call.method + " " + call.params);
    EXPECT_EQ(told, (std::vector<std::string>{
                        "rig.take_control ()", "rig.set_name ('tavik',)",
                        "rig.set_modes (['USB', 'LSB', 'CW', 'CWR', 'SWU', 'SWL'],)",
                        "rig.set_frequency (7040000.0,)", "rig.set_mode ('USB',)"}));
    // Back at once, no call failed: it was the question that found it.
    if (c.away == 0) {
      EXPECT_EQ(calls.front().method, "rig.get_name");
    }
  }
}

// A companion that answers the question for its rig's name with a fault
// does not offer it: it is not asked again, nor shaken hands with again,
// and it still hears every change.
TEST_F(ProgramRun, ASonvekWithoutTheNameQuestionIsNotShakenHandsWithAgain) {
  CompanionStandin sonvek(false, 7362);
  sonvek.command("fault rig.get_name 1 1000");
  SimRadio radio;
  prefer_port(radio.path());
  TavikProcess tavik(home);
  ASSERT_FALSE(window(MAIN, 20).empty());
  ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.get_name"); }, 20));

  const size_t from = sonvek.calls().size();
  pause_for(10.0);
  EXPECT_EQ(methods(sonvek, from), std::vector<std::string>{});
  radio.control("set vfoa 7012345");
  ASSERT_TRUE(eventually([&] { return frequencies(sonvek).back() == freq_params(7012345); }, 5));
  EXPECT_FALSE(sonvek.heard("rig.take_control", from));
}

// A companion that takes 0.9 s over every call, with a backlog of changes
// to hear: the radio is still polled and PTT still reaches it promptly.
TEST_F(ProgramRun, ASlowSonvekWithABacklogHoldsUpNeitherThePollNorPtt) {
  CompanionStandin sonvek(false, 7362);
  sonvek.command("delay 0.9");
  SimRadio radio;
  prefer_port(radio.path());
  TavikProcess tavik(home);
  std::string win = window(MAIN, 20);
  ASSERT_FALSE(win.empty());
  ASSERT_TRUE(eventually([&] { return sonvek.heard("rig.set_modes"); }, 20));
  pause_for(3.0);  // the handshake's answers and what start-up queued

  // Thirty changes of VFO A at once, as the radio's knob spun fast: each
  // reply queues one entry, two calls of 0.9 s each to drain.
  const int backlog = 30;
  std::string replies;
  std::vector<std::string> queued;
  for (int i = 1; i <= backlog; i++) {
    char reply[32];
    snprintf(reply, sizeof reply, "uLA%011d;", 7100000 + 100 * i);
    replies += reply;
    queued.push_back(freq_params(7100000 + 100 * i));
  }
  const size_t calls_before = sonvek.calls().size();
  ASSERT_EQ(radio.control("send " + replies), "ok");
  const double start = now_monotonic();
  pause_for(5.0);
  const double clicked = now_monotonic();
  click(win, 30, 197);  // PTT on
  pause_for(7.0);
  const double end = now_monotonic();

  // The poll, window ends included, never pauses for more than about 2.5 s.
  double last = start, longest = 0;
  for (const auto &e : radio.log("cmd")) {
    if (e.time < start || e.time > end || e.text != "uLA;") continue;
    longest = std::max(longest, e.time - last);
    last = e.time;
  }
  longest = std::max(longest, end - last);
  EXPECT_LE(longest, 2.5);

  double keyed = -1;
  for (const auto &e : radio.log("cmd"))
    if (e.time >= clicked && e.text == "uXS;") {
      keyed = e.time;
      break;
    }
  ASSERT_GE(keyed, 0) << "PTT never reached the radio";
  EXPECT_LE(keyed - clicked, 2.5);

  // Calls kept coming all along, so there was a backlog to drain; the
  // changes it held arrive oldest first, none left out.
  EXPECT_GE(sonvek.calls().size() - calls_before, 6u);
  std::vector<std::string> told;
  for (const std::string &f : frequencies(sonvek))
    if (std::find(queued.begin(), queued.end(), f) != queued.end()) told.push_back(f);
  EXPECT_LT(told.size(), queued.size());
  EXPECT_TRUE(std::equal(told.begin(), told.end(), queued.begin()));
}

}  // namespace
