// Changing the text of one line of an Fl_Check_Browser in place.
#ifndef TAVIK_CHECK_BROWSER_LINE_H
#define TAVIK_CHECK_BROWSER_LINE_H

class Fl_Check_Browser;

// Gives the browser's selected line the text `text`, keeping its place, its
// check mark and its selection.  False when no line is selected.
bool replace_selected_line(Fl_Check_Browser *browser, const char *text);

#endif
