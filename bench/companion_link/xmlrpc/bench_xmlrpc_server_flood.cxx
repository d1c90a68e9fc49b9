// A client that pipelines echo calls without pause for a few seconds
// (argument 1, default 5) against our server, while a second client calls
// echo every 50 ms with a 1.0 s limit.  The server runs work(2.0) over and
// over.  Reported: requests sent and answered (by the end of the stream and
// in all), the second client's answered calls, the longest work(2.0), and the
// process's resident memory before and at its peak.  The goals: work(2.0)
// returns within its limit plus one request's time, the second client is
// answered, and the memory grows by no more than the header and body caps.
#include "XmlRpcHttp.h"
#include "pipelining_client.h"
#include "server_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace XmlRpc;
using namespace pipelining;

namespace {

// A line of /proc/self/status, in kB: VmRSS now, VmHWM at its peak.
long statusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::atol(line.c_str() + n + 1);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const double streamSeconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  XmlRpcServer server;
  fixture::Echo echo(&server);
  if (!server.bindAndListen(0, 5)) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  const int port = server.getPort();
  const long rssBefore = statusKb("VmRSS");

  FloodFigures f;
  flood(server, port, streamSeconds, 2.0, 1.0, f);
  const long rssPeak = statusKb("VmHWM");

  const long capsKb = (Http::MAX_HEADER + Http::MAX_CONTENT_LENGTH) / 1024;
  std::printf("pipelining client for %.1f s against work(2.0), a second client calling meanwhile\n",
              streamSeconds);
  std::printf("  pipelined requests: %d sent, %d answered by the end of the stream, %d in all%s\n",
              f.streamer.sent, f.streamer.answeredInStream, f.streamer.answered,
              f.streamer.inOrder ? "" : " (OUT OF ORDER)");
  std::printf("  second client: %d of %d calls answered (goal: all) %s\n", f.answeredCalls, f.calls,
              f.calls > 0 && f.answeredCalls == f.calls ? "met" : "NOT met");
  std::printf("  longest work(2.0): %.3f s over %d calls (goal: 2.0 s and one request) %s\n",
              f.longestWork, f.works, f.longestWork < 2.1 ? "met" : "NOT met");
  std::printf("  resident memory: %ld kB before, %ld kB at the peak, growth %ld kB "
              "(goal: at most the caps, %ld kB) %s\n",
              rssBefore, rssPeak, rssPeak - rssBefore, capsKb,
              rssPeak - rssBefore <= capsKb ? "met" : "NOT met");
  return 0;
}
