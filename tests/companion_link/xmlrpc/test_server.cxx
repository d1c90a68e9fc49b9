// The server: its answers to requests, its HTTP handling against a raw
// socket peer, and Python's ServerProxy and MultiCall as its client.
#include "XmlRpcClient.h"
#include "XmlRpcHttp.h"
#include "XmlRpcUtil.h"
#include "peer_process.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace XmlRpc;
using namespace fixture;

namespace {

std::string call(const std::string& method, const std::string& paramsXml) {
  return "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method + "</methodName>\r\n" +
         paramsXml + "</methodCall>\r\n";
}

std::string param(const std::string& valueXml) { return "<param>" + valueXml + "</param>"; }
std::string params(const std::string& inner) { return "<params>" + inner + "</params>"; }

std::string okBody(const std::string& valueXml) {
  return "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t" + valueXml +
         "\r\n</param></params></methodResponse>\r\n";
}

std::string faultXml(int code, const std::string& text) {
  return "<value><struct><member><name>faultCode</name><value><i4>" + std::to_string(code) +
         "</i4></value></member><member><name>faultString</name><value>" + text +
         "</value></member></struct></value>";
}

std::string faultBody(int code, const std::string& text) {
  return "<?xml version=\"1.0\"?>\r\n<methodResponse><fault>\r\n\t" + faultXml(code, text) +
         "\r\n</fault></methodResponse>\r\n";
}

std::string httpOk(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nServer: tavik-xmlrpc 0.8\r\nContent-Type: text/xml\r\n"
         "Content-length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Invalid : XmlRpcServerMethod {
  explicit Invalid(XmlRpcServer* s) : XmlRpcServerMethod("invalid", s) {}
  void execute(XmlRpcValue&, XmlRpcValue&) override {}
};

// A raw loopback client: sends bytes, then reads until the server closes or
// stays quiet for a while.  The first answer may be slow to come on a busy
// machine, so the wait for it is longer than the quiet that ends the reading.
struct RawExchange {
  std::string received;
  bool closedByServer = false;
};

RawExchange talkTo(int port, const std::string& bytes, int quietMs = 300,
                   int firstMs = 2000) {
  RawExchange r;
  int fd = connectLoopback(port);
  if (fd < 0) return r;
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  char buf[4096];
  for (bool first = true;; first = false) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, first ? firstMs : quietMs) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) {
      r.closedByServer = true;
      break;
    }
    r.received.append(buf, size_t(n));
  }
  ::close(fd);
  return r;
}

}  // namespace

// What the server answers, request body in, HTTP response out.
TEST(ServerRequests, AnswersAsATable) {
  XmlRpcServer server;
  Echo echo(&server);
  EchoAll echoAll(&server);
  Fault fault(&server);
  Invalid invalid(&server);
  server.enableIntrospection(true);

  const std::string i7 = "<value><i4>7</i4></value>";
  const std::string mcEntry = "<value><struct><member><name>methodName</name><value>echo</value>"
                              "</member><member><name>params</name><value><array><data>" +
                              i7 + "</data></array></value></member></struct></value>";
  const std::string mcNoParams =
      "<value><struct><member><name>methodName</name><value>echo</value></member></struct></value>";
  auto mcArray = [](const std::string& entries) {
    return "<value><array><data>" + entries + "</data></array></value>";
  };
  struct Case {
    const char* name;
    std::string request;
    std::string body;
  };
  std::vector<Case> cases = {
      {"a method's result", call("echo", params(param(i7))), okBody(i7)},
      {"unknown method", call("nothing", ""), faultBody(-1, "nothing: unknown method name")},
      {"no methodName", "<methodCall></methodCall>", faultBody(-1, ": unknown method name")},
      {"empty params tag: invalid params", call("echo_all", "<params/>"), okBody("<value></value>")},
      {"empty param tag: an empty string", call("echo", params("<param/>")),
       okBody("<value></value>")},
      {"result left invalid", call("invalid", ""), okBody("<value></value>")},
      {"XmlRpcException code 7",
       call("fault", params(param(i7) + param("<value>seven</value>"))), faultBody(7, "seven")},
      {"listMethods", call("system.listMethods", ""),
       okBody("<value><array><data><value>echo</value><value>echo_all</value>"
              "<value>fault</value><value>invalid</value><value>system.listMethods</value>"
              "<value>system.methodHelp</value><value>system.multicall</value>"
              "</data></array></value>")},
      {"methodHelp", call("system.methodHelp", params(param("<value>echo</value>"))),
       okBody("<value>Returns its argument</value>")},
      {"methodHelp without argument", call("system.methodHelp", ""),
       faultBody(-1, "system.methodHelp: Invalid argument type")},
      {"methodHelp of an unknown method",
       call("system.methodHelp", params(param("<value>nothing</value>"))),
       faultBody(-1, "system.methodHelp: Unknown method name")},
      {"multicall with two arguments",
       call("system.multicall", params(param(mcArray(mcEntry)) + param(i7))),
       faultBody(-1, "system.multicall: Invalid argument (expected an array)")},
      {"multicall with a non-array", call("system.multicall", params(param(i7))),
       faultBody(-1, "system.multicall: Invalid argument (expected an array)")},
      {"multicall without argument", call("system.multicall", ""), faultBody(-1, "type error")},
      {"multicall: a bad entry does not stop the others",
       call("system.multicall", params(param(mcArray(mcNoParams + mcEntry)))),
       okBody("<value><array><data>" +
              faultXml(-1,
                       "system.multicall: Invalid argument (expected a struct with members "
                       "methodName and params)") +
              "<value><array><data>" + i7 + "</data></array></value></data></array></value>")},
      {"multicall inside multicall",
       call("system.multicall",
            params(param(mcArray(
                "<value><struct><member><name>methodName</name><value>system.multicall</value>"
                "</member><member><name>params</name><value><array><data>" +
                mcArray(mcEntry) + "</data></array></value></member></struct></value>")))),
       okBody("<value><array><data><value><array><data><value><array><data><value><array><data>" +
              i7 + "</data></array></value></data></array></value></data></array></value>"
                   "</data></array></value>")},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(httpOk(c.body), server.executeRequest(c.request));
  }
}

TEST(ServerRequests, IntrospectionAndMethodRegistry) {
  XmlRpcServer server;
  Echo echo(&server);
  XmlRpcValue list;
  server.listMethods(list);
  EXPECT_EQ(2, list.size()) << "echo and system.multicall";
  server.enableIntrospection(true);
  server.enableIntrospection(false);
  EXPECT_EQ(nullptr, server.findMethod("system.listMethods"));
  server.enableIntrospection(true);  // the same objects come back
  EXPECT_NE(nullptr, server.findMethod("system.methodHelp"));
  {
    // A second method under a used name replaces the first; removal goes by
    // name, so the first one's end removes the second's entry.
    Echo second(&server);
    EXPECT_EQ(&second, server.findMethod("echo"));
  }
  EXPECT_EQ(nullptr, server.findMethod("echo"));
}

// The HTTP side, from a raw socket.
TEST(ServerHttp, RequestsAsATable) {
  XmlRpcServer server;
  Echo echo(&server);
  EchoAll echoAll(&server);
  Crash crash(&server);
  ASSERT_TRUE(server.bindAndListen(0, 5));
  const int port = server.getPort();
  ASSERT_GT(port, 0);

  const std::string i7 = "<value><i4>7</i4></value>";
  const std::string body = call("echo", params(param(i7)));
  const std::string answer = httpOk(okBody(i7));
  auto request = [&](const std::string& extraHeader, const std::string& b,
                     const std::string& version = "HTTP/1.1") {
    return "POST /RPC2 " + version + "\r\nHost: x\r\n" + extraHeader +
           "Content-length: " + std::to_string(b.size()) + "\r\n\r\n" + b;
  };
  // A header of exactly the largest size, blank line included, and one a
  // byte longer: the first still gets the body byte it needs to count as
  // ended, the second is refused.
  auto headerOfSize = [&](std::size_t size) {
    std::string head = "POST /RPC2 HTTP/1.1\r\nContent-length: " + std::to_string(body.size()) +
                       "\r\nX-Pad: ";
    head += std::string(size - head.size() - 4, 'p') + "\r\n\r\n";
    return head;
  };
  const std::string big(100 * 1024, 'x');
  const std::string bigCall = call("echo", params(param("<value>" + big + "</value>")));
  // The body says "HTTP/1.0" and "Connection: close": only the header counts.
  const std::string misleading = call("echo", params(param("<value>HTTP/1.0 Connection: close</value>")));

  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;  // the whole answer; empty for none
    bool closed;           // the server ended the connection
  };
  std::vector<Case> cases = {
      {"HTTP/1.1 stays open", request("", body), answer, false},
      {"HTTP/1.1 with Connection: close", request("Connection: close\r\n", body), answer, true},
      {"HTTP/1.0 is closed", request("", body, "HTTP/1.0"), answer, true},
      {"HTTP/1.0 with keep-alive", request("CONNECTION: Keep-Alive\r\n", body, "HTTP/1.0"),
       answer, false},
      {"words of the header inside the body", request("", misleading),
       httpOk(okBody("<value>HTTP/1.0 Connection: close</value>")), false},
      {"capital CONTENT-LENGTH",
       "POST /RPC2 HTTP/1.1\r\nCONTENT-LENGTH: " + std::to_string(body.size()) + "\r\n\r\n" + body,
       answer, false},
      {"small content-length",
       "POST /RPC2 HTTP/1.1\r\ncontent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
       answer, false},
      {"two requests at once", request("", body) + request("", body), answer + answer, false},
      // Had the first request run on to the second one's bytes, it would
      // have found their parameters as its own.
      {"two requests at once, the first without parameters",
       request("", call("echo_all", "")) + request("", call("echo_all", params(param(i7)))),
       httpOk(okBody("<value></value>")) +
           httpOk(okBody("<value><array><data>" + i7 + "</data></array></value>")),
       false},
      {"a body longer than one read, between two requests",
       request("", body) + request("", bigCall) + request("", body),
       answer + httpOk(okBody("<value>" + big + "</value>")) + answer, false},
      {"a header of the largest size", headerOfSize(Http::MAX_HEADER) + body, answer, false},
      {"a header one byte too long", headerOfSize(Http::MAX_HEADER + 1) + body, "", true},
      {"length 0", "POST / HTTP/1.1\r\nContent-length: 0\r\n\r\n" + body, "", true},
      {"negative length", "POST / HTTP/1.1\r\nContent-length: -20\r\n\r\n" + body, "", true},
      {"length not a number", "POST / HTTP/1.1\r\nContent-length: abc\r\n\r\n" + body, "", true},
      {"length above 16 MiB", "POST / HTTP/1.1\r\nContent-length: 16777217\r\n\r\n" + body, "",
       true},
      {"huge length", "POST / HTTP/1.1\r\nContent-length: 99999999999999999999\r\n\r\n" + body,
       "", true},
      {"no length", "POST / HTTP/1.1\r\nHost: x\r\n\r\n" + body, "", true},
      {"flood without a blank line", std::string(200 * 1024, 'a'), "", true},
      {"a method throws something else", request("", call("crash", "")), "", true},
      {"body cut short", request("", body).substr(0, 120), "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawExchange r;
    serveWhile(server, [&] { r = talkTo(port, c.bytes); });
    EXPECT_EQ(c.expected, r.received);
    EXPECT_EQ(c.closed, r.closedByServer);
  }
  // Still serving after all of that.
  RawExchange r;
  serveWhile(server, [&] { r = talkTo(port, request("", body)); });
  EXPECT_EQ(answer, r.received);
}

TEST(ServerHttp, ShutdownClosesEveryConnection) {
  XmlRpcServer server;
  Echo echo(&server);
  ASSERT_TRUE(server.bindAndListen(0, 5));
  const int port = server.getPort();
  // A connection left open by its client, then the server shuts down; the
  // sanitizer sees any connection that is not deleted.
  RawExchange r;
  serveWhile(server, [&] {
    r = talkTo(port, "POST / HTTP/1.1\r\nContent-length: 10\r\n\r\n<me", 200, 200);
  });
  XmlRpcServer other;
  EXPECT_FALSE(other.bindAndListen(port, 5)) << "the port is taken";
  EXPECT_EQ(~0u, other.getfd());
  server.shutdown();
  EXPECT_EQ(-1, server.getPort());
}

// Python's ServerProxy and MultiCall against our server; every value type
// goes there and back.
TEST(ServerPeer, PythonClient) {
  PeerServer s;
  ASSERT_TRUE(s.server.bindAndListen(0, 5));
  PeerProcess client({python(), peerScript(), "client", std::to_string(s.server.getPort())});
  serveUntil(s.server, [&] { return !client.running(); }, 20.0);
  std::string output;
  EXPECT_EQ(0, client.finish(&output, 1.0)) << output;
}

// Our client and our server, over one connection kept open.
TEST(ServerPeer, OwnClientKeepsOneConnection) {
  PeerServer s;
  ASSERT_TRUE(s.server.bindAndListen(0, 5));
  const int port = s.server.getPort();
  int ok = 0;
  serveWhile(s.server, [&] {
    XmlRpcClient client("127.0.0.1", port, nullptr);
    for (int i = 0; i < 20; ++i) {
      XmlRpcValue params, result;
      params[0] = i;
      if (client.execute("echo", params, result, 1.0) && result == XmlRpcValue(i)) ++ok;
    }
  });
  EXPECT_EQ(20, ok);
}
