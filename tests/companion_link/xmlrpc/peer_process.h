// Runs an independent peer program (Python's xmlrpc modules, xmlrpc-c) as a
// child process for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class PeerProcess {
public:
  // Starts argv[0] (looked up in PATH) with its standard input on a pipe
  // and its standard output and error together on another.  Closing the input tells a peer server to end.
  explicit PeerProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    _pid = ::fork();
    if (_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(in[0]);
      ::close(in[1]);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    _in = in[1];
    _out = out[0];
  }

  ~PeerProcess() {
    if (_in >= 0) ::close(_in);
    if (_pid > 0) {
      // A server ends when its input closes; give it a moment, then insist.
      for (int i = 0; i < 50 && !finished(); ++i) ::usleep(10000);
      if (!finished()) {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, &_status, 0);
      }
    }
    if (_out >= 0) ::close(_out);
  }

  // One line of the child's output, without its line end; empty when none
  // comes within the time.  The default is generous: on a loaded machine
  // Python can take several seconds just to start.
  std::string readLine(double seconds = 30.0) {
    std::string line;
    int waited = 0;
    char c;
    while (waited < seconds * 1000) {
      pollfd p{_out, POLLIN, 0};
      if (::poll(&p, 1, 10) == 0) {
        waited += 10;
        continue;
      }
      if (::read(_out, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  // The port from a "port N" line, -1 when the peer did not start.
  int readPort() {
    std::string line = readLine();
    if (line.compare(0, 5, "port ") != 0) return -1;
    return std::atoi(line.c_str() + 5);
  }

  // Everything the child still writes, and its exit status; -1 when it
  // had to be stopped because it ran past the time.
  int finish(std::string* output, double seconds) {
    if (_in >= 0) ::close(_in);
    _in = -1;
    std::string all;
    char buf[4096];
    for (int waited = 0; waited < seconds * 1000;) {
      pollfd p{_out, POLLIN, 0};
      if (::poll(&p, 1, 10) == 0) {
        waited += 10;
        continue;
      }
      ssize_t n = ::read(_out, buf, sizeof(buf));
      if (n <= 0) break;
      all.append(buf, size_t(n));
    }
    if (output) *output = all;
    for (int i = 0; i < 100 && !finished(); ++i) ::usleep(10000);
    if (!finished()) return -1;
    return WIFEXITED(_status) ? WEXITSTATUS(_status) : -1;
  }

  bool running() { return _pid > 0 && !finished(); }

private:
  bool finished() {
    if (_done) return true;
    if (_pid > 0 && ::waitpid(_pid, &_status, WNOHANG) == _pid) _done = true;
    return _done;
  }

  pid_t _pid = -1;
  int _in = -1, _out = -1;
  int _status = 0;
  bool _done = false;
};

// Debian's interpreter when it is there: a version manager's shim in front
// of "python3" can take seconds to start.
inline std::string python() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline std::string peerScript() {
  return std::string(TAVIK_SOURCE_DIR) + "/tests/companion_link/xmlrpc/peer.py";
}
