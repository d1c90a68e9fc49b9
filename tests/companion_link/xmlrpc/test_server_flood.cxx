// A client that pipelines requests without pause, and reads the answers as
// they come, must not keep the server to itself: the server's time limit
// holds, another client is answered meanwhile, what the server buffers stays
// within its header and body caps, and every pipelined request is answered,
// in order.
#include "XmlRpcClient.h"
#include "XmlRpcHttp.h"
#include "XmlRpcServerConnection.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace XmlRpc;
using namespace fixture;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Notes after each event how many bytes the connection holds of what its
// peer sent: the header text (with whatever came behind it) and the request.
struct ProbedConnection : XmlRpcServerConnection {
  ProbedConnection(unsigned fd, XmlRpcServer* server, std::size_t* peak)
      : XmlRpcServerConnection(fd, server, true), _peak(peak) {}
  unsigned handleEvent(unsigned eventType) override {
    unsigned next = XmlRpcServerConnection::handleEvent(eventType);
    *_peak = std::max(*_peak, _header.size() + _request.size());
    return next;
  }
  std::size_t* _peak;
};

struct ProbedServer : XmlRpcServer {
  std::size_t peak = 0;
  Echo echo{this};
  XmlRpcServerConnection* createConnection(unsigned socket) override {
    return new ProbedConnection(socket, this, &peak);
  }
};

std::string echoRequest(int n) {
  const std::string body = "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>echo</methodName>"
                           "\r\n<params><param><value><i4>" +
                           std::to_string(n) + "</i4></value></param></params></methodCall>\r\n";
  return "POST /RPC2 HTTP/1.1\r\nHost: x\r\nContent-length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// A raw loopback client that sends echo(0), echo(1), ... back to back for as
// long as the stream lasts, reading the answers meanwhile, then waits
// (bounded) for the answers still owed.
struct Streamer {
  int sent = 0;
  int answered = 0;
  bool inOrder = true;
  std::atomic<bool> started{false};

  void run(int port, double streamSeconds, double drainSeconds) {
    int fd = connectLoopback(port);
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    std::string out, in;
    std::size_t outAt = 0;
    const auto t0 = Clock::now();
    for (;;) {
      const bool streaming = since(t0) < streamSeconds;
      if (!streaming && (answered == sent || since(t0) > streamSeconds + drainSeconds)) break;
      if (streaming && out.size() - outAt < 16 * 1024) {
        out.erase(0, outAt);
        outAt = 0;
        for (int i = 0; i < 100; ++i) out += echoRequest(sent++);
      }
      pollfd p{fd, static_cast<short>(POLLIN | (outAt < out.size() ? POLLOUT : 0)), 0};
      if (::poll(&p, 1, 50) < 0) break;
      if ((p.revents & POLLOUT) && outAt < out.size()) {
        ssize_t n = ::send(fd, out.data() + outAt, out.size() - outAt, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN) break;
        if (n > 0) outAt += std::size_t(n);
      }
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN)) break;
        if (n > 0) in.append(buf, std::size_t(n));
        takeAnswers(in);
      }
    }
    // What was queued but never went out was not sent.
    if (outAt < out.size()) sent -= countRequests(out.substr(outAt));
    ::close(fd);
  }

  static int countRequests(const std::string& s) {
    int n = 0;
    for (std::size_t at = 0; (at = s.find("POST ", at)) != std::string::npos; at += 5) ++n;
    return n;
  }

  // Takes every whole answer off the front of in; each must echo the number
  // of the next request.
  void takeAnswers(std::string& in) {
    std::size_t at = 0;
    for (;;) {
      std::size_t end = in.find("\r\n\r\n", at);
      if (end == std::string::npos) break;
      std::size_t cl = in.find("Content-length: ", at);
      if (cl == std::string::npos || cl > end) {
        inOrder = false;
        break;
      }
      std::size_t length = std::strtoul(in.c_str() + cl + 16, nullptr, 10);
      if (in.size() < end + 4 + length) break;
      const std::string body = in.substr(end + 4, length);
      std::size_t i4 = body.find("<i4>");
      if (i4 == std::string::npos || std::atoi(body.c_str() + i4 + 4) != answered) inOrder = false;
      ++answered;
      started = true;
      at = end + 4 + length;
    }
    in.erase(0, at);
  }
};

}  // namespace

TEST(ServerFlood, PipeliningClientSharesTheServer) {
  ProbedServer server;
  ASSERT_TRUE(server.bindAndListen(0, 5));
  const int port = server.getPort();
  const double streamSeconds = 3.0;

  Streamer streamer;
  std::atomic<bool> streamDone{false};
  std::thread streamThread([&] {
    streamer.run(port, streamSeconds, 10.0);
    streamDone = true;
  });

  // Another client calls while the stream runs.
  int calls = 0, answeredCalls = 0;
  double slowestCall = 0.0;
  std::atomic<bool> callsDone{false};
  std::thread callThread([&] {
    const auto t0 = Clock::now();
    while (!streamer.started && since(t0) < 5.0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    XmlRpcClient client("127.0.0.1", port, nullptr);
    while (!streamDone && since(t0) < streamSeconds) {
      XmlRpcValue params, result;
      params[0] = calls;
      const auto c0 = Clock::now();
      if (client.execute("echo", params, result, 2.0) && result == XmlRpcValue(calls))
        ++answeredCalls;
      slowestCall = std::max(slowestCall, since(c0));
      ++calls;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    callsDone = true;
  });

  double longestWork = 0.0;
  const auto t0 = Clock::now();
  while (!(streamDone && callsDone) && since(t0) < 60.0) {
    const auto w0 = Clock::now();
    server.work(1.0);
    longestWork = std::max(longestWork, since(w0));
  }
  streamThread.join();
  callThread.join();

  std::printf("pipelined: %d sent, %d answered; other client: %d of %d calls answered, slowest "
              "%.3f s; longest work(1.0): %.3f s; most buffered: %zu bytes\n",
              streamer.sent, streamer.answered, answeredCalls, calls, slowestCall, longestWork,
              server.peak);
  EXPECT_GT(streamer.sent, 100);
  EXPECT_EQ(streamer.sent, streamer.answered) << "every pipelined request is answered";
  EXPECT_TRUE(streamer.inOrder);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(calls, answeredCalls) << "the other client is answered while the stream runs";
  // The limit plus one request's time, with room for a busy machine.
  EXPECT_LT(longestWork, 1.5);
  EXPECT_LE(server.peak, std::size_t(Http::MAX_HEADER + Http::MAX_CONTENT_LENGTH));
}
