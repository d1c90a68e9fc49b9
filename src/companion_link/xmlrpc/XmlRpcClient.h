// An XML-RPC client over HTTP/1.1 to one server.  A call is synchronous for
// its caller: execute() runs the client's own dispatcher until the reply is
// complete or the time limit has passed.  The connection stays open between
// calls and is reopened once within a call when the server has closed it.
#pragma once

#include "XmlRpcDispatch.h"
#include "XmlRpcSource.h"
#include "XmlRpcValue.h"

#include <string>

namespace XmlRpc {

class XmlRpcClient : public XmlRpcSource {
public:
  // The request path is "/RPC2" when uri is null or empty.
  XmlRpcClient(const char* host, int port, const char* uri = nullptr);
  // With Basic authorisation; a null uri gives "/RPC2", an empty one stays empty.
  XmlRpcClient(const char* host, int port, const char* login, const char* password,
               const char* uri);
  virtual ~XmlRpcClient();

  // One call; timeout in seconds, negative for none.  False when the call
  // failed; a fault reply is a successful call with the fault in result.
  // Never throws for network or reply problems.
  bool execute(const char* method, XmlRpcValue const& params, XmlRpcValue& result,
               double timeout);
  // The last call was answered with a fault, which execute() counts as a
  // success; result then holds the fault struct.
  bool isFault() const { return _faultReply; }

  void close() override;
  unsigned handleEvent(unsigned eventType) override;

protected:
  bool doConnect() override;

  virtual bool setupConnection();
  virtual bool generateRequest(const char* method, XmlRpcValue const& params);
  virtual std::string generateHeader(std::string const& body);
  virtual bool writeRequest();
  virtual bool readHeader();
  virtual bool parseHeader();
  virtual bool readResponse();
  virtual bool parseResponse(XmlRpcValue& result);

  enum ClientConnectionState {
    STATE_NONE = 0,
    STATE_WRITE_REQUEST = 2,
    STATE_READ_HEADER = 3,
    STATE_READ_RESPONSE = 4,
    STATE_IDLE = 5
  };

  int _connectionState = STATE_NONE;
  std::string _host;
  std::string _uri;
  int _port;
  std::string _login;
  std::string _password;
  std::string _request;
  std::string _header;
  std::string _response;
  int _attempts = 0;
  int _written = 0;
  bool _busy = false;
  bool _atEof = false;
  bool _faultReply = false;
  int _bodyLength = 0;
  // The last reply carried more than its announced length: the connection
  // is out of step and is not reused.
  bool _outOfStep = false;
  XmlRpcDispatch _dispatcher;
};

}  // namespace XmlRpc
