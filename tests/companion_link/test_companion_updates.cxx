// What the companion program hears while the operator and the radio work:
// the decoder and the handlers of the whole program feed the link, and the
// link talks to the Sonvek stand-in under the real event loop.
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Light_Button.H>

#include <cstdio>
#include <functional>
#include <memory>

#include "companion_link/bridge_harness.h"
#include "core/program_fixture.h"

namespace {

using bridge_harness::drained;
using bridge_harness::freq_call;
using bridge_harness::handshake;
using bridge_harness::mode_call;
using bridge_harness::run_until;
using bridge_harness::sent;

class CompanionUpdates : public ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    standin = std::make_unique<CompanionStandin>(true);
    take_queue();
    progstatus.Current_VFO = 0;
    Mode_Choice->index(0);
    progstatus.server_addr = "127.0.0.1";
    progstatus.server_port = std::to_string(standin->port());
    open_rig_xmlrpc();
    sonvek_online = false;
    try_count = 1;  // the handshake on the first run, not the fortieth
    Fl::add_timeout(0.0, digi_loop);
    ASSERT_TRUE(run_until([] { return box_online->color() == FL_GREEN; }, 5.0));
  }

  void TearDown() override {
    bridge_harness::quiet_link();
    close_rig_xmlrpc();
    bridge_harness::run_for(0.05);  // indicator changes still queued
    ProgramTest::TearDown();
  }

  static void decode(const char *reply) {
    std::string buf = reply;
    Decode_Buffer(&buf[0]);
  }

  // The radio's answers to `times` once-a-second polls.
  static void poll(int vfoa, int vfob, int times = 1) {
    char a[32], b[32];
    snprintf(a, sizeof a, "uLA%011d;", vfoa);
    snprintf(b, sizeof b, "uLB%011d;", vfob);
    for (int i = 0; i < times; i++) {
      decode(a);
      decode(b);
    }
  }

  // The companion program goes away; a PTT change finds it gone, so the link
  // goes offline.  While it is away the poll goes on with nothing changed.
  // Then it starts again on the same port and the next run shakes hands.
  void restart_standin() {
    int port = standin->port();
    standin->stop();
    PTT->do_callback();
    ASSERT_TRUE(bridge_harness::wait_for([] { return !sonvek_online; }, 3.0));
    bridge_harness::quiet_link();
    poll(progstatus.vfoa, progstatus.vfob, 3);
    standin.reset();
    standin = std::make_unique<CompanionStandin>(true, port);
    try_count = 1;
    Fl::add_timeout(0.0, digi_loop);
  }

  std::unique_ptr<CompanionStandin> standin;
};

std::vector<std::string> entry(int hz, const std::string &mode) {
  return {freq_call(hz), mode_call(mode)};
}
std::vector<std::string> frequency(int hz) { return {freq_call(hz)}; }
std::vector<std::string> mode(const std::string &text) { return {mode_call(text)}; }

// Each change once, and of it only what Sonvek does not have yet: a new
// frequency without the mode it has, a new mode without the frequency.
TEST_F(CompanionUpdates, SonvekHearsTheCurrentVfoOnceForEachChange) {
  struct Step {
    const char *what;
    std::function<void()> act;
    std::vector<std::string> calls;
  } steps[] = {
    {"ten polls with VFO A current", [] { poll(7040000, 14060000, 10); },
     entry(7040000, "USB")},
    {"VFO A moves", [] { poll(7041000, 14060000); }, frequency(7041000)},
    {"VFO B moves while A is current", [] { poll(7041000, 14070000, 3); }, {}},
    {"mode chosen by the operator", [] {
       Mode_Choice->index(2);
       Mode_Choice->do_callback();
     }, mode(" CW")},
    {"mode reported by the radio", [] { decode("uMD3;"); }, mode("CWR")},
    {"the same mode reported again", [] { decode("uMD3;"); }, {}},
    {"VFO B selected", [] { btn_vfoB->do_callback(); }, frequency(14070000)},
    {"VFO A moves while B is current", [] { poll(7042000, 14070000, 3); }, {}},
    {"A=B with B current", [] { A_EQUAL_B_Button->do_callback(); }, frequency(7042000)},
    {"VFO A selected, on B's frequency", [] { btn_vfoA->do_callback(); }, {}},
    {"VFO A moves", [] { poll(7043000, 7042000); }, frequency(7043000)},
    {"VFO B selected", [] { btn_vfoB->do_callback(); }, frequency(7042000)},
    {"split on with B current", [] { Split_Button->do_callback(); }, frequency(7043000)},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    standin->command("clear");
    s.act();
    ASSERT_TRUE(run_until(drained, 5.0));
    bridge_harness::run_for(0.3);  // nothing more may follow
    EXPECT_EQ(sent(standin->calls(), true), s.calls);
  }

  // One that comes back is told the current frequency and mode once, though
  // the one before it had already been told the same, and that PTT is on.
  restart_standin();
  ASSERT_TRUE(run_until(drained, 5.0));
  bridge_harness::run_for(0.3);
  std::vector<std::string> expected = handshake();
  expected.push_back("main.tx ()");
  for (const std::string &c : entry(7043000, "CWR")) expected.push_back(c);
  EXPECT_EQ(sent(standin->calls(), true), expected);
}

}  // namespace
