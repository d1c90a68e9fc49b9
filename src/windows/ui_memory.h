// Frequency memories: the memory manager window, its handlers, and
// "memory.txt", read once at start and written once at exit.
#ifndef TAVIK_UI_MEMORY_H
#define TAVIK_UI_MEMORY_H

#include "record_text.h"

class Fl_Browser;
class Fl_Button;
class Fl_Double_Window;
class Fl_Input;

// Builds the memory manager window, hidden.
Fl_Double_Window *make_memory_dialog();

// Fills the list from "memory.txt" in the data folder; no file, no entries.
void load_memory();

// Writes the list to "memory.txt"; what was stored stays when writing fails.
void save_memory();

// Appends an entry for the current VFO and mode.
void addFreq();

extern Fl_Button *btnAddFreq;
extern Fl_Button *btnPickFreq;
extern Fl_Button *btnDelFreq;
extern Fl_Button *btnClearList;  // no widget is built for it
extern Fl_Browser *FreqSelect;
extern Fl_Input *inAlphaTag;

#endif
