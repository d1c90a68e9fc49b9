// Writing and reading XML-RPC replies, against Python's xmlrpc.client on the
// same payloads: a typical reply of a few members and a 1 MB value of
// structs and arrays. The goal is at least five times Python's rate.
#include "XmlRpcValue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

using namespace XmlRpc;
using Clock = std::chrono::steady_clock;

namespace {

// Indexed 0 to 5 by typicalReply's loop and by i % 6 in megabyteValue, so both payloads draw their
// array strings from these six.
const char* const MODES[] = {"USB", "LSB", " CW", "CWR", "SWU", "SWL"};

XmlRpcValue typicalReply() {
  XmlRpcValue v;
  v["name"] = "tavik";
  v["frequency"] = 14074000.0;
  v["mode"] = "USB";
  v["ptt"] = false;
  v["id"] = 7;
  for (int i = 0; i < 6; ++i)
    v["modes"][i] = MODES[i];
  return v;
}

// Structs of every scalar type and a short array, until the XML passes 1 MB.
XmlRpcValue megabyteValue() {
  XmlRpcValue v;
  // Makes v an array before any element exists, so the v[i] below indexes array elements.
  v.setSize(0);
  std::size_t bytes = 0;
  // Only each element's own XML is counted, not the array and reply wrapping, so the finished
  // reply runs a little past 1,000,000 bytes; the loop ends after the element that reaches the
  // mark.
  for (int i = 0; bytes < 1000000; ++i) {
    XmlRpcValue& e = v[i];
    e["frequency"] = 3500000.0 + i * 125.5;
    e["channel"] = i;
    // The angle brackets and ampersand must be escaped in XML, so every element exercises escaping
    // on write and unescaping on read.
    e["tag"] = "memory <" + std::to_string(i) + "> & more";
    e["split"] = i % 2 == 0;
    e["modes"][0] = MODES[i % 6];
    e["modes"][1] = i * 10;
    bytes += e.toXml().size();
  }
  return v;
}

// The same envelope text is written to the file Python reads and rebuilt in each timed write, so
// both sides handle identical bytes.
std::string reply(const XmlRpcValue& v) {
  return "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>" + v.toXml() +
         "</param></params></methodResponse>\r\n";
}

// Runs fn for at least a second; calls per second.
template <class Fn>
double rate(Fn fn) {
  long n = 0;
  const auto start = Clock::now();
  for (;;) {
    fn();
    ++n;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The clock is checked after every call, so a slow call overshoots the second: for example, 3
    // calls done at 1.2 s give 2.5 per second.
    if (elapsed >= 1.0)
      return n / elapsed;
  }
}

// A volatile store keeps each timed result observable, so the compiler cannot drop the work being
// measured.
volatile std::size_t sink;

}  // namespace

int main() {
  const std::map<std::string, XmlRpcValue> payloads = {
      {"typical_reply", typicalReply()}, {"one_megabyte", megabyteValue()}};

  char dir[] = "/tmp/tavik-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string files;
  std::map<std::string, std::pair<double, double>> ours;
  for (const auto& [name, value] : payloads) {
    const std::string text = reply(value);
    const std::string path = std::string(dir) + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    files += " " + path;

    const double writes = rate([&] { sink = reply(value).size(); });
    const double reads = rate([&] {
      // The parse starts at the first "<value>" and is given the offset by pointer, so it is set
      // again in every call.
      int offset = static_cast<int>(text.find("<value>"));
      XmlRpcValue back(text, &offset);
      sink = static_cast<std::size_t>(back.getType());
    });
    ours[name] = {writes, reads};
    int offset = static_cast<int>(text.find("<value>"));
    // Equality is checked once, outside the timing, so a wrong parse fails the run instead of
    // producing a fast rate.
    if (!(XmlRpcValue(text, &offset) == value)) {
      std::fprintf(stderr, "%s does not read back equal\n", name.c_str());
      return 1;
    }
    std::printf("%-14s %9zu bytes of XML\n", name.c_str(), text.size());
  }

  const std::string command = "python3 " TAVIK_BENCH_DIR "/values_python.py" + files;
  std::FILE* python = popen(command.c_str(), "r");
  char name[64];
  double pyWrites, pyReads;
  int lines = 0;
  bool goalMet = true;
  std::printf("\n%-14s %-6s %14s %14s %8s\n", "payload", "", "ours /s", "python /s", "ratio");
  // Each Python line is a payload name and its write and read rates; name[64] holds the 63
  // characters read plus the terminator.
  while (std::fscanf(python, "%63s %lf %lf", name, &pyWrites, &pyReads) == 3) {
    const auto& [writes, reads] = ours.at(name);
    std::printf("%-14s %-6s %14.1f %14.1f %7.1fx\n", name, "write", writes, pyWrites, writes / pyWrites);
    std::printf("%-14s %-6s %14.1f %14.1f %7.1fx\n", name, "read", reads, pyReads, reads / pyReads);
    // A row passes only at five times: 50000 writes a second against Python's 9000 passes, against
    // 11000 fails.
    goalMet = goalMet && writes >= 5 * pyWrites && reads >= 5 * pyReads;
    ++lines;
  }
  const int status = pclose(python);
  std::system((std::string("rm -rf ") + dir).c_str());
  if (status != 0 || lines != static_cast<int>(payloads.size())) {
    std::fprintf(stderr, "the Python side failed\n");
    return 1;
  }
  std::printf("\ngoal, at least 5x Python's rate in every row: %s\n", goalMet ? "met" : "NOT met");
  return 0;
}
