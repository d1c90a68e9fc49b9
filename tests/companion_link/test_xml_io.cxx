// The companion link against a Sonvek stand-in: what is sent, in which order
// and with which parameters, and how the link reacts when calls fail.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "XmlRpcClient.h"
#include "bridge_harness.h"
#include "combo.h"

using namespace bridge_harness;
using XmlRpc::XmlRpcValue;

namespace {

bool mutex_is_free() {
  if (pthread_mutex_trylock(&mutex_xmlrpc) != 0)
    return false;
  pthread_mutex_unlock(&mutex_xmlrpc);
  return true;
}

// Every failure sets the countdown back to 40; the runs that came due before
// the test stopped the timer have counted it down a little since.
void expect_countdown_restarted() {
  EXPECT_LE(try_count, 40);
  EXPECT_GE(try_count, 36);
}

TEST_P(Bridge, FaultReplyToTakeControlStillBringsTheLinkOnline) {
  standin->command("fault rig.take_control");
  start_link_at_once();
  ASSERT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 3.0));
  std::vector<StandinCall> calls = standin->calls();
  ASSERT_EQ(sent(calls), handshake());
  EXPECT_EQ(calls[0].answer, "fault");
  EXPECT_TRUE(sonvek_online);
}

// The companion is owed the latest entry: whatever was queued while it did
// not answer, the run after the handshake tells it the newest, frequency
// then mode, with the selector's text as shown.
TEST_P(Bridge, OnTheRunAfterTheHandshakeTheLatestEntryQueuedMeanwhileIsSent) {
  struct Case {
    const char *what;
    std::vector<FREQMODE> queued;
  } cases[] = {
      {"one entry", {{14070000, "USB"}}},
      {"four, the last in CW", {{14070000, "USB"}, {3560000, "CWP"}, {28074000, "LSB"},
                                {7030000, " CW"}}},
      {"the last in CWP", {{7030000, " CW"}, {3560000, "CWP"}}},
      {"ten past the bound", {}},
  };
  for (int i = 0; i < int(FREQMODE_queue::bound) + 10; ++i)
    cases[3].queued.push_back({1800000 + i, i % 2 ? "LSB" : " CW"});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    quiet_link();
    standin->command("clear");
    sonvek_online = false;
    for (const FREQMODE &e : c.queued)
      push(e);
    // The run that completes the handshake sends nothing else (asked for by
    // hand here, the timer re-arms itself as under the event loop, which
    // does not run meanwhile)...
    try_count = 1;
    digi_loop(nullptr);
    ASSERT_TRUE(rig_xmlrpc_idle(3.0));
    ASSERT_TRUE(sonvek_online);
    EXPECT_EQ(sent(standin->calls(), true), handshake());
    // ...the next one tells the latest entry.
    ASSERT_TRUE(run_until(queue_empty, 3.0));
    run_for(0.3); // nothing more may follow

    std::vector<std::string> expected = handshake();
    expected.push_back(freq_call(c.queued.back().freq));
    expected.push_back(mode_call(c.queued.back().mode));
    EXPECT_EQ(sent(standin->calls(), true), expected);
  }
}

// A failure after the frequency went out: the entry is sent whole again after
// the next handshake, unless a newer one took its place meanwhile.
TEST_P(Bridge, EntryWhoseModeCallFailedIsSentWholeAgainAfterTheNextHandshake) {
  struct Case {
    const char *what;
    std::vector<FREQMODE> while_offline;
    FREQMODE told;
  } cases[] = {{"nothing newer", {}, {7000003, " CW"}},
               {"a newer entry queued meanwhile", {{7000004, "CWP"}}, {7000004, "CWP"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    quiet_link();
    standin->command("rules");
    standin->command("clear");
    sonvek_online = false;
    push({7000003, " CW"});
    // The mode call gets no answer, its retry on a new connection neither.
    standin->command("close rig.set_mode 1 100");
    start_link_at_once();
    ASSERT_TRUE(run_until([&] { return standin->heard("rig.set_mode"); }, 5.0));
    ASSERT_TRUE(run_until([] { return !sonvek_online; }, 5.0));
    quiet_link();
    expect_countdown_restarted();
    EXPECT_TRUE(mutex_is_free());
    EXPECT_EQ(queue_size(), 1u);
    show_link_state();
    ASSERT_EQ(indicator(), FL_BACKGROUND2_COLOR);
    for (const FREQMODE &e : c.while_offline)
      push(e);

    standin->command("rules");
    start_link_at_once(); // spare the test the 40 runs until the next attempt
    ASSERT_TRUE(run_until([] { return indicator() == FL_GREEN && queue_empty(); }, 3.0));

    std::vector<std::string> expected = handshake();
    expected.push_back(freq_call(7000003));
    expected.insert(expected.end(), handshake().begin(), handshake().end());
    expected.push_back(freq_call(c.told.freq));
    expected.push_back(mode_call(c.told.mode));
    std::vector<StandinCall> calls = standin->calls();
    EXPECT_EQ(sent(calls), expected);
    for (const StandinCall &call : calls) {
      if (call.answer == "closed") {
        EXPECT_EQ(call.method + " " + call.params, mode_call(" CW"));
      }
    }
  }
}

// A slow companion is told what it does not have yet of the latest entry:
// entries superseded while it was busy are passed over, and a mode it has
// is not sent again with each frequency, but one it lacks comes out while
// the tuning goes on, after a change of mode and after a handshake alike.
// What it hears stays in the order of the changes and ends on the latest,
// and the event loop never waits for a call.
TEST_P(Bridge, ASlowCompanionHearsTheLatestEntryAndOnlyWhatItHasNotGot) {
  struct Case {
    const char *what;
    bool handshake;           // the tuning starts with a handshake
    const char *modes[2];     // of the first six changes, of the last six
    std::vector<std::string> told_modes;
  } cases[] = {
      {"the mode changed twice while tuning", false, {"LSB", "USB"}, {"LSB", "USB"}},
      {"tuning from a handshake on", true, {"USB", "USB"}, {"USB"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    quiet_link();
    standin->command("delay 0");
    sonvek_online = false;
    start_link_at_once();
    push({3500000, "CWR"});
    ASSERT_TRUE(run_until([] { return drained() && rig_xmlrpc_idle(0); }, 3.0));
    standin->command("clear");
    standin->command("delay 0.4");
    if (c.handshake) {
      quiet_link();
      sonvek_online = false; // as after a failure: the next run shakes hands
      start_link_at_once();
    }
    // A change every 0.15 s, faster than the companion answers.
    std::vector<FREQMODE> changes;
    for (int i = 1; i <= 12; ++i)
      changes.push_back({3500000 + 1000 * i, c.modes[i > 6]});
    double last_pass = now(), longest_pass = 0, next = now();
    size_t pushed = 0;
    ASSERT_TRUE(run_until(
        [&] {
          longest_pass = std::max(longest_pass, now() - last_pass);
          if (pushed < changes.size() && now() >= next) {
            push(changes[pushed++]);
            next += 0.15;
          }
          last_pass = now();
          return pushed == changes.size() && drained();
        },
        20.0));
    run_for(0.5);
    EXPECT_LT(longest_pass, 0.3);

    // In the order of the changes, each told once, ending on the latest.
    std::vector<std::string> told;
    for (const std::string &call : sent(standin->calls(), true))
      if (call.rfind("rig.set_frequency ", 0) == 0 || call.rfind("rig.set_mode ", 0) == 0)
        told.push_back(call);
    EXPECT_EQ(standin->heard("rig.take_control"), c.handshake);
    size_t at = 0;
    std::string last_freq;
    std::vector<std::string> modes;
    for (const std::string &call : told) {
      SCOPED_TRACE(call);
      size_t found = at;
      while (found < changes.size() && call != freq_call(changes[found].freq) &&
             call != mode_call(changes[found].mode))
        found++;
      ASSERT_LT(found, changes.size()) << "out of order or unknown";
      at = found;
      if (call.rfind("rig.set_mode ", 0) == 0) {
        modes.push_back(call);
      } else {
        EXPECT_NE(call, last_freq);
        last_freq = call;
      }
    }
    EXPECT_EQ(last_freq, freq_call(changes.back().freq));
    // The mode it lacked came right after the first frequency, not once the
    // tuning stopped, and each mode once.
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told[1], mode_call(c.told_modes[0]));
    std::vector<std::string> expected_modes;
    for (const std::string &mode : c.told_modes)
      expected_modes.push_back(mode_call(mode));
    EXPECT_EQ(modes, expected_modes);
    // Entries were passed over: fewer frequencies than changes.
    EXPECT_LT(told.size() - modes.size(), changes.size());
  }
}

TEST_P(Bridge, AnEntrySplitBetweenRunsIsSentWholeAgainAfterAFailure) {
  start_link_at_once();
  ASSERT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 3.0));
  standin->command("clear");
  // Calls of 0.6 s: one per run, so an entry's mode call comes a run after
  // its frequency.  That mode call gets no answer, nor its retry.
  standin->command("delay 0.6");
  standin->command("close rig.set_mode 1 2");
  push({24915000, "USB"});
  ASSERT_TRUE(run_until([] { return !sonvek_online; }, 5.0));
  quiet_link();
  standin->command("rules");
  start_link_at_once(); // spare the test the 40 runs until the next attempt
  ASSERT_TRUE(run_until(drained, 15.0));

  std::vector<std::string> expected{freq_call(24915000)};
  expected.insert(expected.end(), handshake().begin(), handshake().end());
  expected.push_back(freq_call(24915000));
  expected.push_back(mode_call("USB"));
  EXPECT_EQ(sent(standin->calls()), expected);
}

TEST_P(Bridge, PttIsSentOnlyWhileOnlineAndItsFailureIsAbsorbed) {
  xml_put_ptt(true);
  xml_put_ptt(false);
  EXPECT_TRUE(standin->calls().empty());

  start_link_at_once();
  ASSERT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 3.0));
  quiet_link();
  standin->command("clear");
  xml_put_ptt(true);
  ASSERT_TRUE(rig_xmlrpc_idle(3.0));
  xml_put_ptt(false);
  ASSERT_TRUE(rig_xmlrpc_idle(3.0));
  EXPECT_EQ(sent(standin->calls(), true),
            (std::vector<std::string>{"main.tx ()", "main.rx ()"}));

  standin->stop();
  xml_put_ptt(true); // must return normally
  ASSERT_TRUE(rig_xmlrpc_idle(3.0));
  EXPECT_FALSE(sonvek_online);
  EXPECT_EQ(try_count, 40);
  EXPECT_EQ(indicator(), FL_GREEN); // recoloured on the window's thread, not by the link's
  show_link_state();
  EXPECT_EQ(indicator(), FL_BACKGROUND2_COLOR);
  try_count = 17; // an attempt would fail and set it back to 40
  xml_put_ptt(false);
  ASSERT_TRUE(rig_xmlrpc_idle(3.0));
  EXPECT_EQ(try_count, 17); // offline again: not even attempted
}

// PTT clicked quicker than the companion answers: what is owed is the
// latest state, so a state superseded before it went out is never sent,
// and the companion ends on the program's state.
TEST_P(Bridge, PttChangesQuickerThanTheCompanionAnswersEndOnTheLatestState) {
  struct Case {
    const char *what;
    std::vector<bool> clicks;
    std::vector<std::string> heard;
  } cases[] = {
      {"on, off, on, off", {true, false, true, false}, {"main.tx ()", "main.rx ()"}},
      {"on, off, on, off, on", {true, false, true, false, true}, {"main.tx ()"}},
      {"then off", {false}, {"main.rx ()"}},
  };
  start_link_at_once();
  ASSERT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 3.0));
  quiet_link();
  // The last click comes about 0.4 s before the first answer, within the
  // link's time-out all the same.
  standin->command("delay 0.8");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    standin->command("clear");
    for (bool on : c.clicks) {
      xml_put_ptt(on);
      usleep(100000);
    }
    ASSERT_TRUE(rig_xmlrpc_idle(5.0));
    EXPECT_EQ(sent(standin->calls(), true), c.heard);
  }
}

TEST_P(Bridge, FailedLaterHandshakeStepEndsTheHandshakeOffline) {
  struct Case {
    const char *method;
    size_t answered; // handshake calls answered before it
  } cases[] = {{"rig.set_name", 1}, {"rig.set_modes", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    standin->command("rules");
    standin->command("clear");
    standin->command(std::string("close ") + c.method + " 1 2"); // the call and its retry
    standin->command("delay 0.2"); // the answered calls last long enough to be looked into
    sonvek_online = false;
    box_online->color(50);
    try_count = 1;
    // What the window's thread would show at any moment of the handshake.
    std::vector<int> colours{indicator()};
    digi_loop(nullptr);
    Fl::remove_timeout(digi_loop);
    if (indicator() != colours.back())
      colours.push_back(indicator());
    for (bool idle = false; !idle;) {
      idle = rig_xmlrpc_idle(0.02);
      show_link_state();
      if (indicator() != colours.back())
        colours.push_back(indicator());
    }
    EXPECT_FALSE(sonvek_online);
    EXPECT_EQ(try_count, 40);
    EXPECT_TRUE(mutex_is_free());
    EXPECT_EQ(colours, (std::vector<int>{50, FL_BACKGROUND2_COLOR}));
    EXPECT_EQ(sent(standin->calls()),
              std::vector<std::string>(handshake().begin(), handshake().begin() + c.answered));
  }
}

// The indicator shows the link to the address in use, as the window's thread
// finds it on each run: the address entered again while the first handshake
// is under way (so that the handshake was made with the client given up)
// turns green all the same and stays so; another address entered while
// online stays green until a call there fails, and a handshake to it turns
// it green again.
TEST_P(Bridge, TheIndicatorShowsTheLinkToTheAddressInUse) {
  CompanionStandin second(GetParam());
  struct Case {
    const char *what;
    std::string port;
    bool during_handshake;
  } cases[] = {
      {"the same address again, during the first handshake", std::to_string(standin->port()),
       true},
      {"another address, while online", std::to_string(second.port()), false},
  };
  standin->command("delay 0.3");
  start_link_at_once();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.during_handshake) {
      ASSERT_TRUE(run_until([&] { return standin->heard("rig.take_control"); }, 3.0));
    } else {
      ASSERT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 3.0));
    }
    close_rig_xmlrpc();
    open_at(c.port);
    if (c.during_handshake) {
      ASSERT_TRUE(run_until([&] { return standin->heard("rig.set_modes"); }, 3.0));
    }
    // Calls answered there: green within a run or two, and it stays.
    push({7074000 + int(c.during_handshake), "USB"});
    EXPECT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 1.5));
    std::vector<int> colours{indicator()};
    run_until(
        [&] {
          if (indicator() != colours.back())
            colours.push_back(indicator());
          return false;
        },
        3.0);
    EXPECT_EQ(colours, std::vector<int>{FL_GREEN});
    EXPECT_TRUE(sonvek_online);
  }
  // A call to the new address fails: the background colour; the handshake
  // to it, green again.
  second.command("close rig.get_name 1 2");
  EXPECT_TRUE(run_until([] { return indicator() == FL_BACKGROUND2_COLOR; }, 5.0));
  try_count = 1;
  EXPECT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 3.0));
  EXPECT_EQ(sent(second.calls()).front(), freq_call(7074000));
}

TEST_P(Bridge, ReplacedClientWhileOnlineSendsTheNextDrainThereWithoutAHandshake) {
  start_link_at_once();
  ASSERT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 3.0));
  push({10100000, "CWR"});
  ASSERT_TRUE(run_until(queue_empty, 3.0));

  // The new peer was told nothing: the same entry is news to it.
  CompanionStandin second(GetParam());
  close_rig_xmlrpc();
  open_at(std::to_string(second.port()));
  push({10100000, "CWR"});
  ASSERT_TRUE(run_until(queue_empty, 3.0));
  const std::vector<std::string> entry{freq_call(10100000), mode_call("CWR")};
  EXPECT_EQ(sent(second.calls(), true), entry);
  std::vector<std::string> first = handshake();
  first.insert(first.end(), entry.begin(), entry.end());
  EXPECT_EQ(sent(standin->calls(), true), first);
}

TEST_P(Bridge, WithoutAClientEveryCallFailsAndTheEntryStaysQueued) {
  start_link_at_once();
  ASSERT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 3.0));
  close_rig_xmlrpc();
  push({21074000, "USB"});
  ASSERT_TRUE(run_until([] { return indicator() == FL_BACKGROUND2_COLOR; }, 2.0));
  EXPECT_FALSE(sonvek_online);
  EXPECT_EQ(queue_size(), 1u);
  EXPECT_EQ(sent(standin->calls(), true), handshake());
}

TEST_P(Bridge, PortTextIsReadByItsLeadingDigitsAndNeverWrapsOntoAnotherPort) {
  const std::string port = std::to_string(standin->port());
  struct Case {
    std::string text;
    bool reaches_standin;
  } cases[] = {
      {port + "x", true},
      {" " + port, true},
      {"+" + port, true},
      {std::to_string(standin->port() + 65536), false}, // would wrap onto it
      {"", false},
      {"x" + port, false},
      {"-" + port, false},
      {"99999999999999999999", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("port text \"" + c.text + "\"");
    close_rig_xmlrpc();
    open_at(c.text);
    sonvek_online = false;
    box_online->color(50);
    standin->command("clear");
    start_link_at_once();
    ASSERT_TRUE(run_until([] { return indicator() != 50; }, 3.0));
    quiet_link();
    EXPECT_EQ(indicator(), c.reaches_standin ? FL_GREEN : FL_BACKGROUND2_COLOR);
    EXPECT_EQ(standin->calls().size(), c.reaches_standin ? 3u : 0u);
  }
}

// About every 2 s the link asks the companion the rig's name; the stand-in
// answers, as Sonvek does, with the name rig.set_name last gave it.  Each
// case starts from a fresh handshake.
TEST_P(Bridge, TheLookTellsACompanionThatWasNotToldAndLeavesOneWithoutTheMethodAlone) {
  const FREQMODE current{7074000, "USB"}, change{7076000, "LSB"};
  struct Case {
    const char *what;
    std::function<void(std::unique_ptr<CompanionStandin> &)> act; // online and told
    std::vector<std::string> told;     // what the companion then hears
    bool shaken;                       // then the handshake and where the radio is
    size_t least_looks;
  } cases[] = {
      // A fault tells nothing, so nothing follows, but the looking goes on.
      {"the look meets a fault", [](std::unique_ptr<CompanionStandin> &sonvek) {
         sonvek->command("fault rig.get_name 1 1000");
       },
       {}, false, 2},
      {"started again on the same port",
       [](std::unique_ptr<CompanionStandin> &sonvek) {
         const int port = sonvek->port();
         sonvek.reset();
         sonvek = std::make_unique<CompanionStandin>(GetParam(), port);
       },
       {}, true, 1},
      {"renamed by another rig program",
       [](std::unique_ptr<CompanionStandin> &sonvek) {
         XmlRpc::XmlRpcClient other("127.0.0.1", sonvek->port());
         XmlRpcValue result;
         ASSERT_TRUE(other.execute("rig.set_name", XmlRpcValue("other rig"), result, 5.0));
       },
       {"rig.set_name ('other rig',)"}, true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    quiet_link();
    standin->command("rules");
    sonvek_online = false;
    push(current);
    start_link_at_once();
    ASSERT_TRUE(run_until(drained, 3.0));
    standin->command("clear");
    c.act(standin);

    // Nothing changes for 5 s, two looks' time; the radio's poll queues the
    // current frequency every second all the same.  Then one change.
    double next_poll = now();
    run_until(
        [&] {
          if (now() >= next_poll) {
            push(current);
            next_poll += 1.0;
          }
          return false;
        },
        5.0);
    push(change);
    ASSERT_TRUE(run_until(drained, 3.0));
    run_for(0.3);

    std::vector<std::string> expected = c.told;
    if (c.shaken) {
      expected.insert(expected.end(), handshake().begin(), handshake().end());
      expected.push_back(freq_call(current.freq));
      expected.push_back(mode_call(current.mode));
    }
    expected.push_back(freq_call(change.freq));
    expected.push_back(mode_call(change.mode));
    std::vector<StandinCall> calls = standin->calls();
    EXPECT_EQ(sent(calls), expected);
    EXPECT_GE(size_t(std::count_if(calls.begin(), calls.end(), is_look)), c.least_looks);
    EXPECT_TRUE(sonvek_online);
  }
}

// A new address may reach a companion that offers rig.get_name and was
// never told, whatever the old one answered: that one is asked, and told.
TEST_P(Bridge, ANewAddressIsAskedItsRigsNameThoughTheOldOneAnsweredWithAFault) {
  standin->command("fault rig.get_name 1 1000");
  start_link_at_once();
  ASSERT_TRUE(run_until([&] { return standin->heard("rig.get_name"); }, 5.0));

  CompanionStandin second(GetParam());
  close_rig_xmlrpc();
  open_at(std::to_string(second.port()));
  ASSERT_TRUE(run_until([&] { return second.heard("rig.set_modes"); }, 5.0));
  std::vector<StandinCall> calls = second.calls();
  EXPECT_EQ(calls.front().method, "rig.get_name");
  EXPECT_EQ(sent(calls), handshake());
}

// A look that fails on the way fails as a call of the queue does: offline,
// and the handshake tried again 40 runs later.
TEST_P(Bridge, ALookThatFailsTakesTheLinkOffline) {
  const char *const cases[] = {"close rig.get_name 1 2", // no answer, nor to the retry
                               "delay 1.5"};             // past the link's time-out
  for (const char *c : cases) {
    SCOPED_TRACE(c);
    quiet_link();
    standin->command("rules");
    standin->command("delay 0");
    sonvek_online = false;
    start_link_at_once();
    ASSERT_TRUE(run_until([] { return sonvek_online.load(); }, 3.0));
    ASSERT_TRUE(rig_xmlrpc_idle(3.0)); // the whole handshake
    standin->command("clear");
    standin->command(c);
    ASSERT_TRUE(run_until([] { return !sonvek_online; }, 5.0));
    quiet_link();
    expect_countdown_restarted();
    EXPECT_TRUE(mutex_is_free());
    show_link_state();
    EXPECT_EQ(indicator(), FL_BACKGROUND2_COLOR);
    std::vector<StandinCall> calls = standin->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(std::all_of(calls.begin(), calls.end(), is_look));
  }
}

// A companion that refuses rig.set_name answers the look with '' after every
// handshake: one more handshake shows that it keeps no name, and then it is
// left alone, though it still hears every change.
TEST_P(Bridge, ACompanionThatKeepsNoNameIsShakenHandsWithOnceMore) {
  standin->command("fault rig.set_name 1 1000");
  start_link_at_once();
  ASSERT_TRUE(run_until([&] { return standin->heard("rig.get_name"); }, 5.0));
  run_for(7.0); // three more looks
  push({14074000, "USB"});
  ASSERT_TRUE(run_until(drained, 3.0));
  std::vector<std::string> expected = handshake();
  expected.insert(expected.end(), handshake().begin(), handshake().end());
  expected.push_back(freq_call(14074000));
  expected.push_back(mode_call("USB"));
  const std::vector<StandinCall> calls = standin->calls();
  EXPECT_EQ(sent(calls), expected);
  EXPECT_GE(std::count_if(calls.begin(), calls.end(), is_look), 4);
}

// A companion that hears the handshake may have started afresh, or be back
// from being away, with PTT changed meanwhile: after every handshake it hears
// the program's PTT state wherever it may hold another, "main.rx" as well as
// "main.tx".  A "main.rx" owed while offline goes before the handshake too,
// and only one it did not answer is owed after it.
TEST_P(Bridge, AfterEveryHandshakeTheCompanionHearsThePttStateItMayNotHold) {
  const std::string tx = "main.tx ()", rx = "main.rx ()";
  struct Case {
    const char *what;
    bool keyed;                       // PTT on, and the companion told so
    std::vector<bool> offline_clicks; // then offline, PTT handed over meanwhile
    bool restart;                     // or else started again on its port
    bool off_in_handshake;            // PTT off once rig.take_control arrives
    const char *rule;                 // how the companion answers meanwhile
    std::vector<std::string> before;  // what comes before the handshake
    std::vector<std::string> after;   // what follows the handshake
  } cases[] = {
      {"never keyed, on and off while offline", false, {true, false}, false, false, "", {}, {}},
      {"switched on while offline", false, {true}, false, false, "", {}, {tx}},
      {"keyed, switched off while offline", true, {false}, false, false, "", {rx}, {}},
      {"keyed, switched off while offline, main.rx unanswered before the handshake", true,
       {false}, false, false, "close main.rx 1 2", {}, {rx}},
      {"keyed, and the companion started again", true, {}, true, false, "", {}, {tx}},
      {"keyed, started again, switched off during the handshake", true, {}, true, true, "", {},
       {rx}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    quiet_link();
    standin->command("rules");
    sonvek_online = false;
    start_link_at_once();
    ASSERT_TRUE(run_until([] { return sonvek_online && rig_xmlrpc_idle(0); }, 5.0));
    xml_put_ptt(c.keyed);
    ASSERT_TRUE(rig_xmlrpc_idle(3.0));
    if (c.restart) {
      // The look finds it told, so that the next answer that is not "tavik"
      // is taken for a companion started afresh.
      const size_t from = standin->calls().size();
      ASSERT_TRUE(run_until([&] { return standin->heard("rig.get_name", from); }, 5.0));
    }
    quiet_link();
    standin->command("clear");
    if (*c.rule)
      standin->command(c.rule);
    if (c.restart) {
      const int port = standin->port();
      standin.reset();
      standin = std::make_unique<CompanionStandin>(GetParam(), port);
      // Long enough a handshake for a click to fall inside it.
      standin->command("delay 0.3");
      start_link(); // the look finds it
      if (c.off_in_handshake) {
        ASSERT_TRUE(run_until([&] { return standin->heard("rig.take_control"); }, 10.0));
        xml_put_ptt(false);
      }
    } else {
      sonvek_online = false;
      for (bool on : c.offline_clicks)
        xml_put_ptt(on);
      start_link_at_once();
    }
    ASSERT_TRUE(run_until([&] { return standin->heard("rig.set_modes"); }, 10.0));
    run_for(1.0);
    std::vector<std::string> expected = c.before;
    expected.insert(expected.end(), handshake().begin(), handshake().end());
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(sent(standin->calls()), expected);
  }
}

// PTT on and told; the operator enters a wrong address, where nothing
// answers, switches PTT off there, and enters the first address again, as
// before or by another name.  The companion there did not answer the
// "main.rx" it was sent when it was left, and may still be transmitting: it
// hears "main.rx" once it is back, at the first handshake attempt.
TEST_P(Bridge, ACompanionLeftTransmittingBehindAWrongAddressHearsMainRxOnceItIsBack) {
  CompanionStandin nobody(GetParam());
  nobody.stop();
  const std::string here = std::to_string(standin->port()), gone = std::to_string(nobody.port());
  struct Case {
    const char *what;
    std::string wrong_host, wrong_port, back_host;
  } cases[] = {
      {"a mistyped port, then the address again", "127.0.0.1", gone, "127.0.0.1"},
      {"a mistyped port, then the address by another name", "127.0.0.1", gone, "localhost"},
      {"a mistyped host, then the address again", "127.0.0.2", here, "127.0.0.1"},
  };
  const FREQMODE polled{7074000, "USB"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    quiet_link();
    sonvek_online = false;
    close_rig_xmlrpc();
    open_at(here);
    start_link_at_once();
    ASSERT_TRUE(run_until([] { return sonvek_online && rig_xmlrpc_idle(0); }, 5.0));
    xml_put_ptt(true);
    ASSERT_TRUE(rig_xmlrpc_idle(3.0));
    ASSERT_EQ(sent(standin->calls()).back(), "main.tx ()");

    standin->command("close main.rx 1 2"); // the call and its retry
    close_rig_xmlrpc();
    open_at(c.wrong_port, c.wrong_host);
    push(polled); // the radio's poll, which the next run sends there
    ASSERT_TRUE(run_until([] { return !sonvek_online; }, 5.0));
    quiet_link();
    xml_put_ptt(false);

    standin->command("clear");
    close_rig_xmlrpc();
    open_at(here, c.back_host);
    start_link_at_once();
    ASSERT_TRUE(run_until([] { return drained() && rig_xmlrpc_idle(0); }, 5.0));
    std::vector<std::string> expected{"main.rx ()"};
    expected.insert(expected.end(), handshake().begin(), handshake().end());
    expected.push_back(freq_call(polled.freq));
    expected.push_back(mode_call(polled.mode));
    EXPECT_EQ(sent(standin->calls()), expected);
  }
}

// What a companion heard of PTT, the calls it answered.
std::vector<std::string> ptt_words(const std::vector<StandinCall> &calls) {
  std::vector<std::string> out;
  for (const std::string &call : sent(calls))
    if (call.compare(0, 5, "main.") == 0)
      out.push_back(call);
  return out;
}

// The companion the link leaves at a change of address may be transmitting
// on a "main.tx" of ours, whatever PTT is now: it hears "main.rx" before the
// next address is called, within half a second even when it does not
// answer, while the next hears the program's PTT state.  One that does not
// answer (stopped, or dropping the call) hears it again when its address is
// entered again; one that answered owes nothing there.
TEST_P(Bridge, ACompanionLetGoHearsMainRxBeforeTheNextAddressIsCalled) {
  const std::string tx = "main.tx ()", rx = "main.rx ()";
  CompanionStandin next(GetParam());
  struct Case {
    const char *what;
    bool off_first;      // PTT switched off and told before the change
    bool stopped;        // the first companion stopped over the change
    const char *rule;    // how it answers over the change
    std::vector<std::string> first_hears;  // from the change on
    std::vector<std::string> back_hears;   // once its address is entered again
  } cases[] = {
      {"PTT on", false, false, "", {rx}, {}},
      {"PTT off and told", true, false, "", {}, {}},
      {"PTT on, the first one stopped", false, true, "", {rx}, {rx}},
      {"PTT on, the first one dropping main.rx", false, false, "close main.rx 1 2", {}, {rx}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    quiet_link();
    sonvek_online = false;
    close_rig_xmlrpc();
    open_at(std::to_string(standin->port()));
    start_link_at_once();
    ASSERT_TRUE(run_until([] { return sonvek_online && rig_xmlrpc_idle(0); }, 5.0));
    xml_put_ptt(true);
    ASSERT_TRUE(rig_xmlrpc_idle(3.0));
    if (c.off_first) {
      xml_put_ptt(false);
      ASSERT_TRUE(rig_xmlrpc_idle(3.0));
    }
    ASSERT_EQ(sent(standin->calls()).back(), c.off_first ? rx : tx);
    standin->command("clear");
    next.command("clear");
    if (*c.rule)
      standin->command(c.rule);
    if (c.stopped)
      standin->suspend();

    const double changed = now();
    close_rig_xmlrpc();
    open_at(std::to_string(next.port()));
    if (c.off_first) {
      run_for(1.0);
    } else {
      ASSERT_TRUE(run_until([&] { return next.heard("main.tx"); }, 3.0));
      const std::vector<StandinCall> calls = next.calls();
      const double told =
          std::find_if(calls.begin(), calls.end(),
                       [](const StandinCall &call) { return call.method == "main.tx"; })
              ->time -
          changed;
      EXPECT_LT(told, 1.2);
      std::printf("[ timing ] %s: the next address hears main.tx %.3f s after the change\n",
                  c.what, told);
    }
    if (c.stopped)
      standin->resume();
    ASSERT_TRUE(run_until([] { return rig_xmlrpc_idle(0); }, 3.0));
    xml_put_ptt(false);
    ASSERT_TRUE(run_until([] { return rig_xmlrpc_idle(0); }, 3.0));
    run_for(0.5);
    EXPECT_EQ(ptt_words(standin->calls()), c.first_hears);
    EXPECT_EQ(ptt_words(next.calls()),
              (c.off_first ? std::vector<std::string>{} : std::vector<std::string>{tx, rx}));

    // The first address entered again while online: the next one, told
    // "main.rx", is not let go again; the first hears what it is owed on the
    // link's next call.
    standin->command("clear");
    next.command("clear");
    close_rig_xmlrpc();
    open_at(std::to_string(standin->port()));
    push({7074000, "USB"});
    ASSERT_TRUE(run_until([] { return drained() && rig_xmlrpc_idle(0); }, 3.0));
    EXPECT_EQ(ptt_words(standin->calls()), c.back_hears);
    EXPECT_TRUE(ptt_words(next.calls()).empty());
  }
}

// PTT switched off while a "main.tx" is under way that the companion takes
// longer over than the link waits: it carries the "main.tx" out, and the
// link goes offline.  At each handshake attempt from then on it hears
// "main.rx" first, until it answers one, so that a companion too slow for
// the handshake is not left transmitting; its answer alone does not bring
// the link online.  With PTT left on nothing but the handshake is sent.
TEST_P(Bridge, WhileOfflineAnOwedMainRxGoesBeforeEachHandshakeAttempt) {
  const std::string tx = "main.tx ()", rx = "main.rx ()", take = "rig.take_control ()";
  struct Case {
    const char *what;
    bool off;
    std::vector<std::string> heard;  // from the "main.tx" on
  } cases[] = {
      {"PTT off", true, {tx, rx, take, rx, take, rx, take, take}},
      {"PTT left on", false, {tx, take, take, take, take}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    quiet_link();
    standin->command("rules");
    standin->command("delay 0");
    sonvek_online = false;
    start_link_at_once();
    ASSERT_TRUE(run_until([] { return sonvek_online && rig_xmlrpc_idle(0); }, 5.0));
    xml_put_ptt(false);
    ASSERT_TRUE(rig_xmlrpc_idle(3.0));
    quiet_link();
    standin->command("clear");
    standin->command("delay 1.3");
    xml_put_ptt(true);
    usleep(300000);
    if (c.off)
      xml_put_ptt(false);
    ASSERT_TRUE(rig_xmlrpc_idle(3.0));
    ASSERT_FALSE(sonvek_online);

    // Two attempts at the slow companion; one once it answers again, but
    // drops rig.take_control (and its retry); one more.
    const struct {
      std::vector<std::string> commands;
      bool online;  // after it
    } attempts[] = {{{}, false},
                    {{}, false},
                    {{"delay 0", "close rig.take_control 1 2"}, false},
                    {{}, true}};
    for (const auto &attempt : attempts) {
      for (const std::string &command : attempt.commands)
        standin->command(command);
      try_count = 1;
      digi_loop(nullptr);
      Fl::remove_timeout(digi_loop);
      ASSERT_TRUE(rig_xmlrpc_idle(5.0));
      EXPECT_EQ(sonvek_online, attempt.online);
    }
    run_for(0.5);
    std::vector<std::string> expected = c.heard;
    expected.insert(expected.end(), handshake().begin(), handshake().end());
    if (!c.off)
      expected.push_back(tx);
    EXPECT_EQ(sent(standin->calls(), true), expected);
    xml_put_ptt(false);
    ASSERT_TRUE(rig_xmlrpc_idle(3.0));
  }
}

// Which thread took a stop signal.
enum Taker { NOBODY, WINDOWS_THREAD, ANOTHER_THREAD };
volatile sig_atomic_t taker = NOBODY;
pthread_t windows_thread;
void note_the_taker(int) {
  taker = pthread_equal(pthread_self(), windows_thread) ? WINDOWS_THREAD : ANOTHER_THREAD;
}

// The stop signals' handler keeps plain data and holds them back only on
// the thread it runs on, so it must never run on two threads at once: a
// stop signal that comes while the window's thread holds it back, as it
// does inside that handler, waits for the window's thread and is never
// taken by the link's thread meanwhile.
TEST_P(Bridge, AStopSignalIsNeverTakenByTheLinksThread) {
  start_link_at_once();
  ASSERT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 3.0));
  windows_thread = pthread_self();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    struct sigaction noting {}, before {};
    noting.sa_handler = note_the_taker;
    sigaction(sig, &noting, &before);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    taker = NOBODY;
    kill(getpid(), sig);
    usleep(200000);
    EXPECT_EQ(taker, NOBODY);
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    EXPECT_EQ(taker, WINDOWS_THREAD);
    sigaction(sig, &before, nullptr);
  }
}

TEST_P(Bridge, SidebandFollowsTheModeTheSelectorShows) {
  window->begin();
  Mode_Choice = new Fl_ListBox(10, 10, 70, 20, nullptr);
  window->end();
  Mode_Choice->add("USB|LSB| CW|CWR|SWU|SWL|CWP");
  start_link_at_once();
  ASSERT_TRUE(run_until([] { return indicator() == FL_GREEN; }, 3.0));
  quiet_link();
  standin->command("clear");

  const char *const sideband[] = {"USB", "LSB", "USB", "USB", "USB", "LSB", "LSB"};
  std::vector<std::string> expected;
  for (int i = 0; i < 7; ++i) {
    Mode_Choice->index(i);
    xml_put_sideband();
    expected.push_back(std::string("main.set_wf_sideband ('") + sideband[i] + "',)");
  }
  ASSERT_TRUE(rig_xmlrpc_idle(3.0));
  EXPECT_EQ(sent(standin->calls(), true), expected);
  Mode_Choice = nullptr; // the window owns it
}

INSTANTIATE_TEST_SUITE_P(Http, Bridge, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "KeepAlive11" : "OnePerCall10");
                         });

} // namespace
