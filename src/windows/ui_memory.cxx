#include "ui_memory.h"

#include <FL/Fl_Double_Window.H>

// The memory manager's window and file come with the memory manager; until
// then the window is empty and nothing is read or written.
Fl_Double_Window *make_memory_dialog() {
  Fl_Double_Window *w = new Fl_Double_Window(515, 175, "Tavik Memory Manager");
  w->end();
  return w;
}
void load_memory() {}
void save_memory() {}
