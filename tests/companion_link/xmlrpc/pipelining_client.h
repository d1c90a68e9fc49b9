// A client that pipelines XML-RPC calls without pause over one raw loopback
// connection, reading the answers as they come: the flood that a server must
// serve without being held by it.
#pragma once

#include "XmlRpcClient.h"
#include "XmlRpcServer.h"
#include "server_fixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pipelining {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

inline std::string echoRequest(int n) {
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
  int answeredInStream = 0;  // by the time the stream stopped
  bool inOrder = true;
  std::atomic<bool> started{false};

  void run(int port, double streamSeconds, double drainSeconds) {
    int fd = fixture::connectLoopback(port);
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    std::string out, in;
    std::size_t outAt = 0;
    const auto t0 = Clock::now();
    for (;;) {
      const bool streaming = since(t0) < streamSeconds;
      if (streaming) answeredInStream = answered;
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

// What one flood made of, as seen from its two clients and the server's loop.
struct FloodFigures {
  Streamer streamer;
  int calls = 0;          // the second client's
  int answeredCalls = 0;  // those answered with their own value
  double slowestCall = 0.0;
  double longestWork = 0.0;
  int works = 0;
};

// Streams for streamSeconds (and then waits up to ten seconds for the
// answers owed) while a second client calls echo every 50 ms with the limit
// callLimit; meanwhile this thread runs server.work(workLimit) over and
// over.  The server must be listening on port and serve "echo".
inline void flood(XmlRpc::XmlRpcServer& server, int port, double streamSeconds, double workLimit,
                  double callLimit, FloodFigures& f) {
  std::atomic<bool> streamDone{false};
  std::thread streamThread([&] {
    f.streamer.run(port, streamSeconds, 10.0);
    streamDone = true;
  });

  std::atomic<bool> callsDone{false};
  std::thread callThread([&] {
    const auto t0 = Clock::now();
    while (!f.streamer.started && since(t0) < 5.0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    XmlRpc::XmlRpcClient client("127.0.0.1", port, nullptr);
    while (!streamDone && since(t0) < streamSeconds) {
      XmlRpc::XmlRpcValue params, result;
      params[0] = f.calls;
      const auto c0 = Clock::now();
      if (client.execute("echo", params, result, callLimit) && result == XmlRpc::XmlRpcValue(f.calls))
        ++f.answeredCalls;
      f.slowestCall = std::max(f.slowestCall, since(c0));
      ++f.calls;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    callsDone = true;
  });

  const auto t0 = Clock::now();
  while (!(streamDone && callsDone) && since(t0) < streamSeconds + 60.0) {
    const auto w0 = Clock::now();
    server.work(workLimit);
    f.longestWork = std::max(f.longestWork, since(w0));
    ++f.works;
  }
  streamThread.join();
  callThread.join();
}

}  // namespace pipelining
