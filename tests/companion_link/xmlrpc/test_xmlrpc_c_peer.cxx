// xmlrpc-c, a C library of its own, as the peer in both directions.
#include "XmlRpcClient.h"
#include "peer_process.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace XmlRpc;
using namespace fixture;

namespace {

// Parses one XML-RPC value element from the start of xml; the advanced offset is discarded.
XmlRpcValue fromXml(const std::string& xml) {
  int offset = 0;
  return XmlRpcValue(xml, &offset);
}

// Identifies the socket behind a descriptor: a new connection is a new
// socket even when it gets the old descriptor number.
ino_t socketId(unsigned fd) {
  struct stat st;
  // An fstat failure gives inode 0.
  return ::fstat(static_cast<int>(fd), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// Runs xmlrpc-c's command-line client against our server on a port the system picks. Each case
// gives the command's arguments, a piece of its expected output and its exit status; both faults
// end with status 1.
TEST(XmlrpcC, CommandCallsOurServer) {
  PeerServer s;
  ASSERT_TRUE(s.server.bindAndListen(0, 5));
  const std::string url = "http://127.0.0.1:" + std::to_string(s.server.getPort()) + "/RPC2";
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int status;
  };
  std::vector<Case> cases = {
      {{"echo", "i/-7"}, "Integer: -7", 0},
      {{"echo", "s/tavik <&>"}, "String: 'tavik <&>'", 0},
      {{"echo", "b/t"}, "Boolean: TRUE", 0},
      {{"echo", "d/14074000"}, "Floating Point: 14074000.000000", 0},
      {{"echo", "n/"}, "Nil", 0},
      {{"fault", "i/7", "s/seven"}, "seven.  (XML-RPC fault code 7)", 1},
      {{"nothing"}, "nothing: unknown method name.  (XML-RPC fault code -1)", 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    std::vector<std::string> argv = {"xmlrpc", url};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    PeerProcess command(argv);
    // Our server runs on this thread, so it is served while the child waits for its answer, for
    // ten seconds at most; serving stops once the child exits.
    serveUntil(s.server, [&] { return !command.running(); }, 10.0);
    std::string output;
    EXPECT_EQ(c.status, command.finish(&output, 1.0));
    EXPECT_NE(std::string::npos, output.find(c.output)) << output;
  }
}

// Starts the xmlrpc-c server, reads the port it prints, and echoes one value of each XML-RPC type
// through our client; each must come back equal, over the one connection.
TEST(XmlrpcC, OurClientCallsAKeepAliveServer) {
  PeerProcess server({XMLRPCC_SERVER});
  int port = server.readPort();
  ASSERT_GT(port, 0);
  XmlRpcClient client("127.0.0.1", port, nullptr);
  const std::vector<std::string> values = {
      "<value><i4>-2147483648</i4></value>",
      "<value><boolean>1</boolean></value>",
      "<value><double>-0.250000</double></value>",
      "<value>a&lt;b&gt;&amp;&apos;&quot;</value>",
      "<value><nil/></value>",
      "<value><dateTime.iso8601>20181005T14:03:07</dateTime.iso8601></value>",
      "<value><base64>AAEC/w==</base64></value>",
      "<value><array><data><value><i4>1</i4></value><value>two</value></data></array></value>",
      "<value><struct><member><name>a</name><value><i4>1</i4></value></member>"
      "<member><name>b</name><value><array><data></data></array></value></member>"
      "</struct></value>",
  };
  ino_t first = 0;
  for (auto& xml : values) {
    XmlRpcValue params, result;
    params[0] = fromXml(xml);
    EXPECT_TRUE(client.execute("echo", params, result, 2.0)) << xml;
    EXPECT_EQ(params[0], result) << xml << "\ncame back as " << result.toXml();
    // Recorded after the first call, once the connection exists; every later call is compared
    // against it.
    if (!first) first = socketId(client.getfd());
    EXPECT_EQ(first, socketId(client.getfd())) << "the connection is kept between calls";
  }
  XmlRpcValue params, result;
  params[0] = 7;
  params[1] = "seven";
  // A fault is still a completed call: execute returns true, and result holds the faultCode and
  // faultString members.
  EXPECT_TRUE(client.execute("fault", params, result, 2.0));
  EXPECT_EQ(XmlRpcValue(7), result["faultCode"]);
  EXPECT_EQ(XmlRpcValue("seven"), result["faultString"]);
}
