// A method that a server offers.  It registers itself with its server when
// constructed and leaves it when destroyed; the server does not own it.
#pragma once

#include <string>

namespace XmlRpc {

class XmlRpcServer;
class XmlRpcValue;

class XmlRpcServerMethod {
public:
  XmlRpcServerMethod(std::string const& name, XmlRpcServer* server = nullptr);
  virtual ~XmlRpcServerMethod();

  std::string& name() { return _name; }

  // A fault is reported by throwing XmlRpcException with a message and code.
  virtual void execute(XmlRpcValue& params, XmlRpcValue& result) = 0;
  virtual std::string help() { return std::string(); }

protected:
  std::string _name;
  XmlRpcServer* _server;
};

}  // namespace XmlRpc
