// A server with a few methods for the server tests, and a way to serve it
// while a peer (a thread or a child process) talks to it.
#pragma once

#include "XmlRpcException.h"
#include "XmlRpcServer.h"
#include "XmlRpcServerMethod.h"
#include "XmlRpcValue.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fixture {

using namespace XmlRpc;

struct Echo : XmlRpcServerMethod {
  explicit Echo(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override { result = params[0]; }
  std::string help() override { return "Returns its argument"; }
};

// Its whole params value, invalid included.
struct EchoAll : XmlRpcServerMethod {
  explicit EchoAll(XmlRpcServer* s) : XmlRpcServerMethod("echo_all", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override { result = params; }
};

// fault(code, text) answers that fault.
struct Fault : XmlRpcServerMethod {
  explicit Fault(XmlRpcServer* s) : XmlRpcServerMethod("fault", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue&) override {
    // The value class offers no int accessor; its stream output is the number.
    std::ostringstream code;
    params[0].write(code);
    throw XmlRpcException(params[1], std::stoi(code.str()));
  }
};

struct Crash : XmlRpcServerMethod {
  explicit Crash(XmlRpcServer* s) : XmlRpcServerMethod("crash", s) {}
  void execute(XmlRpcValue&, XmlRpcValue&) override { throw std::runtime_error("boom"); }
};

// The methods Python's test client expects, with introspection on.
struct PeerServer {
  XmlRpcServer server;
  Echo echo{&server};
  EchoAll echoAll{&server};
  Fault fault{&server};
  PeerServer() { server.enableIntrospection(true); }
};

// A raw client socket connected to the server on the loopback address; -1
// when the connection fails.
inline int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<unsigned short>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Runs the server's loop in short slices until peerDone() holds, at most
// for the given time.
inline void serveUntil(XmlRpcServer& server, const std::function<bool()>& peerDone,
                       double seconds = 5.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!peerDone() && std::chrono::steady_clock::now() < end) server.work(0.02);
}

// Serves while body runs in a thread of its own.
inline void serveWhile(XmlRpcServer& server, const std::function<void()>& body,
                       double seconds = 5.0) {
  std::atomic<bool> done{false};
  std::thread peer([&] {
    body();
    done = true;
  });
  serveUntil(server, [&] { return done.load(); }, seconds);
  peer.join();
}

}  // namespace fixture
