// A scripted peer on a raw loopback socket, for the replies and requests no
// well-behaved peer would send.  It serves its scripts in a thread of its
// own, one script per accepted connection, and every wait in it is bounded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct PeerStep {
  enum Kind { Read, Send, Pause, Close, Reset, Drain } kind;
  std::string data;
  int ms = 0;
};

// Read: one whole HTTP request (header, then Content-length bytes).
inline PeerStep readRequest() { return {PeerStep::Read, "", 0}; }
inline PeerStep send(std::string s) { return {PeerStep::Send, std::move(s), 0}; }
inline PeerStep pause(int ms) { return {PeerStep::Pause, "", ms}; }
// Close: an orderly end (FIN).  Reset: an abortive one (RST).
inline PeerStep closeConnection() { return {PeerStep::Close, "", 0}; }
inline PeerStep resetConnection() { return {PeerStep::Reset, "", 0}; }
// Drain: read whatever comes for ms milliseconds.
inline PeerStep drain(int ms) { return {PeerStep::Drain, "", ms}; }

using PeerScript = std::vector<PeerStep>;

inline std::string httpReply(const std::string& body, const std::string& status = "200 OK") {
  return "HTTP/1.1 " + status + "\r\nServer: peer\r\nContent-Type: text/xml\r\nContent-length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string responseBody(const std::string& valueXml) {
  return "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>" + valueXml +
         "</param></params></methodResponse>\r\n";
}

class RawPeer {
public:
  explicit RawPeer(std::vector<PeerScript> scripts) : _scripts(std::move(scripts)) {
    _listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(_listen, 8);
    socklen_t len = sizeof(a);
    ::getsockname(_listen, reinterpret_cast<sockaddr*>(&a), &len);
    _port = ntohs(a.sin_port);
    _thread = std::thread([this] { run(); });
  }

  ~RawPeer() {
    _stop = true;
    _thread.join();
    for (int fd : _held) ::close(fd);
    ::close(_listen);
  }

  int port() const { return _port; }

  // The requests read so far, in order.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
  }
  int accepted() const { return _accepted; }

  // Waits (bounded) until the peer has carried out n steps of its scripts in
  // all, so that a test can act after, say, the peer's close has happened,
  // however slowly the peer's thread is scheduled.
  bool waitForSteps(int n, int ms) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (_steps < n) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

private:
  bool waitFor(int fd, short events, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!_stop && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, events, 0};
      if (::poll(&p, 1, 10) > 0) return true;
    }
    return false;
  }

  void run() {
    for (auto& script : _scripts) {
      if (!waitFor(_listen, POLLIN, 5000)) return;
      int fd = ::accept(_listen, nullptr, nullptr);
      if (fd < 0) return;
      ++_accepted;
      // Sends give up after a while instead of blocking on a client that
      // stopped reading.
      timeval tv{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
      bool open = true;
      for (auto& step : script) {
        if (!open || _stop) break;
        switch (step.kind) {
          case PeerStep::Read: {
            std::string req;
            if (!readOne(fd, req)) open = false;
            std::lock_guard<std::mutex> lock(_mutex);
            _requests.push_back(req);
            break;
          }
          case PeerStep::Send:
            if (::send(fd, step.data.data(), step.data.size(), MSG_NOSIGNAL) < 0) open = false;
            break;
          case PeerStep::Pause:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            break;
          case PeerStep::Drain: {
            auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.ms);
            char buf[4096];
            while (std::chrono::steady_clock::now() < end && waitFor(fd, POLLIN, 10))
              if (::recv(fd, buf, sizeof(buf), 0) <= 0) break;
            break;
          }
          case PeerStep::Reset: {
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
          }
            [[fallthrough]];
          case PeerStep::Close:
            ::close(fd);
            fd = -1;
            open = false;
            break;
        }
        ++_steps;
      }
      if (fd >= 0) _held.push_back(fd);  // left open until the peer ends
    }
  }

  bool readOne(int fd, std::string& req) {
    char buf[4096];
    std::size_t bodyAt = std::string::npos;
    long length = -1;
    while (waitFor(fd, POLLIN, 3000)) {
      ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) return false;
      req.append(buf, std::size_t(n));
      if (bodyAt == std::string::npos) {
        std::size_t end = req.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        bodyAt = end + 4;
        std::size_t cl = req.find("Content-length: ");
        length = cl == std::string::npos ? 0 : std::atol(req.c_str() + cl + 16);
      }
      if (req.size() >= bodyAt + std::size_t(length)) return true;
    }
    return false;
  }

  std::vector<PeerScript> _scripts;
  int _listen = -1;
  int _port = -1;
  std::atomic<bool> _stop{false};
  std::atomic<int> _accepted{0};
  std::atomic<int> _steps{0};
  std::thread _thread;
  std::mutex _mutex;
  std::vector<std::string> _requests;
  std::vector<int> _held;
};
