/*
 * Makes XML-RPC calls to one server over a connection kept open between calls, driven by the
 * client's own dispatcher. execute() prepares the connection and the request text, then runs the
 * dispatcher, which calls handleEvent on each readiness event. handleEvent steps _connectionState
 * through writing the request, reading the header, reading the body and idle. Once the dispatcher
 * returns, execute() parses the reply only if the state reached idle. _request, _header,
 * _response, _written and _attempts carry one call's progress across events, and _busy refuses a
 * second call while one is running.
 */
#include "XmlRpcClient.h"

#include "XmlRpcHttp.h"
#include "XmlRpcSocket.h"
#include "XmlRpcUtil.h"
#include "xmlrpc_base64.h"

#include <cstring>
#include <iterator>

namespace XmlRpc {

namespace {

const char REQUEST_BEGIN[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<methodCall><methodName>";
const char REQUEST_END_METHODNAME[] = "</methodName>\r\n";
const char PARAMS_TAG[] = "<params>";
const char PARAMS_ETAG[] = "</params>";
const char PARAM_TAG[] = "<param>";
const char PARAM_ETAG[] = "</param>";
const char REQUEST_END[] = "</methodCall>\r\n";

// Tag names without angle brackets, as XmlRpcUtil::findTag and nextTagIs take them when scanning
// the reply.
const char METHODRESPONSE_TAG[] = "methodResponse";
const char PARAMS[] = "params";
const char PARAM[] = "param";
const char FAULT[] = "fault";

// Clears the flag on every way out of the scope, exceptions included.
struct ClearFlagOnExit {
  explicit ClearFlagOnExit(bool& flag) : _flag(flag) {}
  ~ClearFlagOnExit() { _flag = false; }
  bool& _flag;
};

}  // namespace

// ~0u is the descriptor value for "no socket", the same value doConnect checks socket() against;
// keep-open makes the dispatcher drop the source without closing it when a reply completes.
XmlRpcClient::XmlRpcClient(const char* host, int port, const char* uri)
    : XmlRpcSource(~0u, false),
      _host(host),
      _uri((uri && *uri) ? uri : "/RPC2"),
      _port(port) {
  XmlRpcUtil::log(1, "XmlRpcClient new client: host %s, port %d.", host, port);
  setKeepOpen(true);
}

XmlRpcClient::XmlRpcClient(const char* host, int port, const char* login, const char* password,
                           const char* uri)
    : XmlRpcSource(~0u, false),
      _host(host),
      _uri(uri ? uri : "/RPC2"),
      _port(port),
      _login(login ? login : ""),
      _password(password ? password : "") {
  XmlRpcUtil::log(1, "XmlRpcClient new client: host %s, port %d, login %s.", host, port,
                  _login.c_str());
  setKeepOpen(true);
}

// A client whose connect failed has already been closed back to STATE_NONE, so it is not closed
// twice.
XmlRpcClient::~XmlRpcClient() {
  XmlRpcUtil::log(1, "XmlRpcClient dtor client: host %s, port %d.", _host.c_str(), _port);
  if (_connectionState != STATE_NONE) close();
}

// exit() makes a running work() stop after its current pass, and removeSource stops the dispatcher
// watching this client; the state is reset first so the next call reconnects.
void XmlRpcClient::close() {
  XmlRpcUtil::log(4, "XmlRpcClient::close: fd %d.", static_cast<int>(getfd()));
  _connectionState = STATE_NONE;
  _dispatcher.exit();
  _dispatcher.removeSource(this);
  XmlRpcSource::close();
}

// _attempts is reset so that each call gets at most one reconnect in readHeader. A timeout, a read
// or write error, or an except event leaves the state short of STATE_IDLE, so the call returns
// false and the next setupConnection closes the half-used connection.
bool XmlRpcClient::execute(const char* method, XmlRpcValue const& params, XmlRpcValue& result,
                           double timeout) {
  XmlRpcUtil::log(1, "XmlRpcClient::execute: method %s (_connectionState %d).", method,
                  _connectionState);
  if (_busy) return false;
  _busy = true;
  ClearFlagOnExit cf(_busy);

  _attempts = 0;
  _faultReply = false;

  if (!setupConnection()) return false;
  if (!generateRequest(method, params)) return false;

  result.clear();
  _dispatcher.work(timeout);

  if (_connectionState != STATE_IDLE || !parseResponse(result)) return false;

  XmlRpcUtil::log(1, "XmlRpcClient::execute: method %s completed.", method);
  _response.clear();
  return true;
}

// A call that timed out mid-way, for example in STATE_READ_HEADER, is closed here and the next
// call starts on a new connection. The source is removed before it is added because addSource
// appends without checking, and a second entry would be handled twice. readHeader's retry also
// comes through here, from inside a running work().
bool XmlRpcClient::setupConnection() {
  if ((_connectionState != STATE_NONE && _connectionState != STATE_IDLE) || _atEof) close();

  // Between calls the server has nothing to say.  Bytes, an end of stream or
  // an error waiting on the idle connection mean it is out of step with us or
  // gone: start afresh, which is no retry of this call.
  if (_connectionState == STATE_IDLE &&
      (_outOfStep || XmlRpcSocket::idleConnectionDisturbed(getfd())))
    close();
  _outOfStep = false;

  _atEof = false;
  if (_connectionState == STATE_NONE)
    if (!doConnect()) return false;

  _connectionState = STATE_WRITE_REQUEST;
  _written = 0;

  _dispatcher.removeSource(this);
  _dispatcher.addSource(this, XmlRpcDispatch::WriteEvent | XmlRpcDispatch::ExceptEvent);
  return true;
}

// Every failure closes the client, which leaves it in STATE_NONE with no descriptor, so the next
// call tries to connect again.
bool XmlRpcClient::doConnect() {
  unsigned fd = XmlRpcSocket::socket();
  if (fd == ~0u) {
    XmlRpcUtil::error("Error in XmlRpcClient::doConnect: Could not create socket (%s).",
                      XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }
  XmlRpcUtil::log(3, "XmlRpcClient::doConnect: fd %d.", static_cast<int>(fd));
  setfd(fd);

  if (!XmlRpcSocket::setNonBlocking(fd)) {
    close();
    XmlRpcUtil::error(
        "Error in XmlRpcClient::doConnect: Could not set socket to non-blocking IO mode (%s).",
        XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }
  if (!XmlRpcSocket::connect(fd, _host, _port)) {
    close();
    XmlRpcUtil::error("Error in XmlRpcClient::doConnect: Could not connect to server (%s).",
                      XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }
  return XmlRpcSource::doConnect();
}

// An array gives one <param> per element; for example, the array [14070000, "USB"] becomes two
// params. Any other valid value becomes a single param. An invalid value sends no <params> element
// at all. The result is always true.
bool XmlRpcClient::generateRequest(const char* method, XmlRpcValue const& params) {
  std::string body = REQUEST_BEGIN;
  body += method;
  body += REQUEST_END_METHODNAME;

  if (params.valid()) {
    body += PARAMS_TAG;
    if (params.getType() == XmlRpcValue::TypeArray) {
      for (int i = 0; i < params.size(); ++i) {
        body += PARAM_TAG;
        body += params[i].toXml();
        body += PARAM_ETAG;
      }
    } else {
      body += PARAM_TAG;
      body += params.toXml();
      body += PARAM_ETAG;
    }
    body += PARAMS_ETAG;
  }
  body += REQUEST_END;

  std::string header = generateHeader(body);
  XmlRpcUtil::log(4, "XmlRpcClient::generateRequest: header is %d bytes, content-length is %d.",
                  static_cast<int>(header.length()), static_cast<int>(body.length()));
  _request = header + body;
  return true;
}

// Basic authorisation is the base64 of "login:password"; for example, login "a" and password "b"
// give "a:b", which encodes to "YTpi". The line breaks the encoder may insert are dropped because
// a header value must stay on one line. Content-length counts the body's bytes.
std::string XmlRpcClient::generateHeader(std::string const& body) {
  std::string header = "POST " + _uri + " HTTP/1.1\r\nUser-Agent: ";
  header += XMLRPC_VERSION;
  header += "\r\nHost: ";
  header += _host;
  header += ":" + std::to_string(_port) + "\r\n";

  if (!_login.empty()) {
    std::string credentials = _login + ":" + _password;
    std::string encoded;
    xmlrpc_base64<char> encoder;
    int state = 0;
    encoder.put(credentials.begin(), credentials.end(), std::back_inserter(encoded), state,
                crlf());
    header += "Authorization: Basic ";
    for (char c : encoded)
      if (c != '\r' && c != '\n') header += c;
    header += "\r\n";
  }

  header += "Content-Type: text/xml\r\nContent-length: ";
  header += std::to_string(body.length()) + "\r\n\r\n";
  return header;
}

// An except event with nothing written yet is reported as a failed connect. Returning 0 stops the
// dispatcher watching the client, and execute() then fails because the state is not idle.
unsigned XmlRpcClient::handleEvent(unsigned eventType) {
  if (eventType == XmlRpcDispatch::ExceptEvent) {
    if (_connectionState == STATE_WRITE_REQUEST && _written == 0)
      XmlRpcUtil::error("Error in XmlRpcClient::handleEvent: could not connect to server (%s).",
                        XmlRpcSocket::getErrorMsg().c_str());
    else
      XmlRpcUtil::error("Error in XmlRpcClient::handleEvent (state %d): %s.", _connectionState,
                        XmlRpcSocket::getErrorMsg().c_str());
    return 0;
  }

  // The steps fall through within one event, so a request whose last byte has just been written
  // goes straight on to read the header.
  if (_connectionState == STATE_WRITE_REQUEST)
    if (!writeRequest()) return 0;
  if (_connectionState == STATE_READ_HEADER)
    if (!readHeader()) return 0;
  if (_connectionState == STATE_READ_RESPONSE)
    if (!readResponse()) return 0;

  // The return value is the next event mask: write while request bytes remain, read otherwise.
  return (_connectionState == STATE_WRITE_REQUEST) ? XmlRpcDispatch::WriteEvent
                                                   : XmlRpcDispatch::ReadEvent;
}

// nbWrite advances _written across events, so a partial write keeps the state and resumes on the
// next WriteEvent.
bool XmlRpcClient::writeRequest() {
  if (_written == 0)
    XmlRpcUtil::log(5, "XmlRpcClient::writeRequest (attempt %d):\n%s\n", _attempts + 1,
                    _request.c_str());

  if (!nbWrite(_request, &_written)) {
    XmlRpcUtil::error("Error in XmlRpcClient::writeRequest: write error (%s).",
                      XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }
  XmlRpcUtil::log(3, "XmlRpcClient::writeRequest: wrote %d of %d bytes.", _written,
                  static_cast<int>(_request.length()));

  if (_written == static_cast<int>(_request.length())) {
    _header.clear();
    _response.clear();
    _connectionState = STATE_READ_HEADER;
  }
  return true;
}

// _atEof with an empty _header means the server closed the kept-open connection before answering.
// The request is sent once more from its start on a new connection, and _attempts++ == 0 keeps it
// to one retry per call.
bool XmlRpcClient::readHeader() {
  if (!nbRead(_header, &_atEof) || (_atEof && _header.empty())) {
    // The server closed a connection kept open from an earlier call: make
    // the call once more on a new one.
    if (getKeepOpen() && _header.empty() && _attempts++ == 0) {
      XmlRpcUtil::log(4, "XmlRpcClient::readHeader: re-trying connection");
      XmlRpcSource::close();
      _connectionState = STATE_NONE;
      _atEof = false;
      return setupConnection();
    }
    XmlRpcUtil::error("Error in XmlRpcClient::readHeader: error while reading header (%s) on fd %d.",
                      XmlRpcSocket::getErrorMsg().c_str(), static_cast<int>(getfd()));
    return false;
  }

  XmlRpcUtil::log(4, "XmlRpcClient::readHeader: client has read %d bytes",
                  static_cast<int>(_header.length()));
  return parseHeader();
}

// Until the blank line ending the header arrives, reading continues unless the stream ended or the
// header has grown past Http::MAX_HEADER.
bool XmlRpcClient::parseHeader() {
  const Http::HeaderScan scan = Http::scanHeader(_header, true);
  const std::size_t len = _header.length();

  if (scan.bodyAt == std::string::npos) {
    if (_atEof) {
      XmlRpcUtil::error("Error in XmlRpcClient::readHeader: EOF while reading header");
      return false;
    }
    if (len > Http::MAX_HEADER) {
      XmlRpcUtil::error("Error in XmlRpcClient::readHeader: header too long (%d bytes)",
                        static_cast<int>(len));
      return false;
    }
    return true;
  }

  // A reply without Content-length cannot be delimited on a kept-open connection, so it fails the
  // call.
  if (scan.lengthAt == std::string::npos) {
    XmlRpcUtil::error("Error XmlRpcClient::readHeader: No Content-length specified");
    return false;
  }

  long long length = Http::readLength(_header, scan.lengthAt);
  if (!Http::validLength(length)) {
    XmlRpcUtil::error("Error in XmlRpcClient::readHeader: Invalid Content-length specified (%d).",
                      Http::lengthForMessage(length));
    return false;
  }
  _bodyLength = static_cast<int>(length);

  XmlRpcUtil::log(4, "client read content length: %d", _bodyLength);

  // Every byte after the header, zero bytes included: the parser decides
  // what is malformed.
  _response.assign(_header, scan.bodyAt, std::string::npos);
  _header.clear();
  _connectionState = STATE_READ_RESPONSE;
  return true;
}

// Bytes that parseHeader already moved into _response count toward _bodyLength. A body cut short
// by the end of the stream fails the call.
bool XmlRpcClient::readResponse() {
  if (static_cast<int>(_response.length()) < _bodyLength) {
    if (!nbRead(_response, &_atEof)) {
      XmlRpcUtil::error("Error in XmlRpcClient::readResponse: read error (%s).",
                        XmlRpcSocket::getErrorMsg().c_str());
      return false;
    }
    if (static_cast<int>(_response.length()) < _bodyLength) {
      if (_atEof) {
        XmlRpcUtil::error("Error in XmlRpcClient::readResponse: EOF while reading response");
        return false;
      }
      return true;
    }
  }

  // Bytes beyond the announced length belong to nothing we sent, so the next setupConnection
  // closes this connection instead of reusing it.
  _outOfStep = static_cast<int>(_response.length()) > _bodyLength;
  XmlRpcUtil::log(3, "XmlRpcClient::readResponse (read %d bytes)",
                  static_cast<int>(_response.length()));
  XmlRpcUtil::log(5, "response:\n%s", _response.c_str());
  _connectionState = STATE_IDLE;
  return false;  // the reply is complete: stop being watched
}

// The swap leaves _response empty whatever the outcome. A <param/> with no value gives a result of
// 0.
bool XmlRpcClient::parseResponse(XmlRpcValue& result) {
  std::string r;
  r.swap(_response);

  int offset = 0;
  bool emptyTag = false;
  if (!XmlRpcUtil::findTag(METHODRESPONSE_TAG, r, &offset, &emptyTag) || emptyTag) {
    XmlRpcUtil::error(
        "Error in XmlRpcClient::parseResponse: Invalid response - no methodResponse. "
        "Response:\n%s",
        r.c_str());
    return false;
  }

  if (XmlRpcUtil::nextTagIs(PARAMS, r, &offset, &emptyTag) &&
      XmlRpcUtil::nextTagIs(PARAM, r, &offset, &emptyTag)) {
    if (emptyTag) {
      result = 0;
      return true;
    }
    if (!result.fromXml(r, &offset)) {
      XmlRpcUtil::error(
          "Error in XmlRpcClient::parseResponse: Invalid response value. Response:\n%s",
          r.c_str());
      return false;
    }
    return true;
  }
  // A fault is still a successful call, with the fault value in result. An empty or unreadable
  // fault fails the call, yet isFault() still reports true.
  if (XmlRpcUtil::nextTagIs(FAULT, r, &offset, &emptyTag)) {
    _faultReply = true;
    if (emptyTag || !result.fromXml(r, &offset)) {
      result = 0;
      return false;
    }
    return true;
  }

  XmlRpcUtil::error(
      "Error in XmlRpcClient::parseResponse: Invalid response - no param or fault tag. "
      "Response:\n%s",
      r.c_str());
  return false;
}

}  // namespace XmlRpc
