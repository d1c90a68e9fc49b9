// Drives the companion link as the program does: the real FLTK event loop
// under the test display, a shown window holding box_online, and a Sonvek
// stand-in on 127.0.0.1 speaking HTTP/1.0 (a connection per call) or HTTP/1.1
// (kept open), chosen by the test parameter.
#ifndef BRIDGE_HARNESS_H
#define BRIDGE_HARNESS_H

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "companion_standin.h"
#include "tavik_status.h"
#include "tavik_ui.h"
#include "threads.h"
#include "xml_io.h"

namespace bridge_harness {

// Wall-clock seconds, the clock the stand-in stamps its calls with.
inline double now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Runs the event loop until done() holds or the time is up; false on time-out.
inline bool run_until(const std::function<bool()> &done, double seconds) {
  double end = now() + seconds;
  while (!done()) {
    if (now() >= end)
      return false;
    Fl::wait(0.01);
  }
  return true;
}

inline void run_for(double seconds) {
  run_until([] { return false; }, seconds);
}

// Waits until done() holds or the time is up, without running the event
// loop: no run of the link comes due meanwhile, and no indicator change is
// shown.  False on time-out.
inline bool wait_for(const std::function<bool()> &done, double seconds) {
  double end = now() + seconds;
  while (!done()) {
    if (now() >= end)
      return false;
    usleep(5000);
  }
  return true;
}

// The link's thread drains the queue: read it under the queue's mutex.
inline size_t queue_size() {
  guard_lock lock(&mutex_xmlrpc, 0);
  return xml_queue.size();
}
inline bool queue_empty() { return queue_size() == 0; }
// Online, with everything queued told.
inline bool drained() { return sonvek_online && queue_empty(); }

// The link's timer stopped, and its thread done with what it was given, so
// that a test may set the link's state afresh.
inline void quiet_link() {
  Fl::remove_timeout(digi_loop);
  ASSERT_TRUE(rig_xmlrpc_idle(5.0));
}

inline bool is_look(const StandinCall &c) { return c.method == "rig.get_name"; }

// "method params" per call that tells the companion something, the closed
// ones left out unless asked for.  The link's periodic look (rig.get_name)
// tells nothing, and when it comes depends on how long a test runs.
inline std::vector<std::string> sent(const std::vector<StandinCall> &calls,
                                     bool with_closed = false) {
  std::vector<std::string> out;
  for (const StandinCall &c : calls)
    if ((with_closed || c.answer != "closed") && !is_look(c))
      out.push_back(c.method + " " + c.params);
  return out;
}

// Queues an update as the control core does, under the queue's mutex.
inline void push(const FREQMODE &entry) {
  guard_lock lock(&mutex_xmlrpc, 0);
  xml_queue.push(entry);
}

inline const std::vector<std::string> &handshake() {
  static const std::vector<std::string> calls = {
      "rig.take_control ()", "rig.set_name ('tavik',)",
      "rig.set_modes (['USB', 'LSB', 'CW', 'CWR', 'SWU', 'SWL'],)"};
  return calls;
}

inline std::string freq_call(int hz) {
  return "rig.set_frequency (" + std::to_string(hz) + ".0,)";
}
inline std::string mode_call(const std::string &mode) {
  return "rig.set_mode ('" + mode + "',)";
}

class Bridge : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    standin = std::make_unique<CompanionStandin>(GetParam());
    sonvek_online = false;
    try_count = 40;
    while (!queue_empty()) {
      guard_lock lock(&mutex_xmlrpc, 0);
      xml_queue.pop();
    }
    window = new Fl_Double_Window(200, 40, "companion link");
    box_online = new Fl_Box(FL_DIAMOND_DOWN_BOX, 80, 10, 30, 16, nullptr);
    box_online->color(50);
    window->end();
    window->show();
    open_at(std::to_string(standin->port()));
  }

  void TearDown() override {
    quiet_link();
    close_rig_xmlrpc();
    delete window;
    box_online = nullptr;
  }

  void open_at(const std::string &port_text, const std::string &host = "127.0.0.1") {
    progstatus.server_addr = host;
    progstatus.server_port = port_text;
    open_rig_xmlrpc();
  }

  // Starts the link's timer as the program does; the time it was started.
  double start_link() {
    double t0 = now();
    Fl::add_timeout(0.0, digi_loop);
    return t0;
  }

  // Handshake on the first run instead of the fortieth, for tests about what
  // follows it.
  void start_link_at_once() {
    try_count = 1;
    start_link();
  }

  static int indicator() { return int(box_online->color()); }

  std::unique_ptr<CompanionStandin> standin;
  Fl_Double_Window *window = nullptr;
};

} // namespace bridge_harness

#endif
