// Stateless wrappers over the socket calls, written against the Winsock names
// of src/platform so that the library keeps the shape of its Windows origin.
#pragma once

#include <string>

namespace XmlRpc {

class XmlRpcSocket {
public:
  // Descriptors are unsigned, as Winsock's are; all ones means "no socket".
  static unsigned socket();
  static void close(unsigned fd);

  static bool setNonBlocking(unsigned fd);
  static bool setReuseAddr(unsigned fd);
  static bool bind(unsigned fd, int port);
  static bool listen(unsigned fd, int backlog);
  static unsigned accept(unsigned fd);

  // Resolves host for IPv4 and starts a connect; a connect still in progress
  // counts as started.
  static bool connect(unsigned fd, const std::string& host, int port);

  static int getPort(unsigned fd);

  // The error of the last failed socket call of this library.
  static int getError();
  static std::string getErrorMsg();
  static std::string getErrorMsg(int code);
  // True for the codes that mean "not now" rather than "broken".
  static bool nonFatalError();

  // recv() and send() of the read and write loops.
  static int recv(unsigned fd, char* buf, int len);
  static int send(unsigned fd, const char* buf, int len);

  // Takes the socket's pending error (SO_ERROR) and makes it the last error;
  // 0 when there is none.
  static int takePendingError(unsigned fd);

  // True when an idle connection holds something it should not: bytes, an
  // end of stream or an error.  Reading nothing but "would block" is the only
  // state in which the connection can carry the next request.
  static bool idleConnectionDisturbed(unsigned fd);
};

}  // namespace XmlRpc
