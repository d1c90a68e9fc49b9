// The library's error object: thrown on misuse of a value, by the companion
// bridge when a call fails, and turned into a fault reply by the server.
// Deliberately not derived from std::exception: callers catch it by its own
// type, and anything else is left to propagate.
#pragma once

#include <string>
#include <utility>

namespace XmlRpc {

class XmlRpcException {
public:
  XmlRpcException(std::string message, int code = -1)
      : _message(std::move(message)), _code(code) {}

  const std::string& getMessage() const { return _message; }
  int getCode() const { return _code; }

private:
  std::string _message;
  int _code;
};

}  // namespace XmlRpc
