// One accepted HTTP connection of a server: reads a request, has the server
// execute it, writes the response, and waits for the next one while the
// peer keeps the connection alive.
#pragma once

#include "XmlRpcSource.h"

#include <cstddef>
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
  // Looks for a whole header among the bytes not yet taken; eof: the peer
  // has ended its stream, so no more will come.
  bool parseHeader(bool eof);
  bool bodyComplete() const;
  // Drops the bytes that earlier requests took, before more are read.
  void dropTaken();

  // Sets the response to what the server answers for the request.
  virtual void executeRequest();

  XmlRpcServer* _server;

  enum ServerConnectionState { READ_HEADER, READ_REQUEST, WRITE_RESPONSE };
  ServerConnectionState _connectionState;

  // What the peer sent and no request has taken yet, from _headerStart on:
  // the header being read, and whatever came behind it (its body, further
  // requests).  A request taken leaves its bytes in front until the next
  // read, so that serving pipelined requests copies each of them once.
  std::string _header;
  std::size_t _headerStart;
  // Where the body of the request being read begins in _header.
  std::size_t _bodyAt;
  int _contentLength;
  std::string _request;
  std::string _response;
  int _bytesWritten;
  bool _keepAlive;
};

}  // namespace XmlRpc
