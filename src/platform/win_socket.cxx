/*
 * Gives the Winsock calls their POSIX meaning. Start-up and clean-up only count calls in a
 * file-local counter, errors come from errno, and FIONBIO becomes an fcntl flag change.
 */
#include "win_socket.h"

#include <fcntl.h>

namespace {
int started = 0;
}

int WSAStartup(unsigned short version, WSADATA* data) {
  if (data) {
    data->wVersion = version;
    data->wHighVersion = version;
  }
  ++started;
  return 0;
}

int WSACleanup() {
  if (started > 0) --started;
  return 0;
}

int WSAStartupCount() { return started; }

int WSAGetLastError() { return errno; }

int closesocket(SOCKET s) { return ::close(static_cast<int>(s)); }

int ioctlsocket(SOCKET s, unsigned long cmd, unsigned long* argp) {
  const int fd = static_cast<int>(s);
  if (cmd == static_cast<unsigned long>(FIONBIO)) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return SOCKET_ERROR;
    // A null argp or a zero in it clears O_NONBLOCK; any non-zero value sets it, and the other
    // status flags stay as read.
    flags = (argp && *argp) ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) < 0 ? SOCKET_ERROR : 0;
  }
  return ::ioctl(fd, cmd, argp) < 0 ? SOCKET_ERROR : 0;
}
