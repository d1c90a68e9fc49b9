#include "XmlRpcServerConnection.h"

#include "XmlRpcDispatch.h"
#include "XmlRpcHttp.h"
#include "XmlRpcServer.h"
#include "XmlRpcSocket.h"
#include "XmlRpcUtil.h"
#include "win_runtime.h"

#include <cstring>
#include <exception>

namespace XmlRpc {

XmlRpcServerConnection::XmlRpcServerConnection(unsigned fd, XmlRpcServer* server,
                                               bool deleteOnClose)
    : XmlRpcSource(fd, deleteOnClose),
      _server(server),
      _connectionState(READ_HEADER),
      _contentLength(0),
      _bytesWritten(0),
      _keepAlive(true) {
  XmlRpcUtil::log(2, "XmlRpcServerConnection: new socket %d.", static_cast<int>(fd));
}

XmlRpcServerConnection::~XmlRpcServerConnection() {
  XmlRpcUtil::log(4, "XmlRpcServerConnection dtor.");
  _server->removeConnection(this);
}

unsigned XmlRpcServerConnection::handleEvent(unsigned /*eventType*/) {
  for (;;) {
    if (_connectionState == READ_HEADER && !readHeader()) return 0;
    if (_connectionState == READ_REQUEST && !readRequest()) return 0;
    bool responding = _connectionState == WRITE_RESPONSE;
    if (responding && !writeResponse()) return 0;
    // The peer's next request may have come with the last one; no further
    // event would announce it, so it is served now.
    if (!(responding && _connectionState == READ_HEADER && !_header.empty())) break;
  }
  return (_connectionState == WRITE_RESPONSE) ? XmlRpcDispatch::WriteEvent
                                              : XmlRpcDispatch::ReadEvent;
}

bool XmlRpcServerConnection::readHeader() {
  bool eof;
  if (!nbRead(_header, &eof)) {
    if (!_header.empty())
      XmlRpcUtil::error("XmlRpcServerConnection::readHeader: error while reading header (%s).",
                        XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }
  XmlRpcUtil::log(4, "XmlRpcServerConnection::readHeader: read %d bytes.",
                  static_cast<int>(_header.length()));

  const Http::HeaderScan scan = Http::scanHeader(_header, false);
  const std::size_t len = _header.length();

  if (scan.bodyAt == std::string::npos) {
    if (!eof) {
      if (len > Http::MAX_HEADER) {
        XmlRpcUtil::error("XmlRpcServerConnection::readHeader: header too long (%d bytes).",
                          static_cast<int>(len));
        return false;
      }
      return true;
    }
    XmlRpcUtil::log(4, "XmlRpcServerConnection::readHeader: EOF");
    if (!_header.empty())
      XmlRpcUtil::error("XmlRpcServerConnection::readHeader: EOF while reading header");
    return false;
  }

  if (scan.lengthAt == std::string::npos) {
    XmlRpcUtil::error("XmlRpcServerConnection::readHeader: No Content-length specified");
    return false;
  }
  long long length = Http::readLength(_header, scan.lengthAt);
  if (!Http::validLength(length)) {
    XmlRpcUtil::error("XmlRpcServerConnection::readHeader: Invalid Content-length specified (%d).",
                      Http::lengthForMessage(length));
    return false;
  }
  _contentLength = static_cast<int>(length);
  XmlRpcUtil::log(3, "XmlRpcServerConnection::readHeader: specified content length is %d.",
                  _contentLength);

  // Every byte after the header belongs to the body (zero bytes too); the
  // header alone says which protocol and connection the peer wants.
  _request.assign(_header, scan.bodyAt, std::string::npos);
  const std::string header(_header, 0, scan.headerEnd);
  auto valueIs = [&](const char* word) {
    std::size_t n = std::strlen(word);
    return scan.connectionAt != std::string::npos && scan.connectionAt + n <= header.size() &&
           _strnicmp(header.c_str() + scan.connectionAt, word, n) == 0;
  };
  if (header.find("HTTP/1.0") != std::string::npos)
    _keepAlive = valueIs("keep-alive");
  else
    _keepAlive = !valueIs("close");

  XmlRpcUtil::log(3, "KeepAlive: %d", _keepAlive ? 1 : 0);
  _header.clear();
  _connectionState = READ_REQUEST;
  return true;
}

bool XmlRpcServerConnection::readRequest() {
  if (static_cast<int>(_request.length()) < _contentLength) {
    bool eof;
    if (!nbRead(_request, &eof)) {
      XmlRpcUtil::error("XmlRpcServerConnection::readRequest: read error (%s).",
                        XmlRpcSocket::getErrorMsg().c_str());
      return false;
    }
    if (static_cast<int>(_request.length()) < _contentLength) {
      if (eof) {
        XmlRpcUtil::error("XmlRpcServerConnection::readRequest: EOF while reading request");
        return false;
      }
      return true;
    }
  }
  XmlRpcUtil::log(3, "XmlRpcServerConnection::readRequest read %d bytes.",
                  static_cast<int>(_request.length()));
  // Exactly the announced bytes are the request; what follows them is the
  // start of the next one.
  _header.assign(_request, static_cast<std::size_t>(_contentLength), std::string::npos);
  _request.resize(static_cast<std::size_t>(_contentLength));
  _connectionState = WRITE_RESPONSE;
  return true;
}

bool XmlRpcServerConnection::writeResponse() {
  if (_response.empty()) {
    // Only XmlRpcException is a fault the peer hears about; anything else a
    // method throws ends this connection, not the whole server.
    try {
      executeRequest();
    } catch (const std::exception& e) {
      XmlRpcUtil::error("XmlRpcServerConnection::writeResponse: request failed (%s).", e.what());
      return false;
    } catch (...) {
      XmlRpcUtil::error("XmlRpcServerConnection::writeResponse: request failed (unknown).");
      return false;
    }
    _bytesWritten = 0;
    if (_response.empty()) {
      XmlRpcUtil::error("XmlRpcServerConnection::writeResponse: empty response.");
      return false;
    }
  }

  if (!nbWrite(_response, &_bytesWritten)) {
    XmlRpcUtil::error("XmlRpcServerConnection::writeResponse: write error (%s).",
                      XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }
  XmlRpcUtil::log(3, "XmlRpcServerConnection::writeResponse: wrote %d of %d bytes.",
                  _bytesWritten, static_cast<int>(_response.length()));

  if (_bytesWritten == static_cast<int>(_response.length())) {
    _request.clear();
    _response.clear();
    _connectionState = READ_HEADER;
    return _keepAlive;
  }
  return true;
}

void XmlRpcServerConnection::executeRequest() { _response = _server->executeRequest(_request); }

}  // namespace XmlRpc
