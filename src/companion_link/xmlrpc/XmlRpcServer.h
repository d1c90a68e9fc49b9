// An XML-RPC server: listens on a TCP port, accepts HTTP connections, runs
// registered methods, the built-in multicall and, when enabled, the two
// introspection methods.  The program itself never starts one.
#pragma once

#include "XmlRpcDispatch.h"
#include "XmlRpcSource.h"

#include <map>
#include <string>

class ListMethods;
class MethodHelp;

namespace XmlRpc {

class XmlRpcServerConnection;
class XmlRpcServerMethod;
class XmlRpcValue;

class XmlRpcServer : public XmlRpcSource {
public:
  XmlRpcServer();
  // Shuts down, forgets the methods and deletes the introspection methods.
  virtual ~XmlRpcServer();

  static const std::string METHODNAME;
  static const std::string PARAMS;
  static const std::string FAULTCODE;
  static const std::string FAULTSTRING;

  // A method of the same name is replaced.
  void addMethod(XmlRpcServerMethod* method);
  // Removal goes by the method's name, whichever object that name holds.
  void removeMethod(XmlRpcServerMethod* method);
  void removeMethod(const std::string& methodName);
  XmlRpcServerMethod* findMethod(const std::string& name) const;

  void enableIntrospection(bool enabled = true);
  void listMethods(XmlRpcValue& result);

  bool bindAndListen(int port, int backlog = 5);
  int getPort();

  // Serves for timeout seconds, negative for no limit.
  void work(double timeout);
  // Makes work() return after its current cycle; a method may call it.
  void exit();
  // Closes the listening socket and every connection (which are deleted).
  void shutdown();

  unsigned handleEvent(unsigned eventType) override;

  // The whole HTTP response to one request body.
  virtual std::string executeRequest(const std::string& request);
  virtual void removeConnection(XmlRpcServerConnection* connection);

protected:
  virtual void acceptConnection();
  virtual XmlRpcServerConnection* createConnection(unsigned socket);
  virtual void dispatchConnection(XmlRpcServerConnection* connection);

  std::string parseRequest(const std::string& request, XmlRpcValue& params);
  bool executeMethod(const std::string& methodName, XmlRpcValue& params, XmlRpcValue& result);
  bool executeMulticall(const std::string& methodName, XmlRpcValue& params,
                        XmlRpcValue& result);

  std::string generateResponse(const std::string& resultXml);
  std::string generateFaultResponse(const std::string& errorMsg, int errorCode = -1);
  std::string generateHeader(const std::string& body);

  static const char METHODNAME_TAG[];
  static const char PARAMS_TAG[];
  static const char PARAM_TAG[];

  bool _introspectionEnabled;
  XmlRpcDispatch _disp;
  typedef std::map<std::string, XmlRpcServerMethod*> MethodMap;
  MethodMap _methods;
  ::ListMethods* _listMethods;
  ::MethodHelp* _methodHelp;
};

}  // namespace XmlRpc
