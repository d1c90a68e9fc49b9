// BackSpace and Shift+Tab in a pulled-down menu, made safe.
//
// FLTK 1.3's pulled-down menus (a menu bar's, a choice's) take BackSpace and
// Shift+Tab as "one item back".  With no item selected, as once the pointer
// has left the menu, those two keys make FLTK read outside the menu's table
// and the program crashes, leaving the radio keyed if PTT was on and nothing
// saved.  Up, the menus' own key for one item back, makes no such read.
#ifndef TAVIK_WIDGETS_MENU_BACK_KEYS_H
#define TAVIK_WIDGETS_MENU_BACK_KEYS_H

// From now on BackSpace and Shift+Tab reach a pulled-down menu as Up: one
// item back as before (from the first item too, where Up goes no further
// instead of round to the last), and nothing where no item is selected.
// Every other key and every other window's keys are left as they come.
// Called once, before the first window is shown.
void guard_menu_back_keys();

#endif
