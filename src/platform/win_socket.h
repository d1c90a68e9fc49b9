// The Winsock 2 names the socket code is written against, given their POSIX
// meaning.  Only what the program uses is here.
#pragma once

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

// Winsock descriptors are unsigned; -1 seen as unsigned is "no socket".
typedef unsigned int SOCKET;
constexpr SOCKET INVALID_SOCKET = static_cast<SOCKET>(~0u);
constexpr int SOCKET_ERROR = -1;

// Error codes as WSAGetLastError() reports them.  On Linux they are errno
// values, so a non-blocking connect reports WSAEINPROGRESS (EINPROGRESS),
// and a call that would block reports WSAEWOULDBLOCK (EWOULDBLOCK == EAGAIN).
enum {
  WSAEINTR = EINTR,
  WSAEWOULDBLOCK = EWOULDBLOCK,
  WSAEINPROGRESS = EINPROGRESS,
  WSAEALREADY = EALREADY,
  WSAECONNREFUSED = ECONNREFUSED,
  WSAECONNRESET = ECONNRESET,
  WSAENOTCONN = ENOTCONN,
  WSAETIMEDOUT = ETIMEDOUT,
};

struct WSADATA {
  unsigned short wVersion;
  unsigned short wHighVersion;
};

constexpr unsigned short MAKEWORD(unsigned char low, unsigned char high) {
  return static_cast<unsigned short>(low | (high << 8));
}

// There is no socket library to start on Linux; both calls succeed and only
// keep count so that tests can see that start-up and clean-up happen.
int WSAStartup(unsigned short version, WSADATA* data);
int WSACleanup();
int WSAStartupCount();

// errno of the last failed socket call.
int WSAGetLastError();

int closesocket(SOCKET s);

// FIONBIO switches O_NONBLOCK; any other command goes to ioctl() unchanged.
int ioctlsocket(SOCKET s, unsigned long cmd, unsigned long* argp);
