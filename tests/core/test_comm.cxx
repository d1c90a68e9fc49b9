// The message layer against the simulated radio: opening the chosen port,
// the send gate, the receive ring and the framing, run by FLTK's own timers.
#include "comm_seam.h"
#include "pty_pair.h"
#include "sim_radio_client.h"
#include "syscall_count.h"
#include "tavik_comm.h"
#include "tavik_status.h"
#include "ui_messages.h"

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until done() or the time is up; true when done.
bool run_until(const std::function<bool()>& done, double seconds = 3.0) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    const double left = std::chrono::duration<double>(end - Clock::now()).count();
    if (left <= 0) return false;
    Fl::wait(left < 0.05 ? left : 0.05);
  }
  return true;
}

class MessageLayer : public ::testing::Test {
protected:
  void SetUp() override {
    In_Ptr = Out_Ptr = process_message_Index = 0;
    decoded_replies.clear();
    uSM_Transmitting = false;
    progstatus.serial_port = sim.path();
    ASSERT_EQ(Init_Serial(), 0);
  }
  void TearDown() override {
    stop_timers();
    serial.ClosePort();
  }
  // As the program starts them when a port is chosen.
  static void start_timers() {
    Fl::add_timeout(0.1, get_message);
    Fl::add_timeout(0.2, process_message);
  }
  static void stop_timers() {
    Fl::remove_timeout(get_message);
    Fl::remove_timeout(process_message);
  }
  // Sends bytes from the radio and runs the timers until all of them have
  // been read from the port and framed.
  void radio_sends(const std::string& escaped, size_t length) {
    const int target = (In_Ptr + static_cast<int>(length)) % (RING_LAST + 1);
    ASSERT_EQ(sim.control("send " + escaped), "ok");
    ASSERT_TRUE(run_until([&] { return In_Ptr == target && Out_Ptr == In_Ptr; }))
        << "In_Ptr " << In_Ptr << " Out_Ptr " << Out_Ptr << " wanted " << target;
  }
  // Waits until the radio has logged this many commands.
  bool radio_received(size_t n) {
    return run_until([&] { return sim.commands().size() >= n; });
  }

  SimRadio sim;
};

TEST_F(MessageLayer, FramesRepliesAcrossTimerRuns) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, size_t>> pieces;  // escaped text, bytes
    std::vector<std::string> frames;
  };
  const std::string forty(40, 'x');
  const Row rows[] = {
    {"split across runs", {{"uLA000070", 9}, {"40000;", 6}}, {"uLA00007040000;"}},
    {"two in one run", {{"uKS0020;uKT0700;", 16}}, {"uKS0020;", "uKT0700;"}},
    {"exactly eight characters", {{"uKS0020;", 8}}, {"uKS0020;"}},
    {"40 before the ;", {{forty + ";", 41}}, {forty.substr(0, 30) + ";"}},
    {"0 byte inside", {{"uMD\\x001;", 6}}, {"uMD1;"}},
    {"noise stays in front", {{"\\r\\nuFL1;", 7}}, {"\r\nuFL1;"}},
  };
  start_timers();
  for (const Row& r : rows) {
    decoded_replies.clear();
    for (const auto& [text, length] : r.pieces) {
      radio_sends(text, length);
    }
    EXPECT_EQ(decoded_replies, r.frames) << r.what;
    EXPECT_EQ(process_message_Index, 0) << r.what;
  }
}

TEST_F(MessageLayer, RingWrapsWithoutLosingBytes) {
  start_timers();
  // 197 frames of 5 bytes fill the 985 places once; sent in five bursts so
  // that the framer keeps up, as it does with a real radio.
  std::vector<std::string> expected;
  for (int burst = 0; burst < 5; ++burst) {
    std::string text;
    for (int i = 0; i < 197 / 5 + (burst < 197 % 5 ? 1 : 0); ++i) {
      char frame[8];
      snprintf(frame, sizeof(frame), "A%03d;", static_cast<int>(expected.size()));
      expected.emplace_back(frame);
      text += frame;
    }
    radio_sends(text, text.size());
  }
  EXPECT_EQ(expected.size(), 197u);
  EXPECT_EQ(In_Ptr, 0);
  EXPECT_EQ(Out_Ptr, 0);
  EXPECT_EQ(decoded_replies, expected);
}

TEST_F(MessageLayer, OneReadRunTakesLessThanTheRing) {
  // A port that never pauses must not keep the GUI thread in one run, and
  // one run must not go once round the ring, which would look empty.
  const std::string flood(2000, 'x');
  ASSERT_EQ(sim.control("send " + flood), "ok");
  Fl::wait(0.2);  // let the pseudo-terminal carry all of it
  get_message(nullptr);
  Fl::remove_timeout(get_message);
  EXPECT_EQ(In_Ptr, RING_LAST);  // 984 bytes: one place short of the ring
  EXPECT_EQ(Out_Ptr, 0);
  char rest[2000];
  int left = 0;
  while (int n = serial.ReadData(rest, sizeof(rest))) left += n;
  EXPECT_EQ(left, 2000 - RING_LAST);
}

TEST_F(MessageLayer, SendGateWritesWholeCommandsOrDropsThem) {
  Send_Serial_Data_Now("uFL1;");
  Send_RT_Serial_Data_Now("uLA   7040000;");
  ASSERT_TRUE(radio_received(2));

  uSM_Transmitting = true;  // a CW message is being keyed: only unkeying passes
  Send_Serial_Data_Now("uLA;");
  Send_RT_Serial_Data_Now("uXE;");
  Send_RT_Serial_Data_Now("uLB;");
  Send_Serial_Data_Now("uTE;");
  Send_Serial_Data_Now("uXS;");
  uSM_Transmitting = false;
  Send_Serial_Data_Now("uCV;");
  ASSERT_TRUE(radio_received(5));

  serial.ClosePort();
  Send_Serial_Data_Now("uFL0;");
  Send_Serial_Data_Now("uXE;");
  progstatus.serial_port = sim.path();
  ASSERT_EQ(Init_Serial(), 0);
  Send_Serial_Data_Now("uKS;");
  ASSERT_TRUE(radio_received(6));

  EXPECT_EQ(sim.commands(), (std::vector<std::string>{"uFL1;", "uLA   7040000;", "uXE;", "uTE;",
                                                      "uCV;", "uKS;"}));
}

// After the shut-down's last command nothing more is sent, not even a
// switch-off, and replies already read are neither framed nor decoded.
TEST_F(MessageLayer, AShutDownLinkSendsAndDecodesNothingMore) {
  start_timers();
  Send_Serial_Data_Now("uFL0;");
  ASSERT_TRUE(radio_received(1));
  ASSERT_EQ(sim.control("send uKS0020;uCV0;"), "ok");
  Fl::wait(0.2);
  get_message(nullptr);
  ASSERT_NE(In_Ptr, Out_Ptr);

  Shut_Down_Link();
  EXPECT_FALSE(Fl::has_timeout(get_message));
  EXPECT_FALSE(Fl::has_timeout(process_message));
  Send_Serial_Data_Now("uLA;");
  Send_RT_Serial_Data_Now("uXE;");
  process_message(nullptr);
  EXPECT_TRUE(decoded_replies.empty());
  EXPECT_FALSE(Fl::has_timeout(process_message));
  run_until([] { return false; }, 0.3);
  EXPECT_EQ(sim.commands(), (std::vector<std::string>{"uFL0;"}));
}

TEST_F(MessageLayer, HandshakeReplyReachesTheDecoder) {
  start_timers();
  Send_Serial_Data_Now("uFL1;");
  Send_Serial_Data_Now("uLA;");
  ASSERT_TRUE(run_until([] { return decoded_replies.size() >= 2; }));
  EXPECT_EQ(decoded_replies, (std::vector<std::string>{"uFL1;", "uLA00007040000;"}));
}

TEST_F(MessageLayer, ChoosingPorts) {
  SimRadio other;

  // The port already open: closed, reopened, and what was pending is gone.
  ASSERT_EQ(sim.control("send uKS0020;"), "ok");
  Fl::wait(0.1);
  EXPECT_EQ(Init_Serial(), 0);
  EXPECT_EQ(Get_Byte(), 0);
  get_message(nullptr);
  Fl::remove_timeout(get_message);
  EXPECT_EQ(In_Ptr, 0);

  // Another port: the first is let go before the second is used.
  progstatus.serial_port = other.path();
  EXPECT_EQ(Init_Serial(), 0);
  Cserial probe;
  EXPECT_TRUE(probe.CheckPort(sim.path()));
  EXPECT_FALSE(probe.CheckPort(other.path()));
  Send_Serial_Data_Now("uFL1;");
  ASSERT_TRUE(run_until([&] { return other.commands().size() == 1; }));

  // "NONE" lets the open port go; every command is dropped.
  progstatus.serial_port = "NONE";
  EXPECT_EQ(Init_Serial(), 1);
  EXPECT_FALSE(serial.IsOpen());
  EXPECT_TRUE(probe.CheckPort(other.path()));

  // A name that does not open leaves the port closed.
  progstatus.serial_port = "/dev/ttyNOSUCHPORT";
  EXPECT_EQ(Init_Serial(), 1);
  EXPECT_FALSE(serial.IsOpen());
}

TEST_F(MessageLayer, RingAndPartialFrameOutliveAClosedPort) {
  // The timer callbacks are run by hand, one pass each, so that bytes can be
  // left read but not yet framed.
  auto read_pass = [] {
    get_message(nullptr);
    Fl::remove_timeout(get_message);
  };
  auto frame_pass = [] {
    process_message(nullptr);
    Fl::remove_timeout(process_message);
  };
  auto read_all = [&](const std::string& text) {
    ASSERT_EQ(sim.control("send " + text), "ok");
    const int target = (In_Ptr + static_cast<int>(text.size())) % (RING_LAST + 1);
    ASSERT_TRUE(run_until([&] {
      read_pass();
      return In_Ptr == target;
    }));
  };
  read_all("uLA000070");
  frame_pass();          // a partial frame waits in the buffer
  read_all("40000;");    // the rest is in the ring, not yet framed

  progstatus.serial_port = "NONE";
  ASSERT_EQ(Init_Serial(), 1);
  frame_pass();
  EXPECT_TRUE(decoded_replies.empty()) << "framed while no port was open";

  progstatus.serial_port = sim.path();
  ASSERT_EQ(Init_Serial(), 0);
  frame_pass();
  EXPECT_EQ(decoded_replies, std::vector<std::string>{"uLA00007040000;"});
}

TEST(FloodOfReplies, KeepsReachingTheFramer) {
  // About 64 KiB at once: 4334 replies of 15 characters, exactly 66 times
  // the ring's 985 places, so that runs that each went once round the ring
  // would leave nothing for the framer at all.
  const int replies = 66 * (RING_LAST + 1) / 15;
  std::string burst;
  for (int i = 0; i < replies; ++i) {
    char reply[16];
    snprintf(reply, sizeof(reply), "uLA%011d;", i);
    burst += reply;
  }
  ASSERT_EQ(burst.size(), 66u * (RING_LAST + 1));
  const std::string newest = burst.substr(burst.size() - 15);

  PtyPair pty;
  progstatus.serial_port = pty.slave;
  In_Ptr = Out_Ptr = process_message_Index = 0;
  decoded_replies.clear();
  ASSERT_EQ(Init_Serial(), 0);
  Fl::add_timeout(0.1, get_message);
  Fl::add_timeout(0.2, process_message);
  // A pseudo-terminal carries about 12 KiB at a time: the radio's side
  // writes the rest as soon as there is room, as a real line would.
  std::thread radio([&] {
    fcntl(pty.master, F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    for (int waits = 0; sent < burst.size() && waits < 300;) {
      const ssize_t n = write(pty.master, burst.data() + sent, burst.size() - sent);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      pollfd p{pty.master, POLLOUT, 0};
      if (poll(&p, 1, 100) == 0) ++waits;
    }
  });
  const bool reached = run_until(
      [&] { return !decoded_replies.empty() && decoded_replies.back() == newest; }, 30.0);
  Fl::remove_timeout(get_message);
  Fl::remove_timeout(process_message);
  radio.join();
  serial.ClosePort();
  ASSERT_TRUE(reached) << decoded_replies.size() << " frames, the last "
                       << (decoded_replies.empty() ? "" : decoded_replies.back());

  // What a run overwrites before it is framed is lost, but what is framed
  // comes in the order sent.
  long last = -1;
  size_t whole = 0;
  for (const std::string& frame : decoded_replies) {
    if (frame.size() != 15 || frame.compare(0, 3, "uLA") != 0) continue;
    const long n = std::atol(frame.c_str() + 3);
    EXPECT_GT(n, last) << frame;
    last = n;
    ++whole;
  }
  EXPECT_GT(whole, static_cast<size_t>(replies) / 2);
}

TEST(UnpluggedRadio, ReadRunsEndAtOnceAndStayCheap) {
  // The radio's adapter is pulled out: the far side of its pseudo-terminal
  // goes away while the port is open.
  PtyPair pty;
  progstatus.serial_port = pty.slave;
  In_Ptr = Out_Ptr = process_message_Index = 0;
  decoded_replies.clear();
  ASSERT_EQ(Init_Serial(), 0);
  const int fd = descriptor_of(pty.slave);
  ASSERT_GE(fd, 0);
  close(pty.master);
  pty.master = -1;

  // One second of the timers as the program runs them.  A silent radio
  // costs a read and a 50 ms poll a run, ten runs a second; a hung-up port
  // must cost no more, and never a busy loop of reads.
  count_calls_on(fd);
  Fl::add_timeout(0.1, get_message);
  Fl::add_timeout(0.2, process_message);
  run_until([] { return false; }, 1.0);
  Fl::remove_timeout(get_message);
  Fl::remove_timeout(process_message);
  const long calls = counted_calls();
  EXPECT_GE(calls, 2);  // the runs did read the port
  EXPECT_LE(calls, 40);
  EXPECT_EQ(In_Ptr, 0);
  EXPECT_TRUE(decoded_replies.empty());

  // Choosing the port again gives it up: it is gone.
  EXPECT_EQ(Init_Serial(), 1);
  EXPECT_FALSE(serial.IsOpen());
}

TEST(PortList, ListsFreePortsSortedWithNoneLast) {
  SimRadio a, b, held;
  Cserial holder(held.path());
  ASSERT_TRUE(holder.OpenPort());  // as another program would hold it

  const std::vector<std::string> patterns = {b.path(), a.path(), held.path(), "/dev/ttyNOSUCH*"};
  std::vector<std::string> expected = {a.path(), b.path()};
  std::sort(expected.begin(), expected.end());
  expected.push_back("NONE");
  EXPECT_EQ(find_serial_ports(patterns), expected);
}

TEST(PortList, NoneChosenOpensNothingAndDropsEverything) {
  progstatus.serial_port = "NONE";
  EXPECT_EQ(Init_Serial(), 1);
  EXPECT_FALSE(serial.IsOpen());
  Send_Serial_Data_Now("uFL1;");
  In_Ptr = Out_Ptr = 0;
  get_message(nullptr);
  Fl::remove_timeout(get_message);
  EXPECT_EQ(In_Ptr, 0);
  EXPECT_EQ(Get_Byte(), 0);
}

}  // namespace
