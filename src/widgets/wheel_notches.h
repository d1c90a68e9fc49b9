// The start that every wheel handler of the valuators shares.
#ifndef TAVIK_WIDGETS_WHEEL_NOTCHES_H
#define TAVIK_WIDGETS_WHEEL_NOTCHES_H

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>

enum class Wheel { NotOurs, Still, Moved };

// NotOurs: not a wheel event over w, so the base class must see it.  Still: a
// wheel event without movement, used and changing nothing.  Moved: *d holds
// the signed notch count, vertical first, else horizontal; negative is away
// from the operator (or to the left).
inline Wheel wheel_notches(int event, Fl_Widget* w, int* d)
{
    if (event != FL_MOUSEWHEEL || !Fl::event_inside(w)) return Wheel::NotOurs;
    *d = Fl::event_dy();
    if (*d == 0) *d = Fl::event_dx();
    return *d == 0 ? Wheel::Still : Wheel::Moved;
}

#endif
