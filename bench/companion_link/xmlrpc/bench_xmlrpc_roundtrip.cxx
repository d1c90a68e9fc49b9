// A call's round trip on a kept-open connection: our client against
// Python's ServerProxy, both calling the same loopback server (ours, in a
// child process).  The goal is at most a fifth of Python's time per call.
#include "XmlRpcClient.h"
#include "XmlRpcServer.h"
#include "XmlRpcServerMethod.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace XmlRpc;
using Clock = std::chrono::steady_clock;

namespace {

struct Echo : XmlRpcServerMethod {
  explicit Echo(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override { result = params[0]; }
};

// Forks a server that runs until it is killed; returns its port.
int startServer(pid_t* pid) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return -1;
  *pid = ::fork();
  if (*pid == 0) {
    ::close(pipefd[0]);
    XmlRpcServer server;
    Echo echo(&server);
    if (!server.bindAndListen(0, 16)) ::_exit(1);
    int port = server.getPort();
    if (::write(pipefd[1], &port, sizeof(port)) != sizeof(port)) ::_exit(1);
    ::close(pipefd[1]);
    server.work(-1.0);
    ::_exit(0);
  }
  ::close(pipefd[1]);
  int port = -1;
  if (::read(pipefd[0], &port, sizeof(port)) != sizeof(port)) port = -1;
  ::close(pipefd[0]);
  return port;
}

double pythonSeconds(int port, int calls) {
  const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  std::string cmd = std::string(python) + " " TAVIK_SOURCE_DIR
                    "/tests/companion_link/xmlrpc/peer.py bench " +
                    std::to_string(port) + " " + std::to_string(calls);
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1.0;
  double seconds = -1.0;
  if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1.0;
  ::pclose(p);
  return seconds;
}

}  // namespace

// The floor: one blocking send and receive each way over loopback, with the
// sizes of a call and its reply and nothing else, between two processes.
double loopbackFloor(int calls) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), len);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  char buf[4096] = {};
  pid_t child = ::fork();
  if (child == 0) {
    int c = ::accept(listener, nullptr, nullptr);
    while (::recv(c, buf, sizeof(buf), 0) > 0) ::send(c, buf, 205, 0);
    ::_exit(0);
  }
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(s, reinterpret_cast<sockaddr*>(&a), len);
  auto t0 = Clock::now();
  for (int i = 0; i < calls; ++i) {
    ::send(s, buf, 254, 0);
    ::recv(s, buf, sizeof(buf), 0);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  ::close(s);
  ::close(listener);
  ::waitpid(child, nullptr, 0);
  return seconds / calls;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int main(int argc, char** argv) {
  // Rounds alternate between the two clients, so that a busy machine slows
  // both alike; the median and the best round are reported.
  const int rounds = 9;
  const int calls = argc > 1 ? std::atoi(argv[1]) : 1000;
  pid_t server;
  int port = startServer(&server);
  if (port <= 0) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }

  XmlRpcClient client("127.0.0.1", port, nullptr);
  XmlRpcValue params, result;
  params[0] = "tavik";
  int failed = 0;
  client.execute("echo", params, result, 1.0);  // connect outside the timing
  std::vector<double> ours, python, floor;
  for (int r = 0; r < rounds && !failed; ++r) {
    floor.push_back(loopbackFloor(calls));
    auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i)
      if (!client.execute("echo", params, result, 1.0)) ++failed;
    ours.push_back(std::chrono::duration<double>(Clock::now() - t0).count() / calls);
    double p = pythonSeconds(port, calls);
    if (p <= 0.0) break;
    python.push_back(p / calls);
  }
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);

  if (failed || python.size() != static_cast<size_t>(rounds)) {
    std::fprintf(stderr, "failed calls: %d, python rounds: %d\n", failed,
                 static_cast<int>(python.size()));
    return 1;
  }
  const double oursMedian = median(ours), pythonMedian = median(python);
  const double oursBest = *std::min_element(ours.begin(), ours.end());
  const double pythonBest = *std::min_element(python.begin(), python.end());
  std::printf("round trip, kept-open connection, %d rounds of %d calls of echo(\"tavik\")\n",
              rounds, calls);
  std::printf("  ours:   median %7.1f us, best %7.1f us per call\n", 1e6 * oursMedian,
              1e6 * oursBest);
  std::printf("  python: median %7.1f us, best %7.1f us per call (xmlrpc.client.ServerProxy)\n",
              1e6 * pythonMedian, 1e6 * pythonBest);
  std::printf("  loopback floor (bare send/recv, same sizes): median %7.1f us, best %7.1f us\n",
              1e6 * median(floor), 1e6 * *std::min_element(floor.begin(), floor.end()));
  const double ratio = oursMedian / pythonMedian;
  std::printf("  ratio ours/python: median %.3f, best %.3f (goal: at most 0.200) %s\n", ratio,
              oursBest / pythonBest, ratio <= 0.2 ? "met" : "NOT met");
  return 0;
}
