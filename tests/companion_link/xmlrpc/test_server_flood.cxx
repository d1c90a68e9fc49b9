// A client that pipelines requests without pause, and reads the answers as
// they come, must not keep the server to itself: the server's time limit
// holds, another client is answered meanwhile, what the server buffers stays
// within its header and body caps, and every pipelined request is answered,
// in order.
#include "XmlRpcHttp.h"
#include "XmlRpcServerConnection.h"
#include "pipelining_client.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace XmlRpc;
using namespace fixture;
using namespace pipelining;

namespace {

// Notes after each event how many bytes the connection holds of what its
// peer sent: the header text (with whatever came behind it) and the request.
struct ProbedConnection : XmlRpcServerConnection {
  ProbedConnection(unsigned fd, XmlRpcServer* server, std::size_t* peak)
      : XmlRpcServerConnection(fd, server, true), _peak(peak) {}
  unsigned handleEvent(unsigned eventType) override {
    unsigned next = XmlRpcServerConnection::handleEvent(eventType);
    *_peak = std::max(*_peak, _header.size() + _request.size());
    return next;
  }
  std::size_t* _peak;
};

struct ProbedServer : XmlRpcServer {
  std::size_t peak = 0;
  Echo echo{this};
  XmlRpcServerConnection* createConnection(unsigned socket) override {
    return new ProbedConnection(socket, this, &peak);
  }
};

}  // namespace

TEST(ServerFlood, PipeliningClientSharesTheServer) {
  ProbedServer server;
  ASSERT_TRUE(server.bindAndListen(0, 5));
  const int port = server.getPort();
  const double streamSeconds = 3.0;

  // A second client calls while the stream runs.
  FloodFigures f;
  flood(server, port, streamSeconds, 1.0, 2.0, f);

  std::printf("pipelined: %d sent, %d answered; other client: %d of %d calls answered, slowest "
              "%.3f s; longest work(1.0): %.3f s; most buffered: %zu bytes\n",
              f.streamer.sent, f.streamer.answered, f.answeredCalls, f.calls, f.slowestCall,
              f.longestWork, server.peak);
  EXPECT_GT(f.streamer.sent, 100);
  EXPECT_EQ(f.streamer.sent, f.streamer.answered) << "every pipelined request is answered";
  EXPECT_TRUE(f.streamer.inOrder);
  EXPECT_GT(f.calls, 0);
  EXPECT_EQ(f.calls, f.answeredCalls) << "the other client is answered while the stream runs";
  // The limit plus one request's time, with room for a busy machine.
  EXPECT_LT(f.longestWork, 1.5);
  EXPECT_LE(server.peak, std::size_t(Http::MAX_HEADER + Http::MAX_CONTENT_LENGTH));
}
