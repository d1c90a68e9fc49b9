// The real program started for a benchmark, with a throwaway data folder
// whose preferences name the simulated radio's port.
#pragma once

#include <FL/Fl_Preferences.H>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "sim_radio_client.h"
#include "tavik_spawn.h"

// `home`: a mkdtemp template, made the folder USERPROFILE names.  The
// program's pid, or -1.
inline pid_t spawn_on_radio(char *home, const SimRadio &radio) {
  if (!mkdtemp(home)) return -1;
  const std::string data = std::string(home) + "/tavik.files/";
  mkdir(data.c_str(), 0700);
  {
    Fl_Preferences p(data.c_str(), "tavik.project", "tavik");
    p.set("version", "0.10.00");
    p.set("serial_port", radio.path().c_str());
  }
  return spawn_tavik(TAVIK_PROGRAM, home);
}
