#include "XmlRpcServerConnection.h"

#include "XmlRpcDispatch.h"
#include "XmlRpcHttp.h"
#include "XmlRpcServer.h"
#include "XmlRpcSocket.h"
#include "XmlRpcUtil.h"
#include "win_runtime.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>

namespace XmlRpc {

XmlRpcServerConnection::XmlRpcServerConnection(unsigned fd, XmlRpcServer* server,
                                               bool deleteOnClose)
    : XmlRpcSource(fd, deleteOnClose),
      _server(server),
      _connectionState(READ_HEADER),
      _headerStart(0),
      _bodyAt(0),
      _contentLength(0),
      _bytesWritten(0),
      _keepAlive(true) {
  XmlRpcUtil::log(2, "XmlRpcServerConnection: new socket %d.", static_cast<int>(fd));
}

XmlRpcServerConnection::~XmlRpcServerConnection() {
  XmlRpcUtil::log(4, "XmlRpcServerConnection dtor.");
  _server->removeConnection(this);
}

// One event serves one request at most: a peer that pipelines without pause
// must leave the server's other connections their turn, and the caller of
// work() its time limit.
unsigned XmlRpcServerConnection::handleEvent(unsigned /*eventType*/) {
  if (_connectionState == READ_HEADER && !readHeader()) return 0;
  if (_connectionState == READ_REQUEST && !readRequest()) return 0;
  if (_connectionState == WRITE_RESPONSE) {
    if (!writeResponse()) return 0;
    // The peer's next request may have come with this one.
    if (_connectionState == READ_HEADER && _headerStart < _header.size() && !parseHeader(false))
      return 0;
  }
  // A whole request already here gets no readable event of its own, and
  // nothing more is read while it waits.  Its response needs the socket to
  // be writable, so being watched for that brings it back next cycle.
  const bool waiting = _connectionState == READ_REQUEST && bodyComplete();
  return (_connectionState == WRITE_RESPONSE || waiting) ? XmlRpcDispatch::WriteEvent
                                                         : XmlRpcDispatch::ReadEvent;
}

void XmlRpcServerConnection::dropTaken() {
  if (_headerStart == 0) return;
  _header.erase(0, _headerStart);
  _bodyAt -= std::min(_bodyAt, _headerStart);
  _headerStart = 0;
}

bool XmlRpcServerConnection::bodyComplete() const {
  return _header.size() - _bodyAt >= static_cast<std::size_t>(_contentLength);
}

bool XmlRpcServerConnection::readHeader() {
  // Reads stop where a header that has not ended is too long, so the bytes
  // held stay within that cap.
  dropTaken();
  bool eof;
  if (!nbRead(_header, &eof, Http::MAX_HEADER + 1 - std::min(_header.size(), Http::MAX_HEADER))) {
    if (!_header.empty())
      XmlRpcUtil::error("XmlRpcServerConnection::readHeader: error while reading header (%s).",
                        XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }
  XmlRpcUtil::log(4, "XmlRpcServerConnection::readHeader: read %d bytes.",
                  static_cast<int>(_header.length()));
  return parseHeader(eof);
}

bool XmlRpcServerConnection::parseHeader(bool eof) {
  const Http::HeaderScan scan = Http::scanHeader(_header, false, _headerStart);
  const std::size_t len = _header.length() - _headerStart;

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
    if (len)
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
  _bodyAt = scan.bodyAt;
  const std::string_view header(_header.data() + _headerStart, scan.headerEnd - _headerStart);
  auto valueIs = [&](const char* word) {
    std::size_t n = std::strlen(word);
    return scan.connectionAt != std::string::npos && scan.connectionAt + n <= scan.headerEnd &&
           _strnicmp(_header.c_str() + scan.connectionAt, word, n) == 0;
  };
  if (header.find("HTTP/1.0") != std::string_view::npos)
    _keepAlive = valueIs("keep-alive");
  else
    _keepAlive = !valueIs("close");

  XmlRpcUtil::log(3, "KeepAlive: %d", _keepAlive ? 1 : 0);
  _connectionState = READ_REQUEST;
  return true;
}

bool XmlRpcServerConnection::readRequest() {
  if (!bodyComplete()) {
    // Reads stop at the end of this body: what comes after it waits in the
    // socket until this request is answered.
    dropTaken();
    bool eof;
    const std::size_t missing = _bodyAt + static_cast<std::size_t>(_contentLength) - _header.size();
    if (!nbRead(_header, &eof, missing)) {
      XmlRpcUtil::error("XmlRpcServerConnection::readRequest: read error (%s).",
                        XmlRpcSocket::getErrorMsg().c_str());
      return false;
    }
    if (!bodyComplete()) {
      if (eof) {
        XmlRpcUtil::error("XmlRpcServerConnection::readRequest: EOF while reading request");
        return false;
      }
      return true;
    }
  }
  XmlRpcUtil::log(3, "XmlRpcServerConnection::readRequest read %d bytes.", _contentLength);
  // Exactly the announced bytes are the request; what follows them is the
  // start of the next one.
  _request.assign(_header, _bodyAt, static_cast<std::size_t>(_contentLength));
  _headerStart = _bodyAt + static_cast<std::size_t>(_contentLength);
  if (_headerStart == _header.size()) {
    _header.clear();
    _headerStart = _bodyAt = 0;
  }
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
