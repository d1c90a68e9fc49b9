// xmlrpc-c's Abyss server as an independent peer with connections kept
// alive.  It prints "port N" and serves until its standard input closes.
// Methods: echo(x) returns x; fault(code, text) answers that fault.
#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/server_abyss.hpp>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

class Echo : public xmlrpc_c::method {
public:
  void execute(xmlrpc_c::paramList const& params, xmlrpc_c::value* result) override {
    *result = params[0];
  }
};

class Fault : public xmlrpc_c::method {
public:
  void execute(xmlrpc_c::paramList const& params, xmlrpc_c::value*) override {
    // The thrown fault becomes the call's answer: parameter 1 is its text, parameter 0 its code.
    throw xmlrpc_c::fault(params.getString(1), xmlrpc_c::fault::code_t(params.getInt(0)));
  }
};

}  // namespace

int main() {
  // Binding with port 0 lets the kernel pick a free loopback port; getsockname then reads which
  // one it is, so it can be printed.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 1;

  xmlrpc_c::registry registry;
  registry.addMethod("echo", xmlrpc_c::methodPtr(new Echo));
  registry.addMethod("fault", xmlrpc_c::methodPtr(new Fault));
  // The server takes the already bound socket. Keep-alive lets one client connection carry many
  // calls, and serverOwnsSignals(false) leaves signal handling to the process.
  xmlrpc_c::serverAbyss server(xmlrpc_c::serverAbyss::constrOpt()
                                   .registryP(&registry)
                                   .socketFd(fd)
                                   .keepaliveTimeout(10)
                                   .keepaliveMaxConn(1000)
                                   .serverOwnsSignals(false));
  std::printf("port %d\n", ntohs(a.sin_port));
  std::fflush(stdout);
  // Serving on a detached thread leaves the main thread free to watch standard input.
  std::thread([&server] { server.run(); }).detach();
  char c;
  // Reading until end of input ties the server's life to its parent's pipe; _exit then ends the
  // process without running destructors under the serving thread.
  while (::read(0, &c, 1) > 0) {
  }
  ::_exit(0);
}
