#include "XmlRpcSource.h"

#include "XmlRpcSocket.h"
#include "XmlRpcUtil.h"

namespace XmlRpc {

namespace {
// What one nbRead call takes at most before it hands control back: a peer
// that sends without pause must not keep the loop from its time limit.
const std::size_t READ_LIMIT_PER_CALL = 64 * 1024;
}

XmlRpcSource::XmlRpcSource(unsigned fd, bool deleteOnClose)
    : _fd(fd), _deleteOnClose(deleteOnClose), _keepOpen(false) {}

XmlRpcSource::~XmlRpcSource() {}

void XmlRpcSource::close() {
  if (_fd != ~0u) {
    XmlRpcUtil::log(2, "XmlRpcSource::close: closing socket %d.", static_cast<int>(_fd));
    XmlRpcSocket::close(_fd);
    _fd = ~0u;
  }
  if (_deleteOnClose) {
    XmlRpcUtil::log(2, "XmlRpcSource::close: deleting this");
    _deleteOnClose = false;
    delete this;
  }
}

bool XmlRpcSource::nbRead(std::string& s, bool* eof) {
  const int READ_SIZE = 4096;
  char readBuf[READ_SIZE];

  *eof = false;
  bool wouldBlock = false;
  std::size_t taken = 0;
  while (!wouldBlock && !*eof && taken < READ_LIMIT_PER_CALL) {
    int n = XmlRpcSocket::recv(_fd, readBuf, READ_SIZE - 1);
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
