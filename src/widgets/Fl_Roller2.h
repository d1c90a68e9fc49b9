// A roller that steps with the mouse wheel: ten steps per notch, a hundred
// with Shift; turning the wheel towards the operator raises the value.
#ifndef TAVIK_WIDGETS_FL_ROLLER2_H
#define TAVIK_WIDGETS_FL_ROLLER2_H

#include <FL/Fl.H>
#include <FL/Fl_Roller.H>

class Fl_Roller2 : public Fl_Roller {
public:
    Fl_Roller2(int x, int y, int w, int h, const char* label = nullptr) : Fl_Roller(x, y, w, h, label) {}
    int handle(int event) override;
};

#endif
