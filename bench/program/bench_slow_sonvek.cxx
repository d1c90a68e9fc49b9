// A slow Sonvek beside a busy radio: the real program on the simulated radio,
// with the Sonvek stand-in answering every call after 0.9 s, as a loaded
// machine's does.  For TAVIK_BENCH_SECONDS (150 by default) VFO A moves every
// 2 s, the mode every 30 s and PTT every 60 s, and the stand-in is ended and
// started again on the same port at a third and at two thirds of the run.
// It reports how long after each change Sonvek held it (or a later one):
// median, 90th percentile and worst, apart for the changes made from 5 s
// before to 15 s after a restart, and which took over 4 s; the changes it
// never heard; the calls it was sent and
// how many "rig.set_mode" repeated the mode it had; what it holds 4 s after
// the last change; and, after SIGTERM with PTT on, its last PTT word and how
// long the program took to end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "companion_standin.h"
#include "shell_command.h"
#include "sim_radio_client.h"
#include "program_on_radio.h"

namespace {

// The stand-in stamps its calls with the wall clock.
double wall() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void sleep_until(double when) {
  const double left = when - wall();
  if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

// The mode selector's texts, by the digit of the radio's "uMD" reply.
const char *const MODES[] = {"USB", "LSB", " CW", "CWR"};

struct Change {
  double time;
  bool mode;          // else a frequency of VFO A
  std::string param;  // as the stand-in records the call's parameters
};

std::string freq_param(long hz) { return "(" + std::to_string(hz) + ".0,)"; }
std::string mode_param(const std::string &text) { return "('" + text + "',)"; }

std::unique_ptr<CompanionStandin> slow_standin() {
  auto sonvek = std::make_unique<CompanionStandin>(true, 7362);
  sonvek->command("delay 0.9");
  return sonvek;
}

// When Sonvek first held `changes[i]` or a later change of the same kind:
// the first call carrying one of them that arrived after change i; -1 when
// none came.  Whether it heard change i itself goes to `own`.
double held_at(const std::vector<Change> &changes, size_t i, const std::vector<StandinCall> &calls,
               bool &own) {
  const char *method = changes[i].mode ? "rig.set_mode" : "rig.set_frequency";
  own = false;
  for (const StandinCall &c : calls) {
    if (c.method != method || c.time < changes[i].time) continue;
    for (size_t j = i; j < changes.size(); j++)
      if (changes[j].mode == changes[i].mode && changes[j].param == c.params) {
        own = j == i;
        return c.time;
      }
  }
  return -1;
}

struct Figures {
  std::vector<double> lags;
  size_t unheard = 0, superseded = 0, changes = 0;
};

void print(const char *what, Figures f) {
  std::sort(f.lags.begin(), f.lags.end());
  auto at = [&](double p) {
    return f.lags.empty() ? -1.0 : f.lags[std::min(f.lags.size() - 1, size_t(p * f.lags.size()))];
  };
  printf("  %s: %zu changes; held after median %.2f s, 90th percentile %.2f s, worst %.2f s; "
         "%zu superseded before they went out, %zu never held\n",
         what, f.changes, at(0.5), at(0.9), f.lags.empty() ? -1.0 : f.lags.back(), f.superseded,
         f.unheard);
}

}  // namespace

int main() {
  const char *env_seconds = getenv("TAVIK_BENCH_SECONDS");
  const double seconds = env_seconds ? atof(env_seconds) : 150.0;

  char home[] = "/tmp/tavik-bench-XXXXXX";
  std::unique_ptr<CompanionStandin> sonvek = slow_standin();
  SimRadio radio;
  const pid_t pid = spawn_on_radio(home, radio);
  if (pid < 0) return 1;
  std::string win;
  for (double end = wall() + 20; win.empty() && wall() < end;)
    win = shell("xdotool search --onlyvisible --name "
                "'^Tavik Remote Control Program - V 0.10.00$' 2>/dev/null | head -1");
  for (double end = wall() + 30; wall() < end && !sonvek->heard("rig.set_mode");)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::seconds(3));

  // Every call any stand-in received, the ones ended included.
  std::vector<StandinCall> calls;
  std::vector<Change> changes;
  std::vector<double> restarts;
  const double t0 = wall();
  long vfoa = 7040000;
  int mode = 0;
  bool ptt = false;
  double next_move = t0, next_mode = t0 + 15, next_ptt = t0 + 30;
  std::vector<double> restart_at = {t0 + seconds / 3, t0 + 2 * seconds / 3};
  while (wall() < t0 + seconds) {
    const double now = wall();
    if (now >= next_move) {
      vfoa += 100;
      changes.push_back({wall(), false, freq_param(vfoa)});
      radio.control("set vfoa " + std::to_string(vfoa));
      next_move += 2.0;
    }
    if (now >= next_mode) {
      mode = (mode + 1) % 4;  // SWU and SWL would refuse PTT
      changes.push_back({wall(), true, mode_param(MODES[mode])});
      radio.control("set mode " + std::to_string(mode));
      radio.control("send uMD" + std::to_string(mode) + ";");
      next_mode += 30.0;
    }
    if (now >= next_ptt && !win.empty()) {
      ptt = !ptt;
      shell("xdotool mousemove --window " + win + " 30 197 click 1");
      next_ptt += 60.0;
    }
    if (!restart_at.empty() && now >= restart_at.front()) {
      restart_at.erase(restart_at.begin());
      const auto before = sonvek->calls();
      calls.insert(calls.end(), before.begin(), before.end());
      restarts.push_back(wall());
      sonvek.reset();
      sonvek = slow_standin();
    }
    sleep_until(std::min({next_move, next_mode, next_ptt}));
  }
  const double last_change = changes.back().time;
  sleep_until(last_change + 4.0);
  const auto latest = sonvek->calls();

  // What the last Sonvek holds, 4 s after the last change.
  std::string held_freq = "none", held_mode = "none", held_ptt = "none";
  for (const StandinCall &c : latest) {
    if (c.method == "rig.set_frequency") held_freq = c.params;
    if (c.method == "rig.set_mode") held_mode = c.params;
    if (c.method == "main.tx" || c.method == "main.rx") held_ptt = c.method;
  }
  const std::string radio_mode = mode_param(MODES[mode]);
  const bool radio_ptt = ptt;

  // SIGTERM with PTT on and told: its last word, and the end.
  if (!ptt && !win.empty()) {
    const size_t from = latest.size();
    shell("xdotool mousemove --window " + win + " 30 197 click 1");
    ptt = true;
    for (double end = wall() + 5; wall() < end && !sonvek->heard("main.tx", from);)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double asked = wall();
  kill(pid, SIGTERM);
  double ended = -1;
  for (double end = asked + 10; ended < 0 && wall() < end;) {
    if (waitpid(pid, nullptr, WNOHANG) == pid)
      ended = wall() - asked;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto last = sonvek->calls();
  calls.insert(calls.end(), last.begin(), last.end());
  std::string last_ptt = "none";
  for (const StandinCall &c : last)
    if (c.method == "main.tx" || c.method == "main.rx") last_ptt = c.method;
  std::string keyed;
  for (const auto &e : radio.log("cmd"))
    if (e.text == "uXS;" || e.text == "uXE;") keyed += e.text;

  Figures steady, after_restart, modes;
  std::string slow;  // changes held after more than 4 s: when made, lag
  for (size_t i = 0; i < changes.size(); i++) {
    bool own = false;
    const double at = held_at(changes, i, calls, own);
    bool near_restart = false;
    for (double r : restarts) near_restart |= changes[i].time >= r - 5 && changes[i].time < r + 15;
    Figures &f = changes[i].mode ? modes : near_restart ? after_restart : steady;
    f.changes++;
    if (at < 0) {
      f.unheard++;
      continue;
    }
    if (!own) f.superseded++;
    f.lags.push_back(at - changes[i].time);
    if (at - changes[i].time > 4)
      slow += " " + std::to_string(int(changes[i].time - t0)) + "s:" +
              std::to_string(int(10 * (at - changes[i].time)) / 10.0).substr(0, 4);
  }
  size_t set_modes = 0, repeated = 0, total = 0;
  std::string had;
  double instance_start = 0;
  for (const StandinCall &c : calls) {
    if (c.time < t0) continue;
    total++;
    // A restarted stand-in holds no mode.
    for (double r : restarts)
      if (c.time >= r && instance_start < r) {
        instance_start = r;
        had.clear();
      }
    if (c.method != "rig.set_mode") continue;
    set_modes++;
    if (c.params == had) repeated++;
    had = c.params;
  }

  printf("slow Sonvek (every call answered after 0.9 s) over %.0f s: VFO A moving every 2 s, the "
         "mode every 30 s, PTT every 60 s, %zu restarts\n",
         seconds, restarts.size());
  print("VFO A, link steady", steady);
  print("VFO A, from 5 s before to 15 s after a restart", after_restart);
  print("mode", modes);
  std::string at_restarts;
  for (double r : restarts) at_restarts += " " + std::to_string(int(r - t0)) + "s";
  printf("  held after more than 4 s (made at: lag):%s; restarts at%s\n",
         slow.empty() ? " none" : slow.c_str(), at_restarts.c_str());
  printf("  calls: %zu (%.2f a second, busy about %.0f %% of the time); rig.set_mode %zu, of which "
         "%zu repeated the mode Sonvek had\n",
         total, total / seconds, 100 * 0.9 * total / seconds, set_modes, repeated);
  printf("  4 s after the last change Sonvek holds %s %s, PTT %s; the radio is on %s %s, PTT %s\n",
         held_freq.c_str(), held_mode.c_str(), held_ptt.c_str(), freq_param(vfoa).c_str(),
         radio_mode.c_str(), radio_ptt ? "on" : "off");
  printf("  SIGTERM with PTT on: ended after %.2f s; Sonvek's last PTT word %s "
         "(the radio heard %s)\n",
         ended, last_ptt.c_str(), keyed.c_str());
  std::string rm = std::string("rm -rf ") + home;
  return system(rm.c_str()) == 0 ? 0 : 0;
}
