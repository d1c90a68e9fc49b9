#include "tavik_main.h"

#include "tavik_status.h"

#include "win_runtime.h"

#include <FL/filename.H>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

std::string HomeDir = "./";

// Every default of the persisted state is set here, before main runs.
status progstatus;

Fl_Double_Window* mainwin = nullptr;
Fl_Double_Window* infowin = nullptr;
Fl_Double_Window* colorswin = nullptr;
Fl_Double_Window* commswin = nullptr;
Fl_Double_Window* memorywin = nullptr;

void check_homedir() {
  HomeDir.clear();
  // USERPROFILE is what the Windows build used; Linux users have HOME.  An
  // empty USERPROFILE would put the folder at the file system's root.
  const char* profile = std::getenv("USERPROFILE");
  const char* base = profile && *profile ? "$USERPROFILE/" : "$HOME/";
  char dirbuf[2048];
  fl_filename_expand(dirbuf, sizeof(dirbuf), base);
  HomeDir = dirbuf;
  // A slash, not the backslash of the Windows build, which Linux would take
  // as part of the folder's name.
  HomeDir.append("tavik.files/");
  if (_mkdir(HomeDir.c_str()) == 0) return;
  // Only a folder that is already there will do; a plain file of that name
  // would make every later save fail unseen.
  struct stat st;
  if (errno != EEXIST || stat(HomeDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) std::exit(1);
}
