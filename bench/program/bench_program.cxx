// Runs the real program for a while (TAVIK_BENCH_SECONDS, default 60) with
// the simulated radio answering and the Sonvek stand-in listening, and
// reports: the CPU it used, the delay from each "uLA" reply of the radio to
// the stand-in's "rig.set_frequency" carrying that frequency (median, 99th
// percentile, worst), the calls the stand-in received, and its peak resident
// memory.  The radio's VFO A moves once a second so that every reply can be
// matched to its call.  Then, with the radio idle, the stand-in is ended and
// a new one started on the same port (TAVIK_BENCH_RESTARTS times each, 3 by
// default), once after 3 s away and once at once: the time from the new one
// answering to its hearing the handshake, and the frequency and mode.
// Last, with the stand-in answering each call after 0.9 s and VFO A moving
// every 2 s, TAVIK_BENCH_CLICKS (30 by default) real Band-Up clicks: the time
// from each click to the radio's "uBU;" (median, worst), xdotool's own time
// included.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "companion_standin.h"
#include "shell_command.h"
#include "sim_radio_client.h"
#include "program_on_radio.h"

extern char **environ;

namespace {

double clock_now(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// User plus system time of a process, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  // After the name: state is field 3 of the file, utime 14 and stime 15.
  if (fields.size() < 13) return 0;
  return (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK);
}

std::string status_field(pid_t pid, const char *name) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(name, 0) == 0) return line.substr(strlen(name));
  return "?";
}

double wall_now() { return clock_now(CLOCK_REALTIME); }

// Arrival of the first call to `method`, or -1.
double arrival(const std::vector<StandinCall> &calls, const std::string &method) {
  for (const auto &c : calls)
    if (c.method == method) return c.time;
  return -1;
}

double mono_now() { return clock_now(CLOCK_MONOTONIC); }

struct Clicks {
  double median, worst;
  size_t answered, made;
};

// Band-Up clicks in the main window while the companion answers slowly and
// VFO A moves every 2 s.
Clicks clicks_with_a_slow_companion(CompanionStandin &sonvek, SimRadio &radio, int count) {
  std::string win;
  for (double end = mono_now() + 10; win.empty() && mono_now() < end;)
    win = shell("xdotool search --onlyvisible --name "
                "'^Tavik Remote Control Program - V 0.10.00$' 2>/dev/null | head -1");
  sonvek.command("delay 0.9");
  const double start = mono_now();
  std::vector<double> clicked;
  double next_move = start;
  int vfoa = 14000000;
  for (int i = 0; i < count; i++) {
    if (mono_now() >= next_move) {
      radio.control("set vfoa " + std::to_string(vfoa += 1000));
      next_move += 2.0;
    }
    clicked.push_back(mono_now());
    shell("xdotool mousemove --window " + win + " 207 155 click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(500 + 50 * (i % 5)));
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  sonvek.command("delay 0");
  // Each click is handled in turn: the n-th "uBU;" answers the n-th click.
  std::vector<double> delays;
  for (const auto &e : radio.log("cmd"))
    if (e.time >= start && e.text == "uBU;" && delays.size() < clicked.size())
      delays.push_back(e.time - clicked[delays.size()]);
  const size_t answered = delays.size();
  std::sort(delays.begin(), delays.end());
  return {delays.empty() ? -1 : delays[delays.size() / 2], delays.empty() ? -1 : delays.back(),
          answered, clicked.size()};
}

struct Restart {
  double handshake, told;  // seconds from answering; -1 when it never came
};

// Ends `sonvek` and starts a new one on its port `away` seconds later; when
// the new one was told the frequency and mode (or 15 s passed), how long
// after it answered the handshake and the mode came.
Restart restart(std::unique_ptr<CompanionStandin> &sonvek, double away) {
  if (away == 0) {
    // Right after the link's question, so that nothing fails meanwhile.
    const size_t from = sonvek->calls().size();
    for (double end = wall_now() + 5; wall_now() < end && !sonvek->heard("rig.get_name", from);)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const int port = sonvek->port();
  sonvek.reset();
  std::this_thread::sleep_for(std::chrono::duration<double>(away));
  sonvek.reset(new CompanionStandin(true, port));
  const double answering = wall_now();
  for (double end = answering + 15; wall_now() < end && !sonvek->heard("rig.set_mode");)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto calls = sonvek->calls();
  auto since = [&](double t) { return t < 0 ? -1.0 : t - answering; };
  return {since(arrival(calls, "rig.set_modes")), since(arrival(calls, "rig.set_mode"))};
}

}  // namespace

int main() {
  const char *env_seconds = getenv("TAVIK_BENCH_SECONDS");
  const double seconds = env_seconds ? atof(env_seconds) : 60.0;
  const char *env_restarts = getenv("TAVIK_BENCH_RESTARTS");
  const int restarts = env_restarts ? atoi(env_restarts) : 3;
  const char *env_clicks = getenv("TAVIK_BENCH_CLICKS");
  const int click_count = env_clicks ? atoi(env_clicks) : 30;

  char home[] = "/tmp/tavik-bench-XXXXXX";
  auto sonvek = std::make_unique<CompanionStandin>(true, 7362);
  SimRadio radio;
  const pid_t pid = spawn_on_radio(home, radio);
  if (pid < 0) return 1;

  // Past start-up and the handshake, then measure.
  std::this_thread::sleep_for(std::chrono::seconds(8));
  const double offset = clock_now(CLOCK_REALTIME) - clock_now(CLOCK_MONOTONIC);
  const double cpu0 = cpu_seconds(pid), t0 = clock_now(CLOCK_MONOTONIC);
  int vfoa = 7000000;
  while (clock_now(CLOCK_MONOTONIC) - t0 < seconds) {
    vfoa += 100;
    radio.control("set vfoa " + std::to_string(vfoa));
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  const double cpu1 = cpu_seconds(pid), t1 = clock_now(CLOCK_MONOTONIC);
  const std::string peak = status_field(pid, "VmHWM:");
  const auto calls = sonvek->calls();

  // The radio stays where it is from here on.
  struct Case {
    const char *what;
    double away;
    std::vector<Restart> runs;
  } cases[] = {{"after 3 s away", 3.0, {}}, {"at once", 0.0, {}}};
  for (int i = 0; i < restarts; i++)
    for (Case &c : cases) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      c.runs.push_back(restart(sonvek, c.away));
    }
  const Clicks clicks = clicks_with_a_slow_companion(*sonvek, radio, click_count);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  // First reply with each frequency, first call with it after that.
  std::map<long, double> replied;
  for (const auto &e : radio.log("sent"))
    if (e.text.rfind("uLA", 0) == 0 && e.time >= t0) {
      long hz = atol(e.text.c_str() + 3);
      if (!replied.count(hz)) replied[hz] = e.time + offset;
    }
  std::vector<double> delays;
  for (const auto &r : replied) {
    char params[32];
    snprintf(params, sizeof params, "(%ld.0,)", r.first);
    for (const auto &c : calls)
      if (c.method == "rig.set_frequency" && c.params == params && c.time >= r.second) {
        delays.push_back(c.time - r.second);
        break;
      }
  }
  size_t calls_in_run = 0, looks = 0;
  for (const auto &c : calls)
    if (c.time >= t0 + offset && c.time <= t1 + offset) {
      calls_in_run++;
      if (c.method == "rig.get_name") looks++;
    }
  std::sort(delays.begin(), delays.end());
  auto pct = [&](double p) {
    return delays.empty() ? -1.0 : delays[std::min(delays.size() - 1, (size_t)(p * delays.size()))];
  };
  printf("program over %.0f s with the radio polled once a second\n", t1 - t0);
  printf("  CPU: %.2f %% of one core (%.2f s)\n", 100 * (cpu1 - cpu0) / (t1 - t0), cpu1 - cpu0);
  printf("  reply to companion call: %zu of %zu matched; median %.3f s, 99th percentile %.3f s, worst %.3f s\n",
         delays.size(), replied.size(), pct(0.5), pct(0.99), delays.empty() ? -1.0 : delays.back());
  printf("  companion calls: %zu (%.2f a second), of which rig.get_name %zu (%.2f a second)\n",
         calls_in_run, calls_in_run / (t1 - t0), looks, looks / (t1 - t0));
  printf("  peak resident memory:%s\n", peak.c_str());
  printf("companion started again on the same port, the radio idle (seconds from its answering)\n");
  for (const Case &c : cases) {
    std::string handshakes, told;
    char one[32];
    for (const Restart &r : c.runs) {
      snprintf(one, sizeof one, " %.2f", r.handshake);
      handshakes += one;
      snprintf(one, sizeof one, " %.2f", r.told);
      told += one;
    }
    printf("  %s: handshake%s; frequency and mode%s\n", c.what, handshakes.c_str(), told.c_str());
  }
  printf("Band-Up click to the radio, companion answering after 0.9 s, VFO A moving every 2 s\n");
  printf("  %zu of %zu clicks reached the radio; median %.3f s, worst %.3f s\n", clicks.answered,
         clicks.made, clicks.median, clicks.worst);
  std::string rm = std::string("rm -rf ") + home;
  return system(rm.c_str()) == 0 ? 0 : 0;
}
