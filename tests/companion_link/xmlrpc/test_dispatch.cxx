// The event loop and the socket layer beneath the client and the server,
// driven with real descriptors: socket pairs and loopback TCP.
#include "XmlRpcDispatch.h"
#include "XmlRpcSocket.h"
#include "XmlRpcSource.h"
#include "win_socket.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using namespace XmlRpc;

namespace {

const unsigned R = XmlRpcDispatch::ReadEvent;
const unsigned W = XmlRpcDispatch::WriteEvent;
const unsigned E = XmlRpcDispatch::ExceptEvent;

// A source that records what it is told and answers with a chosen function.
struct Probe : XmlRpcSource {
  std::function<unsigned(Probe&, unsigned)> on;
  std::vector<unsigned> events;
  int* closes;
  Probe(int fd, int* closeCount = nullptr, bool deleteOnClose = false)
      : XmlRpcSource(static_cast<unsigned>(fd), deleteOnClose), closes(closeCount) {}
  unsigned handleEvent(unsigned e) override {
    events.push_back(e);
    return on ? on(*this, e) : 0;
  }
  void close() override {
    if (closes) ++*closes;
    XmlRpcSource::close();
  }
};

struct Pair {
  int a = -1, b = -1;
  Pair() { EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, &a)); }
  ~Pair() {
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
  }
  void put(const std::string& s) { ASSERT_EQ(ssize_t(s.size()), ::write(b, s.data(), s.size())); }
};

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A listening loopback socket on a free port.
struct Listener {
  unsigned fd = XmlRpcSocket::socket();
  int port = -1;
  Listener() {
    EXPECT_TRUE(XmlRpcSocket::setReuseAddr(fd));
    EXPECT_TRUE(XmlRpcSocket::bind(fd, 0));
    EXPECT_TRUE(XmlRpcSocket::listen(fd, 5));
    port = XmlRpcSocket::getPort(fd);
  }
  ~Listener() {
    if (fd != ~0u) XmlRpcSocket::close(fd);
  }
};

}  // namespace

TEST(Dispatch, EmptyListReturnsAtOnce) {
  XmlRpcDispatch d;
  double t0 = d.getTime();
  d.work(5.0);
  d.work(-1.0);
  EXPECT_LT(d.getTime() - t0, 0.1);
}

TEST(Dispatch, ReadyEventsRunInReadWriteExceptOrderAndMasksFollowHandlers) {
  Pair p;
  p.put("x");
  XmlRpcDispatch d;
  Probe s(p.a);
  s.setKeepOpen(true);
  // Read handler drops, write handler keeps writing: the OR of the two wins.
  s.on = [](Probe&, unsigned e) { return e == R ? 0u : W; };
  d.addSource(&s, R | W);
  ASSERT_TRUE(d.waitForAndProcessEvents(0.0));
  EXPECT_EQ((std::vector<unsigned>{R, W}), s.events);
  s.events.clear();
  s.on = [](Probe&, unsigned) { return 0u; };
  ASSERT_TRUE(d.waitForAndProcessEvents(0.0));
  EXPECT_EQ((std::vector<unsigned>{W}), s.events) << "now watched for writing only";
  s.events.clear();
  d.work(1.0);  // returns at once: the list is empty
  EXPECT_TRUE(s.events.empty()) << "dropped after returning 0";
  EXPECT_TRUE(isOpen(p.a)) << "a keep-open source is not closed when dropped";
}

TEST(Dispatch, DroppedSourceIsClosedOrDeletedOnce) {
  Pair p;
  p.put("x");
  int closes = 0;
  // Listed twice and deleted on close: its second entry must not reach the
  // deleted object (the sanitizer would see it), and close() runs once.
  auto* s = new Probe(p.a, &closes, true);
  p.a = -1;
  XmlRpcDispatch d;
  d.addSource(s, R);
  d.addSource(s, R);
  d.work(0.2);
  EXPECT_EQ(1, closes);
}

TEST(Dispatch, DuplicateSourceRunsOncePerEntryAndUpdatesFirstEntry) {
  Pair p;
  p.put("x");
  XmlRpcDispatch d;
  Probe s(p.a);
  int calls = 0;
  s.on = [&](Probe&, unsigned) { return ++calls == 1 ? W : R; };
  d.addSource(&s, R);
  d.addSource(&s, R);
  ASSERT_TRUE(d.waitForAndProcessEvents(0.0));
  EXPECT_EQ(2, calls);
  // The first entry now holds the second handler's answer (R); both entries
  // stay watched for reading, so the next cycle calls twice again.
  ASSERT_TRUE(d.waitForAndProcessEvents(0.0));
  EXPECT_EQ(4, calls);
  d.removeSource(&s);
  d.removeSource(&s);
  d.removeSource(&s);  // not in the list: nothing happens
}

TEST(Dispatch, SourcesRemovedDuringThePassAreNotCalledOrTouched) {
  Pair p1, p2;
  p1.put("x");
  p2.put("x");
  XmlRpcDispatch d;
  int closes = 0;
  Probe first(p1.a, &closes), second(p2.a, &closes);
  // The first removes the second and itself; ready or not, neither is called
  // again nor closed in this pass.
  first.on = [&](Probe& me, unsigned) {
    d.removeSource(&second);
    d.removeSource(&me);
    return 0u;
  };
  d.addSource(&first, R | W);
  d.addSource(&second, R);
  ASSERT_TRUE(d.waitForAndProcessEvents(0.0));
  EXPECT_EQ((std::vector<unsigned>{R}), first.events);
  EXPECT_TRUE(second.events.empty());
  EXPECT_EQ(0, closes);
  EXPECT_TRUE(isOpen(p1.a));
}

TEST(Dispatch, ClearFromAHandlerWaitsForTheEndOfTheCycle) {
  Pair p1, p2, p3;
  p1.put("x");
  p2.put("x");
  XmlRpcDispatch d;
  int closes = 0;
  Probe a(p1.a, &closes), b(p2.a, &closes), late(p3.a, &closes);
  a.on = [&](Probe&, unsigned) {
    d.clear();
    d.addSource(&late, R);
    return R;
  };
  b.on = [&](Probe&, unsigned) {
    EXPECT_EQ(0, closes) << "nothing is closed inside the cycle";
    return R;
  };
  d.addSource(&a, R);
  d.addSource(&b, R);
  double t0 = d.getTime();
  d.work(2.0);
  EXPECT_LT(d.getTime() - t0, 1.0) << "work ends once the list is empty";
  EXPECT_EQ(3, closes) << "including the source added during the cycle";
  EXPECT_EQ(1u, b.events.size());
  p1.a = p2.a = p3.a = -1;  // closed by the sources
}

TEST(Dispatch, HandlerExceptionReachesTheCallerAndEndsWork) {
  Pair p;
  p.put("x");
  XmlRpcDispatch d;
  int closes = 0;
  Probe s(p.a, &closes);
  s.on = [](Probe&, unsigned) -> unsigned { throw 42; };
  d.addSource(&s, R);
  EXPECT_THROW(d.work(1.0), int);
  // Idle again: clear() acts at once instead of waiting for a cycle.
  d.clear();
  EXPECT_EQ(1, closes);
  p.a = -1;
}

TEST(Dispatch, ExitFromAHandlerEndsWorkAfterTheCycle) {
  Pair p;
  p.put("x");
  XmlRpcDispatch d;
  Probe s(p.a);
  s.on = [&](Probe&, unsigned) {
    d.exit();
    return R;
  };
  d.addSource(&s, R);
  double t0 = d.getTime();
  d.work(-1.0);
  EXPECT_LT(d.getTime() - t0, 0.5);
  EXPECT_EQ(1u, s.events.size());
  d.removeSource(&s);
}

TEST(DispatchTiming, WorkKeepsItsTimeLimitAndSurvivesSignals) {
  // A signal every 10 ms interrupts the wait; each interruption is a cycle
  // without events, then the wait goes on for the time left.
  struct sigaction sa, old;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = [](int) {};
  ASSERT_EQ(0, ::sigaction(SIGALRM, &sa, &old));  // no SA_RESTART
  itimerval every10ms{{0, 10000}, {0, 10000}}, off{{0, 0}, {0, 0}};

  for (bool withSignals : {false, true}) {
    SCOPED_TRACE(withSignals ? "signals" : "quiet");
    Pair idle;
    XmlRpcDispatch d;
    Probe waiting(idle.a);
    d.addSource(&waiting, R);
    if (withSignals) ::setitimer(ITIMER_REAL, &every10ms, nullptr);
    double t0 = d.getTime();
    d.work(0.3);
    double took = d.getTime() - t0;
    ::setitimer(ITIMER_REAL, &off, nullptr);
    EXPECT_GE(took, 0.3);
    EXPECT_LT(took, 0.8);  // loose: the machine may be busy
    EXPECT_TRUE(waiting.events.empty());
  }
  ::sigaction(SIGALRM, &old, nullptr);
}

TEST(Dispatch, DescriptorAbove1024IsWatched) {
  rlimit lim;
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &lim));
  if (lim.rlim_cur < 1600) {
    if (lim.rlim_max < 1600) GTEST_SKIP() << "descriptor limit too low";
    lim.rlim_cur = 1600;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &lim));
  }
  Pair p;
  ASSERT_EQ(1500, ::dup2(p.a, 1500));
  p.put("x");
  XmlRpcDispatch d;
  Probe s(1500);
  d.addSource(&s, R);
  d.work(0.5);
  EXPECT_EQ((std::vector<unsigned>{R}), s.events);
  ::close(1500);
}

TEST(Dispatch, ConnectCompletesAsWriteAndRefusalArrivesAsExcept) {
  Listener l;
  int refusedPort;
  {
    Listener gone;
    refusedPort = gone.port;
  }
  for (int port : {l.port, refusedPort}) {
    SCOPED_TRACE(port == l.port ? "listening" : "refused");
    unsigned fd = XmlRpcSocket::socket();
    ASSERT_NE(~0u, fd);
    ASSERT_TRUE(XmlRpcSocket::setNonBlocking(fd));
    bool started = XmlRpcSocket::connect(fd, "localhost", port);
    if (!started) {  // refused before the connect could even start
      EXPECT_EQ(port, refusedPort);
      XmlRpcSocket::close(fd);
      continue;
    }
    XmlRpcDispatch d;
    int closes = 0;
    Probe s(static_cast<int>(fd), &closes);
    d.addSource(&s, W | E);
    double t0 = d.getTime();
    d.work(1.0);
    EXPECT_LT(d.getTime() - t0, 0.5) << "either way the answer comes at once";
    if (port == l.port) {
      EXPECT_EQ((std::vector<unsigned>{W}), s.events);
    } else {
      EXPECT_EQ((std::vector<unsigned>{E}), s.events);
      EXPECT_EQ("error " + std::to_string(ECONNREFUSED), XmlRpcSocket::getErrorMsg());
    }
    EXPECT_EQ(1, closes);
  }
}

TEST(Socket, ReadWriteAndErrors) {
  // The first socket starts the socket library, once for the process.
  unsigned fd = XmlRpcSocket::socket();
  XmlRpcSocket::close(XmlRpcSocket::socket());
  EXPECT_EQ(1, WSAStartupCount());
  // A name that does not resolve fails before any connect.
  EXPECT_FALSE(XmlRpcSocket::connect(fd, "no-such-host.invalid", 80));
  XmlRpcSocket::close(fd);
  EXPECT_EQ("error 0", XmlRpcSocket::getErrorMsg(0));

  Pair p;
  ASSERT_TRUE(XmlRpcSocket::setNonBlocking(p.a));
  Probe s(p.a);
  std::string in = "kept";
  bool eof = true;
  EXPECT_TRUE(s.nbRead(in, &eof));  // nothing there: would block
  EXPECT_FALSE(eof);
  EXPECT_EQ("kept", in);

  // A flooding peer: one call takes a bounded amount and returns.
  std::string flood(300 * 1024, 'f');
  ASSERT_TRUE(XmlRpcSocket::setNonBlocking(p.b));
  ssize_t put = ::send(p.b, flood.data(), flood.size(), 0);
  ASSERT_GT(put, 64 * 1024);
  in.clear();
  EXPECT_TRUE(s.nbRead(in, &eof));
  EXPECT_FALSE(eof);
  EXPECT_GT(in.size(), 0u);
  EXPECT_LE(in.size(), 64u * 1024 + 4096);
  while (in.size() < size_t(put)) ASSERT_TRUE(s.nbRead(in, &eof));

  // The peer's last bytes arrive with its end of stream.
  p.put("tail");
  ::shutdown(p.b, SHUT_WR);
  in.clear();
  EXPECT_TRUE(s.nbRead(in, &eof));
  EXPECT_TRUE(eof);
  EXPECT_EQ("tail", in);

  int sent = 3;
  EXPECT_TRUE(s.nbWrite("abc", &sent));  // nothing left to send
  EXPECT_EQ(3, sent);

  // Writing to a peer that is gone fails instead of killing the process.
  ::close(p.b);
  p.b = -1;
  sent = 0;
  std::string big(1 << 20, 'x');
  EXPECT_FALSE(s.nbWrite(big, &sent));
  EXPECT_EQ("error " + std::to_string(EPIPE), XmlRpcSocket::getErrorMsg());
}
