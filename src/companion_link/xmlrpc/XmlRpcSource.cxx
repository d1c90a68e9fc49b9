/*
 * Implements the socket handling shared by all sources. close() releases the descriptor and may
 * delete the object itself. nbRead and nbWrite move bytes in non-blocking loops that stop at
 * "would block" instead of waiting, so one source never holds up the others.
 */
#include "XmlRpcSource.h"

#include "XmlRpcSocket.h"
#include "XmlRpcUtil.h"

#include <algorithm>

namespace XmlRpc {

XmlRpcSource::XmlRpcSource(unsigned fd, bool deleteOnClose)
    : _fd(fd), _deleteOnClose(deleteOnClose), _keepOpen(false) {}

XmlRpcSource::~XmlRpcSource() {}

void XmlRpcSource::close() {
  // ~0u marks "no socket", and close() sets it, so a second close() never closes the same
  // descriptor twice.
  if (_fd != ~0u) {
    XmlRpcUtil::log(2, "XmlRpcSource::close: closing socket %d.", static_cast<int>(_fd));
    XmlRpcSocket::close(_fd);
    _fd = ~0u;
  }
  if (_deleteOnClose) {
    XmlRpcUtil::log(2, "XmlRpcSource::close: deleting this");
    _deleteOnClose = false;
    // This must be the last step, because the object no longer exists afterwards.
    delete this;
  }
}

bool XmlRpcSource::nbRead(std::string& s, bool* eof, std::size_t most) {
  const std::size_t READ_SIZE = 4096;
  char readBuf[READ_SIZE];

  *eof = false;
  bool wouldBlock = false;
  const std::size_t limit = std::min(most, READ_LIMIT_PER_CALL);
  std::size_t taken = 0;
  while (!wouldBlock && !*eof && taken < limit) {
    // One byte of the buffer is always left unused. With a limit of 65536 and nothing taken yet,
    // want is 4095, so a peer that keeps sending is read in 17 recv calls before the limit ends
    // the loop.
    const std::size_t want = std::min(READ_SIZE - 1, limit - taken);
    int n = XmlRpcSocket::recv(_fd, readBuf, static_cast<int>(want));
    XmlRpcUtil::log(5, "XmlRpcSocket::nbRead: read/recv returned %d.", n);
    if (n > 0) {
      s.append(readBuf, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
    } else if (n == 0) {
      *eof = true;
    } else if (XmlRpcSocket::nonFatalError()) {
      wouldBlock = true;
    } else {
      return false;
    }
  }
  return true;
}

bool XmlRpcSource::nbWrite(const std::string& s, int* bytesSoFar) {
  // The call can be repeated after a would-block and resumes at *bytesSoFar. For example, with 10
  // bytes in s and 6 already sent, 4 remain to send.
  int nToWrite = static_cast<int>(s.length()) - *bytesSoFar;
  const char* sp = s.data() + *bytesSoFar;
  bool wouldBlock = false;
  while (nToWrite > 0 && !wouldBlock) {
    int n = XmlRpcSocket::send(_fd, sp, nToWrite);
    XmlRpcUtil::log(5, "XmlRpcSocket::nbWrite: send/write returned %d.", n);
    if (n > 0) {
      sp += n;
      *bytesSoFar += n;
      nToWrite -= n;
    } else if (XmlRpcSocket::nonFatalError()) {
      wouldBlock = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace XmlRpc
