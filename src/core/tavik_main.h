// The program's start-up globals: the data folder, the windows main keeps,
// and the version.
#pragma once

#include <string>

class Fl_Double_Window;

constexpr char VERSION[] = "0.10.00";

// The data folder, ending in "/": the preferences file, "memory.txt" and
// "messages.txt" live here.  "./" until check_homedir() runs.
extern std::string HomeDir;

// The windows as their builders return them; null until built.
extern Fl_Double_Window* mainwin;
extern Fl_Double_Window* infowin;
extern Fl_Double_Window* colorswin;
extern Fl_Double_Window* commswin;
extern Fl_Double_Window* memorywin;

// Sets HomeDir to "$USERPROFILE/tavik.files/" ("$HOME/tavik.files/" when
// USERPROFILE is not set or empty) and creates that one folder.  Ends the process
// with status 1, silently, when it neither exists nor can be made.
void check_homedir();

// The reply decoder: one complete reply, ending in ";", from the framer.
void Decode_Buffer(char* reply);
