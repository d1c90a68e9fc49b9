/*
 * Mouse-wheel events that wheel_notches claims step the roller by ten increments per notch, or a
 * hundred with Shift, clamped, then run its callback; other events go to Fl_Roller.
 */
#include "Fl_Roller2.h"

#include "wheel_notches.h"

namespace {

int handle_roller(Fl_Valuator* v, int event)
{
    int d;
    Wheel w = wheel_notches(event, v, &d);
    if (w == Wheel::NotOurs) return 0;
    if (w == Wheel::Still) return 1;
    int n = (Fl::event_state() & FL_SHIFT) ? 100 * d : 10 * d;
    v->value(v->clamp(v->increment(v->value(), n)));
    v->do_callback();
    return 1;
}

} // namespace

int Fl_Roller2::handle(int event)
{
    return handle_roller(this, event) ? 1 : Fl_Roller::handle(event);
}
