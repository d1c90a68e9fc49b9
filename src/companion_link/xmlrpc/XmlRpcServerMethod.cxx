/*
 * Registers each method with its server on construction and removes it again on destruction, but
 * only when a server was given.
 */
#include "XmlRpcServerMethod.h"

#include "XmlRpcServer.h"

namespace XmlRpc {

XmlRpcServerMethod::XmlRpcServerMethod(std::string const& name, XmlRpcServer* server)
    : _name(name), _server(server) {
  if (_server) _server->addMethod(this);
}

XmlRpcServerMethod::~XmlRpcServerMethod() {
  if (_server) _server->removeMethod(this);
}

}  // namespace XmlRpc
