/*
 * Serves XML-RPC on its own dispatcher. The listening socket is one source, whose read events
 * accept connections, and each connection is a further source of that dispatcher. Each request
 * body a connection reads comes back through executeRequest, which parses the method name and
 * parameters, runs a registered method or the built-in multicall, and wraps the result, or an
 * XmlRpcException, in an HTTP response. Registered methods are never deleted here; only the two
 * introspection objects are the server's own.
 */
#include "XmlRpcServer.h"

#include "XmlRpcException.h"
#include "XmlRpcServerConnection.h"
#include "XmlRpcServerMethod.h"
#include "XmlRpcSocket.h"
#include "XmlRpcUtil.h"
#include "XmlRpcValue.h"

namespace XmlRpc {

// Member names of the structs in multicall entries and fault replies; the _TAG arrays below are
// the element names parseRequest looks for.
const std::string XmlRpcServer::METHODNAME = "methodName";
const std::string XmlRpcServer::PARAMS = "params";
const std::string XmlRpcServer::FAULTCODE = "faultCode";
const std::string XmlRpcServer::FAULTSTRING = "faultString";

const char XmlRpcServer::METHODNAME_TAG[] = "methodName";
const char XmlRpcServer::PARAMS_TAG[] = "params";
const char XmlRpcServer::PARAM_TAG[] = "param";

}  // namespace XmlRpc

using namespace XmlRpc;

namespace {
const std::string LIST_METHODS = "system.listMethods";
const std::string METHOD_HELP = "system.methodHelp";
const std::string MULTICALL = "system.multicall";
}  // namespace

// The introspection methods.
class ListMethods : public XmlRpcServerMethod {
public:
  explicit ListMethods(XmlRpcServer* s) : XmlRpcServerMethod(LIST_METHODS, s) {}
  // Its parameters are ignored; the answer is the server's method list.
  void execute(XmlRpcValue&, XmlRpcValue& result) override { _server->listMethods(result); }
  std::string help() override { return "List all methods available on a server as an array of strings"; }
};

class MethodHelp : public XmlRpcServerMethod {
public:
  explicit MethodHelp(XmlRpcServer* s) : XmlRpcServerMethod(METHOD_HELP, s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    const XmlRpcValue& args = params;
    // The first parameter must be a string naming a method; system.multicall is not in the map, so
    // asking for its help gives the unknown-name fault.
    if (args.getType() != XmlRpcValue::TypeArray || args.size() < 1 ||
        args[0].getType() != XmlRpcValue::TypeString)
      throw XmlRpcException(METHOD_HELP + ": Invalid argument type");
    XmlRpcServerMethod* m = _server->findMethod(params[0]);
    if (!m) throw XmlRpcException(METHOD_HELP + ": Unknown method name");
    result = XmlRpcValue(m->help());
  }
  std::string help() override { return "Retrieve the help string for a named method"; }
};

namespace XmlRpc {

// The source starts with ~0u, the value socket() returns on failure, so no descriptor is held
// before bindAndListen; deleteOnClose is false.
XmlRpcServer::XmlRpcServer()
    : XmlRpcSource(~0u, false),
      _introspectionEnabled(false),
      _listMethods(nullptr),
      _methodHelp(nullptr) {}

XmlRpcServer::~XmlRpcServer() {
  // Closes the listener and all connections first; registered methods are only forgotten, while
  // the two introspection objects are deleted.
  shutdown();
  _methods.clear();
  delete _listMethods;
  delete _methodHelp;
}

void XmlRpcServer::addMethod(XmlRpcServerMethod* method) { _methods[method->name()] = method; }

void XmlRpcServer::removeMethod(XmlRpcServerMethod* method) { _methods.erase(method->name()); }

void XmlRpcServer::removeMethod(const std::string& methodName) { _methods.erase(methodName); }

XmlRpcServerMethod* XmlRpcServer::findMethod(const std::string& name) const {
  MethodMap::const_iterator i = _methods.find(name);
  return i == _methods.end() ? nullptr : i->second;
}

bool XmlRpcServer::bindAndListen(int port, int backlog) {
  unsigned fd = XmlRpcSocket::socket();
  if (fd == ~0u) {
    XmlRpcUtil::error("XmlRpcServer::bindAndListen: Could not create socket (%s).",
                      XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }
  // The descriptor is stored before any option is set, so that close() below releases it whichever
  // of the four steps fails.
  setfd(fd);

  const char* failure = nullptr;
  if (!XmlRpcSocket::setNonBlocking(fd))
    failure = "XmlRpcServer::bindAndListen: Could not set socket to non-blocking input mode (%s).";
  else if (!XmlRpcSocket::setReuseAddr(fd))
    failure = "XmlRpcServer::bindAndListen: Could not set SO_REUSEADDR socket option (%s).";
  else if (!XmlRpcSocket::bind(fd, port))
    failure = "XmlRpcServer::bindAndListen: Could not bind to specified port (%s).";
  else if (!XmlRpcSocket::listen(fd, backlog))
    failure = "XmlRpcServer::bindAndListen: Could not set socket in listening mode (%s).";
  if (failure) {
    close();
    XmlRpcUtil::error(failure, XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }

  XmlRpcUtil::log(2, "XmlRpcServer::bindAndListen: server listening on port %d fd %d", port,
                  static_cast<int>(fd));
  // Only a fully set-up listener joins the dispatcher, watched for reads, which on a listening
  // socket signal waiting connections.
  _disp.addSource(this, XmlRpcDispatch::ReadEvent);
  return true;
}

int XmlRpcServer::getPort() { return XmlRpcSocket::getPort(getfd()); }

void XmlRpcServer::work(double timeout) {
  XmlRpcUtil::log(2, "XmlRpcServer::work: waiting for a connection");
  _disp.work(timeout);
}

void XmlRpcServer::exit() { _disp.exit(); }

void XmlRpcServer::shutdown() { _disp.clear(); }

unsigned XmlRpcServer::handleEvent(unsigned) {
  acceptConnection();
  return XmlRpcDispatch::ReadEvent;
}

void XmlRpcServer::acceptConnection() {
  unsigned s = XmlRpcSocket::accept(getfd());
  XmlRpcUtil::log(2, "XmlRpcServer::acceptConnection: socket %d", static_cast<int>(s));
  if (s == ~0u) {
    XmlRpcUtil::error("XmlRpcServer::acceptConnection: Could not accept connection (%s).",
                      XmlRpcSocket::getErrorMsg().c_str());
    return;
  }
  // A socket that cannot be made non-blocking is closed here, since no source holds it yet.
  if (!XmlRpcSocket::setNonBlocking(s)) {
    XmlRpcSocket::close(s);
    XmlRpcUtil::error(
        "XmlRpcServer::acceptConnection: Could not set socket to non-blocking input mode (%s).",
        XmlRpcSocket::getErrorMsg().c_str());
    return;
  }
  XmlRpcUtil::log(2, "XmlRpcServer::acceptConnection: creating a connection");
  XmlRpcServerConnection* c = createConnection(s);
  if (c) dispatchConnection(c);
}

XmlRpcServerConnection* XmlRpcServer::createConnection(unsigned s) {
  // With deleteOnClose true the connection is deleted when it closes, and its destructor calls
  // removeConnection to leave the dispatcher.
  return new XmlRpcServerConnection(s, this, true);
}

void XmlRpcServer::dispatchConnection(XmlRpcServerConnection* c) {
  _disp.addSource(c, XmlRpcDispatch::ReadEvent);
}

void XmlRpcServer::removeConnection(XmlRpcServerConnection* c) { _disp.removeSource(c); }

void XmlRpcServer::enableIntrospection(bool enabled) {
  if (_introspectionEnabled == enabled) return;
  _introspectionEnabled = enabled;
  if (enabled) {
    if (!_listMethods) {
      _listMethods = new ListMethods(this);
      _methodHelp = new MethodHelp(this);
    } else {
      addMethod(_listMethods);
      addMethod(_methodHelp);
    }
  } else {
    // Removal goes by name; the objects stay allocated for a later enable and are deleted only by
    // the destructor.
    removeMethod(LIST_METHODS);
    removeMethod(METHOD_HELP);
  }
}

void XmlRpcServer::listMethods(XmlRpcValue& result) {
  int i = 0;
  result.clear();
  // One slot more than the map holds, for system.multicall, which executeMulticall answers without
  // being registered: with methods a and b the list is a, b, system.multicall, in the map's name
  // order.
  result.setSize(static_cast<int>(_methods.size()) + 1);
  for (MethodMap::iterator it = _methods.begin(); it != _methods.end(); ++it)
    result[i++] = it->first;
  result[i] = XmlRpcValue(MULTICALL);
}

std::string XmlRpcServer::executeRequest(const std::string& request) {
  XmlRpcValue params, resultValue;
  // A request without a methodName element yields an empty name and no parameters, which normally
  // ends in the fault ": unknown method name".
  std::string methodName = parseRequest(request, params);
  XmlRpcUtil::log(2, "XmlRpcServer::executeRequest: server calling method '%s'",
                  methodName.c_str());

  std::string response;
  try {
    // A registered method is tried first, so one registered as system.multicall replaces the
    // built-in.
    if (!executeMethod(methodName, params, resultValue) &&
        !executeMulticall(methodName, params, resultValue))
      response = generateFaultResponse(methodName + ": unknown method name");
    else
      response = generateResponse(resultValue.toXml());
  } catch (const XmlRpcException& fault) {
    XmlRpcUtil::log(2, "XmlRpcServer::executeRequest: fault %s.", fault.getMessage().c_str());
    // Only XmlRpcException becomes a fault reply, carrying its own code; anything else propagates
    // to the caller.
    response = generateFaultResponse(fault.getMessage(), fault.getCode());
  }
  return response;
}

std::string XmlRpcServer::parseRequest(const std::string& request, XmlRpcValue& params) {
  int offset = 0;
  std::string methodName;
  if (!XmlRpcUtil::parseTag(METHODNAME_TAG, request, &offset, &methodName)) return methodName;

  bool emptyTag = false;
  if (XmlRpcUtil::findTag(PARAMS_TAG, request, &offset, &emptyTag) && !emptyTag) {
    int nArgs = 0;
    // Each param element becomes the next entry, so params becomes an array indexed from 0; an
    // empty param element gives an empty string.
    while (XmlRpcUtil::nextTagIs(PARAM_TAG, request, &offset, &emptyTag)) {
      if (emptyTag) {
        params[nArgs] = "";
      } else {
        params[nArgs] = XmlRpcValue(request, &offset);
        XmlRpcUtil::nextTagIsEnd(PARAM_TAG, request, &offset);
      }
      ++nArgs;
    }
    XmlRpcUtil::nextTagIsEnd(PARAMS_TAG, request, &offset);
  }
  return methodName;
}

bool XmlRpcServer::executeMethod(const std::string& methodName, XmlRpcValue& params,
                                 XmlRpcValue& result) {
  XmlRpcServerMethod* method = findMethod(methodName);
  if (!method) return false;
  method->execute(params, result);
  // A method that leaves result unset still answers with an empty string, so the response always
  // holds a value.
  if (!result.valid()) result = "";
  return true;
}

bool XmlRpcServer::executeMulticall(const std::string& methodName, XmlRpcValue& params,
                                    XmlRpcValue& result) {
  if (methodName != MULTICALL) return false;

  const XmlRpcValue& args = params;
  // Exactly one parameter, an array of call structs, is accepted; anything else is a single fault
  // for the whole request.
  if (args.size() != 1 || args[0].getType() != XmlRpcValue::TypeArray)
    throw XmlRpcException(MULTICALL + ": Invalid argument (expected an array)");

  int nc = params[0].size();
  result.clear();
  result.setSize(nc);

  for (int i = 0; i < nc; ++i) {
    XmlRpcValue& call = params[0][i];
    // A malformed entry becomes a fault struct in its own slot, and the other calls still run.
    if (!call.hasMember(METHODNAME) || !call.hasMember(PARAMS)) {
      result[i][FAULTCODE] = -1;
      result[i][FAULTSTRING] =
          MULTICALL + ": Invalid argument (expected a struct with members methodName and params)";
      continue;
    }

    const std::string& name = call[METHODNAME];
    XmlRpcValue methodParams = call[PARAMS];
    XmlRpcValue resultValue;
    // A successful call is reported as a one-element array holding its result, a failed one as a
    // fault struct: for a call to a returning 5 and a call to an unknown b, the result is [[5],
    // {faultCode -1, faultString "b: unknown method name"}].
    resultValue.setSize(1);
    try {
      if (!executeMethod(name, methodParams, resultValue[0]) &&
          !executeMulticall(name, methodParams, resultValue[0])) {
        result[i][FAULTCODE] = -1;
        result[i][FAULTSTRING] = name + ": unknown method name";
      } else {
        result[i] = resultValue;
      }
    } catch (const XmlRpcException& fault) {
      // A fault thrown by one call stays in its slot with the exception's code, so the later calls
      // still run.
      result[i].clear();
      result[i][FAULTCODE] = fault.getCode();
      result[i][FAULTSTRING] = fault.getMessage();
    }
  }
  return true;
}

std::string XmlRpcServer::generateResponse(const std::string& resultXml) {
  const char RESPONSE_1[] =
      "<?xml version=\"1.0\"?>\r\n"
      "<methodResponse><params><param>\r\n\t";
  const char RESPONSE_2[] = "\r\n</param></params></methodResponse>\r\n";

  std::string body = RESPONSE_1 + resultXml + RESPONSE_2;
  std::string response = generateHeader(body) + body;
  XmlRpcUtil::log(5, "XmlRpcServer::generateResponse:\n%s\n", response.c_str());
  return response;
}

std::string XmlRpcServer::generateHeader(const std::string& body) {
  // Faults use this header too, so every reply is 200 OK and errors travel only in the body.
  std::string header = "HTTP/1.1 200 OK\r\nServer: ";
  header += XMLRPC_VERSION;
  header += "\r\nContent-Type: text/xml\r\nContent-length: ";
  // Content-length counts the body's bytes: a 120-byte body gives "Content-length: 120".
  header += std::to_string(body.size()) + "\r\n\r\n";
  return header;
}

std::string XmlRpcServer::generateFaultResponse(const std::string& errorMsg, int errorCode) {
  const char RESPONSE_1[] =
      "<?xml version=\"1.0\"?>\r\n"
      "<methodResponse><fault>\r\n\t";
  const char RESPONSE_2[] = "\r\n</fault></methodResponse>\r\n";

  XmlRpcValue faultStruct;
  // Without an explicit code the fault carries -1, the default of errorCode.
  faultStruct[FAULTCODE] = errorCode;
  faultStruct[FAULTSTRING] = errorMsg;
  std::string body = RESPONSE_1 + faultStruct.toXml() + RESPONSE_2;
  return generateHeader(body) + body;
}

}  // namespace XmlRpc
