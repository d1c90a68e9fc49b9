// Per-digit frequency read-out and tuning control.
//
// Holds a frequency in hertz and shows it in kilohertz with a fixed number of
// decimals, one clickable button per digit.  The value changes by clicking the
// upper or lower half of a digit, by the mouse wheel over a digit, by the arrow
// and page keys, or by typing a new frequency (the point blinks meanwhile) or
// pasting one with Ctrl+V.
// Every step and every committed typed entry runs the user callback once;
// value(long) from outside never does.
#ifndef TAVIK_WIDGETS_FREQCONTROL_H
#define TAVIK_WIDGETS_FREQCONTROL_H

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Repeat_Button.H>

class cFreqControl : public Fl_Group {
public:
    static const int MAX_DIGITS = 10;

    // spec: digit count, optionally '.' and the decimals ("7.2": seven digits,
    // two after the point).  It is not a label.
    cFreqControl(int x, int y, int w, int h, const char* spec);
    ~cFreqControl() override;

    void updatevalue();
    void value(long v);
    long value() const { return val; }

    void font(int f);

    void SetONOFFCOLOR(Fl_Color on, Fl_Color off);
    void SetONCOLOR(uchar r, uchar g, uchar b);
    void SetOFFCOLOR(uchar r, uchar g, uchar b);
    void reverse_colors();
    void restore_colors();
    void visual_beep();

    void setCallBack(int (*cb)()) { cbFunc = cb; }
    void do_callback();

    int handle(int event) override;
    void resize(int x, int y, int w, int h) override;

    void max_val(long m);
    void min_val(long m) { minVal = m; }
    long max_val() const { return maxVal; }
    long min_val() const { return minVal; }

    void IncFreq(int i);
    void DecFreq(int i);

    // True while the operator is typing a frequency (the point blinks); a
    // periodic refresh from outside should not overwrite the display then.
    bool entry_in_progress() const;

    static void freq_input_cb(Fl_Widget* w, void* data);

    static const char* Label[10];

private:
    Fl_Repeat_Button* Digit[MAX_DIGITS];
    Fl_Float_Input* finp;
    int mult[MAX_DIGITS];
    Fl_Box* decbx;
    Fl_Box* lfill;
    Fl_Box* rfill;
    int font_number;
    Fl_Color OFFCOLOR;
    Fl_Color ONCOLOR;
    Fl_Color SELCOLOR;
    Fl_Color REVLABELCOLOR;
    Fl_Color REVBACKCOLOR;
    int nD;
    long maxVal;
    long minVal;
    int pw;
    int bdr;
    int wd;
    int dtop;
    int dht;
    int wbuilt;
    int (*cbFunc)();
    int precision;
    int dpoint;
    long val;
    long oldval;

    void set_ndigits(int n);
    int fit_font(int size, int width_limit);
    void place_digits(int right_edge, int top, int label_size, bool create);
    void set_upper_limit();
    void paint(Fl_Color label_colour, Fl_Color background);
    void end_entry();
    int handle_key();

    static void cbSelectDigit(Fl_Widget* w, void* data);
};

#endif
