// A program with all its windows built and its serial port open on a real
// pseudo-terminal, whose far end the test reads: what a handler or the
// decoder sends arrives there byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Display.H>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "FreqControl.h"
#include "combo.h"
#include "tavik_comm.h"
#include "tavik_main.h"
#include "tavik_status.h"
#include "tavik_ui.h"
#include "threads.h"
#include "ui_memory.h"
#include "xml_io.h"

class PtyRadio {
public:
  PtyRadio() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
  }
  ~PtyRadio() {
    if (master_ >= 0) close(master_);
  }
  const std::string &path() const { return path_; }

  // Bytes from the radio to the program.
  void reply(const std::string &text) { (void)!write(master_, text.data(), text.size()); }

  // Everything the program wrote, once the line has been quiet for quiet_ms.
  std::string take(int quiet_ms = 50) {
    std::string got;
    char buf[256];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, quiet_ms) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, (size_t)n);
    }
    return got;
  }

private:
  int master_ = -1;
  std::string path_;
};

class ProgramTest : public ::testing::Test {
protected:
  PtyRadio radio;
  char home_[64] = "/tmp/tavik-test-XXXXXX";

  void SetUp() override {
    ASSERT_NE(mkdtemp(home_), nullptr);
    HomeDir = std::string(home_) + "/";
    mainwin = make_main_dialog();
    infowin = make_info_dialog();
    colorswin = make_colors_dialog();
    commswin = make_comms_dialog();
    memorywin = make_memory_dialog();
    Information_Display_Area->buffer(Information_Text_buffer);
    Mode_Choice->value(progstatus.Mode_Choice.c_str());
    progstatus.Volts_Displayed = false;  // as start-up leaves it
    A_Frequency_Display->value(progstatus.vfoa);
    B_Frequency_Display->value(progstatus.vfob);
    ASSERT_FALSE(radio.path().empty());
    progstatus.serial_port = radio.path();
    ASSERT_EQ(Init_Serial(), 0);
  }

  void TearDown() override {
    std::string cmd = std::string("rm -rf ") + home_;
    (void)system(cmd.c_str());
  }

  // The companion queue's entries, oldest first; the queue is left empty.
  static std::vector<FREQMODE> take_queue() {
    std::vector<FREQMODE> out;
    guard_lock lock(&mutex_xmlrpc, 0);
    while (!xml_queue.empty()) {
      out.push_back(xml_queue.front());
      xml_queue.pop();
    }
    return out;
  }

  // The information window's text.
  static std::string info_text() {
    char *t = Information_Text_buffer->text();
    std::string s = t;
    free(t);
    return s;
  }

  // One digit typed into a frequency display, with the keyboard given to it
  // first, as the operator types it: typed entry starts.
  static void type_digit(cFreqControl *display, char digit) {
    static char text[2];
    text[0] = digit;
    Fl::focus(display);
    Fl::e_keysym = digit;
    Fl::e_text = text;
    Fl::e_length = 1;
    Fl::handle(FL_KEYBOARD, mainwin);
  }

  // Runs the event loop for the given time by the clock.
  static void run_for(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) Fl::wait(0.02);
  }
  // Runs the event loop until `done`, for the given time at most; `done`'s
  // last answer.
  static bool run_until(const std::function<bool()> &done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) Fl::wait(0.02);
    return done();
  }
};
