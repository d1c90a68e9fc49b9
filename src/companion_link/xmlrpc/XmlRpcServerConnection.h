// One accepted HTTP connection of a server: reads a request, has the server
// execute it, writes the response, and waits for the next one while the
// peer keeps the connection alive.
#pragma once

#include "XmlRpcSource.h"

#include <string>

namespace XmlRpc {

class XmlRpcServer;

class XmlRpcServerConnection : public XmlRpcSource {
public:
  XmlRpcServerConnection(unsigned fd, XmlRpcServer* server, bool deleteOnClose = false);
  // Leaves the server's dispatcher.
  virtual ~XmlRpcServerConnection();

  unsigned handleEvent(unsigned eventType) override;

protected:
  bool readHeader();
  bool readRequest();
  bool writeResponse();

  // Sets the response to what the server answers for the request.
  virtual void executeRequest();

  XmlRpcServer* _server;

  enum ServerConnectionState { READ_HEADER, READ_REQUEST, WRITE_RESPONSE };
  ServerConnectionState _connectionState;

  std::string _header;
  int _contentLength;
  std::string _request;
  std::string _response;
  int _bytesWritten;
  bool _keepAlive;
};

}  // namespace XmlRpc
