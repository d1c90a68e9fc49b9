// A call's round trip on a kept-open connection: our client against
// Python's ServerProxy, both calling the same loopback server (ours, in a
// child process).  The goal is at most a fifth of Python's time per call.
#include "XmlRpcClient.h"
#include "XmlRpcServer.h"
#include "XmlRpcServerMethod.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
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
  auto t0 = Clock::now();
  for (int i = 0; i < calls; ++i)
    if (!client.execute("echo", params, result, 1.0)) ++failed;
  double ours = std::chrono::duration<double>(Clock::now() - t0).count();

  double python = pythonSeconds(port, calls);
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);

  if (failed || python <= 0.0) {
    std::fprintf(stderr, "failed calls: %d, python: %f s\n", failed, python);
    return 1;
  }
  const double ratio = ours / python;
  std::printf("round trip, kept-open connection, %d calls of echo(\"tavik\")\n", calls);
  std::printf("  ours:   %8.1f us per call\n", 1e6 * ours / calls);
  std::printf("  python: %8.1f us per call (xmlrpc.client.ServerProxy)\n", 1e6 * python / calls);
  std::printf("  ratio ours/python: %.3f (goal: at most 0.200) %s\n", ratio,
              ratio <= 0.2 ? "met" : "NOT met");
  return 0;
}
