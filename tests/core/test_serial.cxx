// The serial port class on real pseudo-terminals.
#include "pty_pair.h"
#include "serial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <poll.h>
#include <string>
#include <thread>

namespace {

// Tests the Cserial class on real pseudo-terminals: each test makes a PtyPair, sets up a Cserial
// on its slave side with configured(), and acts as the radio on the master side, writing to it
// directly or reading it back through read_master. read_master gathers bytes until it has want of
// them, the line stays quiet for timeout_ms, or a read ends or fails. The tests check the line
// settings an open leaves, read waits and per-read counts, whole and timed-out writes, restored
// settings on close, refused second opens, which names open, and a closed port doing nothing.
std::string read_master(int fd, size_t want, int timeout_ms = 2000) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    // Each poll waits afresh, so the time-out applies per chunk rather than to the whole call; a
    // silent line or a failed poll returns whatever arrived, and the caller's comparison then
    // shows the shortfall.
    if (poll(&p, 1, timeout_ms) <= 0) break;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Returns the same port so a test can chain straight into OpenPort(); these are the settings the
// first test checks on the line itself.
Cserial& configured(Cserial& port, const std::string& name) {
  port.Device(name);
  port.Baud(38400);
  port.Stopbits(1);
  port.RTSCTS(false);
  return port;
}

TEST(Cserial, OpensAt38400EightNoneOneRawWithoutFlowControl) {
  PtyPair pty;
  ASSERT_FALSE(pty.slave.empty());
  Cserial port;
  ASSERT_TRUE(configured(port, pty.slave).OpenPort());
  EXPECT_TRUE(port.IsOpen());

  // Read from the pseudo-terminal rather than from Cserial, so this shows what the open really
  // applied to the line.
  const termios t = pty.settings();
  EXPECT_EQ(cfgetospeed(&t), B38400);
  EXPECT_EQ(cfgetispeed(&t), B38400);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_TRUE(t.c_cflag & CREAD);
  // Raw input: no XON/XOFF, no parity check, no CR-to-NL mapping and no eighth-bit stripping, so
  // radio bytes pass through unchanged.
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | INPCK | ICRNL | ISTRIP));
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(t.c_oflag & OPOST);
}

TEST(Cserial, ReadWaitsAbout50msThenReturnsNothing) {
  PtyPair pty;
  Cserial port;
  ASSERT_TRUE(configured(port, pty.slave).OpenPort());
  char c;
  const auto t0 = std::chrono::steady_clock::now();
  // Nothing has been sent, so ReadBuffer returns 0 only after its wait; the 45 to 500 ms bounds
  // leave room for scheduling.
  EXPECT_EQ(port.ReadBuffer(&c, 1), 0);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  EXPECT_GE(ms, 45);
  EXPECT_LT(ms, 500);

  ASSERT_EQ(write(pty.master, "uFL1;", 5), 5);
  char buf[8] = {};
  EXPECT_EQ(port.ReadData(buf, 5), 5);
  EXPECT_STREQ(buf, "uFL1;");
  EXPECT_EQ(port.GetBytesRead(), 5u);
}

TEST(Cserial, EveryReadRecordsItsCountFailedOnesToo) {
  PtyPair pty;
  Cserial port;
  ASSERT_TRUE(configured(port, pty.slave).OpenPort());
  char buf[8];
  unsigned char c;
  ASSERT_EQ(write(pty.master, "uKS0020;", 8), 8);
  EXPECT_EQ(port.ReadData(buf, 5), 5);
  EXPECT_EQ(port.GetBytesRead(), 5u);
  EXPECT_TRUE(port.ReadByte(c));
  // The count is 1, not 6: GetBytesRead reports only the most recent read.
  EXPECT_EQ(port.GetBytesRead(), 1u);
  // The radio's side goes away: the read fails, and no earlier count stays.
  EXPECT_EQ(port.ReadData(buf, 2), 2);
  // With the master closed, reads on the slave fail, and the failed read must reset the count to 0
  // instead of leaving the earlier 2.
  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(port.ReadData(buf, 2), 0);
  EXPECT_EQ(port.GetBytesRead(), 0u);
}

TEST(Cserial, WritesArriveWhole) {
  PtyPair pty;
  Cserial port;
  ASSERT_TRUE(configured(port, pty.slave).OpenPort());
  // The last command is 601 bytes, more than read_master's 512-byte buffer, so it has to arrive
  // across several reads.
  const std::string cmds[] = {"uFL1;", "uLA   7040000;", std::string(600, 'x') + ";"};
  for (const std::string& cmd : cmds) {
    EXPECT_EQ(port.WriteBuffer(cmd.data(), static_cast<int>(cmd.size())),
              static_cast<int>(cmd.size()));
    EXPECT_EQ(read_master(pty.master, cmd.size()), cmd);
  }
  EXPECT_TRUE(port.WriteByte(';'));
  EXPECT_EQ(port.GetBytesWritten(), 1u);
  EXPECT_EQ(read_master(pty.master, 1), ";");
}

TEST(Cserial, WriteLongerThanTheLineBufferWaitsForTheLineOrTimesOut) {
  // Far more than the pseudo-terminal buffers, so the write has to wait for
  // room: while the radio reads, it arrives whole; while nothing reads, it
  // fails within its time-out instead of holding the program.
  const std::string big(1 << 20, 'x');
  {
    PtyPair pty;
    Cserial port;
    ASSERT_TRUE(configured(port, pty.slave).OpenPort());
    std::string got;
    // The reader must start before the write, since a 1 MiB write cannot finish until the master
    // side drains it.
    std::thread radio([&] { got = read_master(pty.master, big.size()); });
    EXPECT_EQ(port.WriteBuffer(big.data(), static_cast<int>(big.size())),
              static_cast<int>(big.size()));
    radio.join();
    EXPECT_TRUE(got == big) << got.size() << " bytes arrived";
  }
  {
    PtyPair pty;
    Cserial port;
    ASSERT_TRUE(configured(port, pty.slave).OpenPort());
    // With these time-outs and no reader, the write is expected to give up after about 200 ms (at
    // least 190, under 3000).
    ASSERT_TRUE(port.SetCommunicationTimeouts(0, 0, 50, 0, 200));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.WriteBuffer(big.data(), static_cast<int>(big.size())), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - t0)
                        .count();
    EXPECT_GE(ms, 190);
    EXPECT_LT(ms, 3000);
    // Part of the data fits in the pseudo-terminal's buffer before it fills, so the count lies
    // strictly between 0 and 1 MiB even though the call returns 0.
    EXPECT_GT(port.GetBytesWritten(), 0u);
    EXPECT_LT(port.GetBytesWritten(), big.size());
  }
}

TEST(Cserial, CloseGivesThePortItsOldSettingsBack) {
  PtyPair pty;
  termios before = pty.settings();
  cfsetospeed(&before, B9600);
  cfsetispeed(&before, B9600);
  before.c_lflag |= ICANON | ECHO;
  before.c_cflag |= CSTOPB;
  ASSERT_EQ(tcsetattr(pty.master, TCSANOW, &before), 0);
  // The settings are read back so the comparison uses what the pseudo-terminal actually kept, not
  // what was asked for.
  before = pty.settings();

  Cserial port;
  ASSERT_TRUE(configured(port, pty.slave).OpenPort());
  const termios during = pty.settings();
  ASSERT_EQ(cfgetospeed(&during), B38400);
  port.ClosePort();
  EXPECT_FALSE(port.IsOpen());
  const termios after = pty.settings();
  EXPECT_EQ(cfgetospeed(&after), B9600);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(Cserial, PortHeldByAnotherOpenDoesNotOpen) {
  PtyPair pty;
  Cserial first, second;
  ASSERT_TRUE(configured(first, pty.slave).OpenPort());
  // The first Cserial still holds the port, so the second neither opens it nor reports it free;
  // once the first closes, both succeed.
  EXPECT_FALSE(configured(second, pty.slave).OpenPort());
  EXPECT_FALSE(second.IsOpen());
  EXPECT_FALSE(second.CheckPort(pty.slave));
  first.ClosePort();
  EXPECT_TRUE(second.CheckPort(pty.slave));
  EXPECT_TRUE(second.OpenPort());
}

TEST(Cserial, NamesThatDoNotOpen) {
  // mkstemp makes a regular file that opens but is not a tty, giving the row that must fail after
  // a successful open.
  char file[] = "/tmp/tavik-notatty-XXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  PtyPair pty;
  struct Row {
    std::string name;
    bool opens;
  };
  const Row rows[] = {
    {"", false},
    {"COM3", false},                // looked for as /dev/COM3
    {"/dev/ttyNOSUCHPORT", false},
    {file, false},                  // opens, but is no serial port
    {pty.slave, true},
    {pty.slave.substr(5), true},    // "pts/N" is looked for under /dev/
  };
  for (const Row& r : rows) {
    Cserial port;
    EXPECT_EQ(configured(port, r.name).OpenPort(), r.opens) << r.name;
    EXPECT_EQ(port.IsOpen(), r.opens) << r.name;
  }
  unlink(file);
}

TEST(Cserial, StopBitSettingIsAppliedWhateverThePortHad) {
  struct Row {
    bool had_two;
    int setting;
    bool two;
  };
  const Row rows[] = {{false, 1, false}, {true, 1, false}, {false, 2, true}, {true, 2, true}};
  for (const Row& r : rows) {
    PtyPair pty;
    termios t = pty.settings();
    // Rows start with CSTOPB both set and clear, so a Cserial that only ever set the bit, or only
    // ever cleared it, fails at least one row.
    if (r.had_two) t.c_cflag |= CSTOPB;
    else t.c_cflag &= ~CSTOPB;
    ASSERT_EQ(tcsetattr(pty.master, TCSANOW, &t), 0);
    Cserial port(pty.slave);
    port.Stopbits(r.setting);
    ASSERT_TRUE(port.OpenPort());
    EXPECT_EQ((pty.settings().c_cflag & CSTOPB) != 0, r.two) << r.had_two << " " << r.setting;
  }
}

TEST(Cserial, OpeningDiscardsWhatCameBefore) {
  PtyPair pty;
  Cserial port(pty.slave);
  ASSERT_TRUE(port.OpenPort());
  port.ClosePort();
  // These bytes wait in the slave's input queue while the port is closed; reopening must discard
  // them, so the next ReadByte finds nothing and sets c to 0.
  ASSERT_EQ(write(pty.master, "stale;", 6), 6);
  ASSERT_TRUE(port.OpenPort());
  unsigned char c = 'x';
  EXPECT_FALSE(port.ReadByte(c));
  EXPECT_EQ(c, 0);
  ASSERT_EQ(write(pty.master, "u", 1), 1);
  EXPECT_TRUE(port.ReadByte(c));
  EXPECT_EQ(c, 'u');
}

TEST(Cserial, ClosedPortReadsAndWritesNothing) {
  Cserial port;
  char buf[4] = {'a', 'b', 'c', 'd'};
  unsigned char c = 'q';
  EXPECT_EQ(port.ReadData(buf, 4), 0);
  EXPECT_EQ(port.WriteBuffer("uFL1;", 5), 0);
  EXPECT_FALSE(port.WriteByte('u'));
  EXPECT_FALSE(port.ReadByte(c));
  EXPECT_EQ(c, 'q');
  port.ClosePort();  // harmless when closed
  port.SetPTT(true);
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
