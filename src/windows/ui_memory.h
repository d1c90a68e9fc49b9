// The frequency memory manager: its window and "memory.txt".
#pragma once

class Fl_Double_Window;

Fl_Double_Window *make_memory_dialog();
// Read "memory.txt" into the list at start; write it back at exit.
void load_memory();
void save_memory();
