// FLTK valuators that step with the mouse wheel.  Each tries the wheel first
// and hands every event it does not use to its FLTK base.  One notch moves one
// step (ten with Shift) and always runs the callback, even at a bound.
#ifndef TAVIK_WIDGETS_FLSLIDER2_H
#define TAVIK_WIDGETS_FLSLIDER2_H

#include <FL/Fl.H>
#include <FL/Fl_Counter.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>

class Fl_Slider2 : public Fl_Slider {
public:
    Fl_Slider2(int x, int y, int w, int h, const char* label = nullptr) : Fl_Slider(x, y, w, h, label) {}
    int handle(int event) override;
};

class Fl_Value_Slider2 : public Fl_Value_Slider {
public:
    Fl_Value_Slider2(int x, int y, int w, int h, const char* label = nullptr)
        : Fl_Value_Slider(x, y, w, h, label) {}
    int handle(int event) override;
};

class Fl_Counter2 : public Fl_Counter {
public:
    Fl_Counter2(int x, int y, int w, int h, const char* label = nullptr) : Fl_Counter(x, y, w, h, label) {}
    int handle(int event) override;
};

class Fl_Value_Input2 : public Fl_Value_Input {
public:
    Fl_Value_Input2(int x, int y, int w, int h, const char* label = nullptr)
        : Fl_Value_Input(x, y, w, h, label) {}
    int handle(int event) override;
};

// Wraps around at its bounds instead of stopping.
class Fl_Spinner2 : public Fl_Spinner {
public:
    Fl_Spinner2(int x, int y, int w, int h, const char* label = nullptr) : Fl_Spinner(x, y, w, h, label) {}
    int handle(int event) override;
};

#endif
