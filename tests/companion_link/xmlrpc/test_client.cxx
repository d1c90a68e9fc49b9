// The client against independent peers (Python's xmlrpc.server) and against
// a scripted raw-socket peer that answers the way real servers sometimes do.
#include "XmlRpcClient.h"
#include "XmlRpcDispatch.h"
#include "XmlRpcUtil.h"
#include "peer_process.h"
#include "raw_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace XmlRpc;

namespace {

XmlRpcValue fromXml(const std::string& xml) {
  int offset = 0;
  XmlRpcValue v(xml, &offset);
  EXPECT_TRUE(v.valid()) << xml;
  return v;
}

double now() {
  XmlRpcDispatch d;
  return d.getTime();
}

// Keeps the texts the client reports, so a test can tell which way it failed.
struct ErrorLog : XmlRpcErrorHandler {
  std::vector<std::string> texts;
  XmlRpcErrorHandler* saved;
  ErrorLog() : saved(_errorHandler) { _errorHandler = this; }
  ~ErrorLog() override { _errorHandler = saved; }
  void error(const char* msg) override { texts.push_back(msg); }
  std::string all() const {
    std::string s;
    for (auto& t : texts) s += t + "\n";
    return s;
  }
};

const char OK_BODY_XML[] = "<value><i4>7</i4></value>";

}  // namespace

TEST(ClientRequest, ExactBytes) {
  struct Case {
    const char* method;
    XmlRpcValue params;
    std::string body;
  };
  XmlRpcValue two;
  two[0] = "a";
  two[1] = 2;
  const std::string decl = "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>";
  std::vector<Case> cases = {
      {"main.tx", XmlRpcValue(), decl + "main.tx</methodName>\r\n</methodCall>\r\n"},
      {"rig.set_name", XmlRpcValue("tavik"),
       decl + "rig.set_name</methodName>\r\n<params><param><value>tavik</value></param>"
              "</params></methodCall>\r\n"},
      {"rig.set_frequency", XmlRpcValue(14074000.0),
       decl + "rig.set_frequency</methodName>\r\n<params><param><value><double>"
              "14074000.000000</double></value></param></params></methodCall>\r\n"},
      // The elements of an array are separate parameters.
      {"rig.set_modes", two,
       decl + "rig.set_modes</methodName>\r\n<params><param><value>a</value></param>"
              "<param><value><i4>2</i4></value></param></params></methodCall>\r\n"},
  };
  std::vector<PeerScript> scripts(1);
  for (size_t i = 0; i < cases.size(); ++i) {
    scripts[0].push_back(readRequest());
    scripts[0].push_back(send(httpReply(responseBody(OK_BODY_XML))));
  }
  RawPeer peer(scripts);
  XmlRpcClient client("127.0.0.1", peer.port(), nullptr);
  for (auto& c : cases) {
    XmlRpcValue result;
    EXPECT_TRUE(client.execute(c.method, c.params, result, 1.0)) << c.method;
    EXPECT_EQ(XmlRpcValue(7), result);
  }
  auto requests = peer.requests();
  ASSERT_EQ(cases.size(), requests.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string header = "POST /RPC2 HTTP/1.1\r\nUser-Agent: tavik-xmlrpc 0.8\r\nHost: 127.0.0.1:" +
                         std::to_string(peer.port()) +
                         "\r\nContent-Type: text/xml\r\nContent-length: " +
                         std::to_string(cases[i].body.size()) + "\r\n\r\n";
    EXPECT_EQ(header + cases[i].body, requests[i]);
  }
  EXPECT_EQ(84u, cases[0].body.size());
  EXPECT_EQ(141u, cases[1].body.size());
  EXPECT_EQ(1, peer.accepted()) << "one connection serves every call";
}

TEST(ClientRequest, BasicAuthorisationLine) {
  RawPeer peer({{readRequest(), send(httpReply(responseBody(OK_BODY_XML)))}});
  XmlRpcClient client("127.0.0.1", peer.port(), "Aladdin", "open sesame", "/x");
  XmlRpcValue result;
  EXPECT_TRUE(client.execute("m", XmlRpcValue(), result, 1.0));
  auto requests = peer.requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(0u, requests[0].find("POST /x HTTP/1.1\r\n"));
  EXPECT_NE(std::string::npos,
            requests[0].find("\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"));
}

// Every value type goes out and comes back unchanged through Python's
// server, over a new connection per call (HTTP/1.0) and over one kept open.
TEST(ClientPeer, PythonServerRoundTripsEveryType) {
  const std::vector<std::string> values = {
      "<value><i4>-2147483648</i4></value>",
      "<value><i4>2147483647</i4></value>",
      "<value><boolean>1</boolean></value>",
      "<value><boolean>0</boolean></value>",
      "<value><double>-0.250000</double></value>",
      "<value><double>14074000.000000</double></value>",
      "<value></value>",
      "<value>a&lt;b&gt;&amp;&apos;&quot; tab\there</value>",
      "<value><nil/></value>",
      "<value><dateTime.iso8601>20181005T14:03:07</dateTime.iso8601></value>",
      "<value><base64>AAEC/w==</base64></value>",
      "<value><array><data></data></array></value>",
      "<value><array><data><value><i4>1</i4></value><value>two</value>"
      "<value><array><data><value><nil/></value></data></array></value></data></array></value>",
      "<value><struct></struct></value>",
      "<value><struct><member><name>a</name><value><i4>1</i4></value></member>"
      "<member><name>b&amp;c</name><value><struct><member><name>d</name>"
      "<value><boolean>1</boolean></value></member></struct></value></member></struct></value>",
  };
  for (bool http11 : {false, true}) {
    SCOPED_TRACE(http11 ? "HTTP/1.1" : "HTTP/1.0");
    std::vector<std::string> argv = {python(), peerScript(), "server"};
    if (http11) argv.push_back("--http11");
    PeerProcess server(argv);
    int port = server.readPort();
    ASSERT_GT(port, 0);
    XmlRpcClient client("127.0.0.1", port, nullptr);
    for (auto& xml : values) {
      XmlRpcValue sent = fromXml(xml), got;
      XmlRpcValue params;
      params[0] = sent;
      EXPECT_TRUE(client.execute("echo", params, got, 2.0)) << xml;
      EXPECT_EQ(sent, got) << xml << "\ncame back as " << got.toXml();
    }
    XmlRpcValue params, got;
    params[0] = 1;
    params[1] = "x";
    EXPECT_TRUE(client.execute("echo_all", params, got, 2.0));
    EXPECT_EQ(params, got);

    // A fault is a successful call that carries the fault.
    params.clear();
    params[0] = 7;
    params[1] = "seven";
    EXPECT_TRUE(client.execute("fault", params, got, 2.0));
    ASSERT_EQ(XmlRpcValue::TypeStruct, got.getType());
    EXPECT_EQ(XmlRpcValue(7), got["faultCode"]);
    EXPECT_EQ(XmlRpcValue("seven"), got["faultString"]);
  }
}

TEST(ClientPeer, UnreachableServerFailsAtOnce) {
  int port;
  {
    RawPeer gone({});
    port = gone.port();
  }
  ErrorLog errors;
  for (const char* host : {"127.0.0.1", "no-such-host.invalid"}) {
    SCOPED_TRACE(host);
    XmlRpcClient client(host, port, nullptr);
    XmlRpcValue result;
    double t0 = now();
    EXPECT_FALSE(client.execute("main.tx", XmlRpcValue(), result, 1.0));
    EXPECT_LT(now() - t0, 0.5);
    // The next call closes the failed attempt's socket and tries again.
    EXPECT_FALSE(client.execute("main.tx", XmlRpcValue(), result, 1.0));
  }
  EXPECT_NE(std::string::npos, errors.all().find("could not connect to server (error " +
                                                 std::to_string(ECONNREFUSED) + ")"))
      << errors.all();
  EXPECT_NE(std::string::npos, errors.all().find("Could not connect to server")) << errors.all();
}

// Replies that real or broken servers send.  Each call ends within its time
// limit, true or false as stated, and never kills the process.
TEST(ClientHostile, RepliesAsATable) {
  const std::string okBody = responseBody(OK_BODY_XML);
  const std::string okReply = httpReply(okBody);
  const std::string okHeaderOnly = okReply.substr(0, okReply.size() - okBody.size());
  std::string withNul = okBody;
  withNul[withNul.find("<i4>") + 1] = '\0';

  struct Case {
    const char* name;
    std::vector<PeerScript> scripts;
    bool ok;
    double within;  // seconds
  };
  const double SOON = 0.5, LIMIT = 1.25;
  std::vector<Case> cases = {
      {"never answers", {{readRequest(), drain(1500)}}, false, LIMIT},
      {"stalls after the header", {{readRequest(), send(okHeaderOnly), drain(1500)}}, false, LIMIT},
      {"answers after 0.6 s", {{readRequest(), pause(600), send(okReply)}}, true, LIMIT},
      {"header and body apart", {{readRequest(), send(okHeaderOnly), pause(50), send(okBody)}},
       true, SOON},
      {"100 Continue first",
       {{readRequest(), send("HTTP/1.1 100 Continue\r\n\r\n" + okReply)}}, true, SOON},
      {"capital CONTENT-LENGTH",
       {{readRequest(), send("HTTP/1.1 200 OK\r\nCONTENT-LENGTH: " +
                             std::to_string(okBody.size()) + "\r\n\r\n" + okBody)}},
       true, SOON},
      {"no blank after the colon",
       {{readRequest(), send("HTTP/1.1 200 OK\r\nContent-length:" +
                             std::to_string(okBody.size()) + "\r\n\r\n" + okBody)}},
       false, SOON},
      {"status 500 with a good body", {{readRequest(), send(httpReply(okBody, "500 Oops"))}},
       true, SOON},
      {"huge length",
       {{readRequest(), send("HTTP/1.1 200 OK\r\nContent-length: 99999999999999\r\n\r\nx"),
         drain(1500)}},
       false, SOON},
      {"just above 16 MiB",
       {{readRequest(), send("HTTP/1.1 200 OK\r\nContent-length: 16777217\r\n\r\nx"),
         drain(1500)}},
       false, SOON},
      {"negative length",
       {{readRequest(), send("HTTP/1.1 200 OK\r\nContent-length: -5\r\n\r\nx"), drain(1500)}},
       false, SOON},
      {"body cut short, then closed",
       {{readRequest(), send(okReply.substr(0, okReply.size() - 10)), closeConnection()}}, false,
       SOON},
      {"flood without a blank line",
       {{readRequest(), send(std::string(2 * 1024 * 1024, 'a')), drain(1500)}}, false, SOON},
      {"zero byte inside the body", {{readRequest(), send(httpReply(withNul)), drain(1500)}},
       false, SOON},
      {"not XML-RPC", {{readRequest(), send(httpReply("<html>no</html>")), drain(1500)}}, false,
       SOON},
      {"closes without a word", {{readRequest(), closeConnection()}, {readRequest(), drain(1500)}},
       false, LIMIT},
      {"empty param",
       {{readRequest(), send(httpReply("<methodResponse><params><param/></params>"
                                       "</methodResponse>"))}},
       true, SOON},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorLog errors;
    RawPeer peer(c.scripts);
    XmlRpcClient client("127.0.0.1", peer.port(), nullptr);
    XmlRpcValue result;
    double t0 = now();
    EXPECT_EQ(c.ok, client.execute("main.tx", XmlRpcValue(), result, 1.0)) << errors.all();
    EXPECT_LT(now() - t0, c.within);
    if (c.ok) {
      EXPECT_TRUE(result.valid());
    }
  }
}

// What happens to a connection kept open between two calls.
TEST(ClientHostile, BetweenCalls) {
  const std::string okReply = httpReply(responseBody(OK_BODY_XML));
  struct Case {
    const char* name;
    std::vector<PeerScript> scripts;
    int settled;  // steps the peer has taken before the second call starts
    int connections;
  };
  std::vector<Case> cases = {
      {"kept open", {{readRequest(), send(okReply), readRequest(), send(okReply)}}, 2, 1},
      {"FIN after the reply",
       {{readRequest(), send(okReply), closeConnection()}, {readRequest(), send(okReply)}}, 3, 2},
      {"RST after the reply",
       {{readRequest(), send(okReply), pause(50), resetConnection()},
        {readRequest(), send(okReply)}},
       4, 2},
      // The FIN comes only after the second request went out: the call is
      // made once more on a new connection.
      {"closed while the call was on its way",
       {{readRequest(), send(okReply), readRequest(), closeConnection()},
        {readRequest(), send(okReply)}},
       2, 2},
      // Bytes after the reply's body: the connection is out of step and is
      // replaced, which is not the call's one retry, so the retry is still
      // there when the new connection is closed on it.
      {"extra bytes with the body",
       {{readRequest(), send(okReply + "HTTP/1.1 200 OK\r\n")},
        {readRequest(), closeConnection()},
        {readRequest(), send(okReply)}},
       2, 3},
      {"extra bytes after the body",
       {{readRequest(), send(okReply), pause(20), send("HTTP/1.1 200 OK\r\n")},
        {readRequest(), closeConnection()},
        {readRequest(), send(okReply)}},
       4, 3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorLog errors;
    RawPeer peer(c.scripts);
    XmlRpcClient client("127.0.0.1", peer.port(), nullptr);
    XmlRpcValue result;
    EXPECT_TRUE(client.execute("rig.take_control", XmlRpcValue(), result, 1.0)) << errors.all();
    ASSERT_TRUE(peer.waitForSteps(c.settled, 3000));
    ::usleep(20 * 1000);  // the peer's last packet crosses loopback
    double t0 = now();
    EXPECT_TRUE(client.execute("main.rx", XmlRpcValue(), result, 1.0)) << errors.all();
    EXPECT_LT(now() - t0, 0.5);
    EXPECT_EQ(XmlRpcValue(7), result);
    EXPECT_EQ(c.connections, peer.accepted());
  }
}

// A call made while one runs on the same client (from inside its loop) is
// refused and leaves the running one alone; afterwards calls work again.
TEST(ClientRequest, NoSecondCallWhileOneRuns) {
  struct Reentrant : XmlRpcClient {
    using XmlRpcClient::XmlRpcClient;
    int inner = -1;
    bool readHeader() override {
      if (inner < 0) {
        XmlRpcValue r;
        inner = execute("inner", XmlRpcValue(), r, 0.1) ? 1 : 0;
      }
      return XmlRpcClient::readHeader();
    }
  };
  const std::string okReply = httpReply(responseBody(OK_BODY_XML));
  RawPeer peer({{readRequest(), send(okReply), readRequest(), send(okReply)}});
  Reentrant client("127.0.0.1", peer.port(), nullptr);
  XmlRpcValue result;
  EXPECT_TRUE(client.execute("outer", XmlRpcValue(), result, 1.0));
  EXPECT_EQ(0, client.inner);
  EXPECT_TRUE(client.execute("next", XmlRpcValue(), result, 1.0));
  EXPECT_EQ(2u, peer.requests().size());
}
