#include "XmlRpcSocket.h"

#include "XmlRpcUtil.h"
#include "win_socket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace XmlRpc {

namespace {

// errno of the last failed call, taken right after the call: logging or
// closing a socket before the caller asks for it would overwrite errno.  Per
// thread, as errno is: the program's calls run on a thread of their own, and
// a socket of another thread must not change what this one reads.
thread_local int lastError = 0;

// Once per process, from whichever thread makes the first socket.
void initialize() {
  static const bool started = [] {
    WSADATA wsaData;
    WSAStartup(MAKEWORD(2, 0), &wsaData);
    std::atexit([] { WSACleanup(); });
    return true;
  }();
  (void)started;
}

bool done(int result) {
  if (result != 0) lastError = WSAGetLastError();
  return result == 0;
}

unsigned descriptor(int fd) {
  if (fd < 0) {
    lastError = WSAGetLastError();
    return INVALID_SOCKET;
  }
  return static_cast<unsigned>(fd);
}

}  // namespace

unsigned XmlRpcSocket::socket() {
  initialize();
  return descriptor(::socket(AF_INET, SOCK_STREAM, 0));
}

void XmlRpcSocket::close(unsigned fd) {
  XmlRpcUtil::log(4, "XmlRpcSocket::close: fd %d.", static_cast<int>(fd));
  closesocket(fd);
}

bool XmlRpcSocket::setNonBlocking(unsigned fd) {
  unsigned long flag = 1;
  return done(ioctlsocket(fd, FIONBIO, &flag));
}

bool XmlRpcSocket::setReuseAddr(unsigned fd) {
  int flag = 1;
  return done(::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_REUSEADDR, &flag, sizeof(flag)));
}

bool XmlRpcSocket::bind(unsigned fd, int port) {
  sockaddr_in saddr;
  std::memset(&saddr, 0, sizeof(saddr));
  saddr.sin_family = AF_INET;
  saddr.sin_addr.s_addr = htonl(INADDR_ANY);
  saddr.sin_port = htons(static_cast<unsigned short>(port));
  return done(::bind(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&saddr), sizeof(saddr)));
}

bool XmlRpcSocket::listen(unsigned fd, int backlog) {
  return done(::listen(static_cast<int>(fd), backlog));
}

unsigned XmlRpcSocket::accept(unsigned fd) {
  sockaddr_in addr;
  socklen_t addrlen = sizeof(addr);
  return descriptor(::accept(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&addr), &addrlen));
}

bool XmlRpcSocket::connect(unsigned fd, const std::string& host, int port) {
  sockaddr_in saddr;
  std::memset(&saddr, 0, sizeof(saddr));
  saddr.sin_family = AF_INET;

  // IPv4 only, first address: the peer is reached the way a dotted address
  // or a plain host name always reached it.
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
    // getaddrinfo does not set errno; name the failure so that the caller's
    // message does not show a stale code.
    lastError = EHOSTUNREACH;
    return false;
  }
  std::memcpy(&saddr.sin_addr, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr,
              sizeof(saddr.sin_addr));
  ::freeaddrinfo(found);
  saddr.sin_port = htons(static_cast<unsigned short>(port));

  int result = ::connect(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&saddr), sizeof(saddr));
  return done(result) || nonFatalError();
}

int XmlRpcSocket::getPort(unsigned fd) {
  sockaddr_in saddr;
  socklen_t saddrlen = sizeof(saddr);
  if (!done(::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&saddr), &saddrlen)))
    return -1;
  return ntohs(saddr.sin_port);
}

int XmlRpcSocket::getError() { return lastError; }

std::string XmlRpcSocket::getErrorMsg() { return getErrorMsg(getError()); }

std::string XmlRpcSocket::getErrorMsg(int code) {
  char buf[40];
  std::snprintf(buf, sizeof(buf), "error %d", code);
  return buf;
}

bool XmlRpcSocket::nonFatalError() {
  int err = getError();
  return err == WSAEWOULDBLOCK || err == WSAEINPROGRESS || err == EAGAIN || err == WSAEINTR;
}

int XmlRpcSocket::recv(unsigned fd, char* buf, int len) {
  ssize_t n = ::recv(static_cast<int>(fd), buf, static_cast<size_t>(len), 0);
  if (n < 0) lastError = WSAGetLastError();
  return static_cast<int>(n);
}

int XmlRpcSocket::send(unsigned fd, const char* buf, int len) {
  // A peer that has closed would raise SIGPIPE, whose default action ends the
  // whole program; the failed send is reported as an error instead.
  ssize_t n = ::send(static_cast<int>(fd), buf, static_cast<size_t>(len), MSG_NOSIGNAL);
  if (n < 0) lastError = WSAGetLastError();
  return static_cast<int>(n);
}

int XmlRpcSocket::takePendingError(unsigned fd) {
  int err = 0;
  socklen_t len = sizeof(err);
  if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ERROR, &err, &len) != 0)
    err = WSAGetLastError();
  if (err != 0) lastError = err;
  return err;
}

bool XmlRpcSocket::idleConnectionDisturbed(unsigned fd) {
  char c;
  ssize_t n = ::recv(static_cast<int>(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n < 0) {
    int err = WSAGetLastError();
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) return false;
    lastError = err;
  }
  return true;
}

}  // namespace XmlRpc
