/*
 * Gives FLTK valuators mouse-wheel stepping: each handle() first tries handle_scroll, which claims
 * wheel events over the widget, and passes every other event to the FLTK base. Valuators step by
 * increment and clamp, while the spinner overload wraps past a bound.
 */
#include "flslider2.h"

#include "wheel_notches.h"

namespace {

int handle_scroll(Fl_Valuator* v, int event)
{
    int d;
    Wheel w = wheel_notches(event, v, &d);
    if (w == Wheel::NotOurs) return 0;
    if (w == Wheel::Still) return 1;
    if (Fl::event_state() & FL_SHIFT) d *= 10;
    // Horizontal sliders (odd types), inputs and counters raise their value
    // when the wheel turns away; vertical sliders follow the wheel instead.
    bool away_raises = dynamic_cast<Fl_Value_Input*>(v) || dynamic_cast<Fl_Counter*>(v) || (v->type() & 1);
    // Away gives d below zero, so for a horizontal slider d = -1 becomes n = 1, one step up.
    int n = away_raises ? -d : d;
    v->value(v->clamp(v->increment(v->value(), n)));
    v->do_callback();
    return 1;
}

int handle_scroll(Fl_Spinner* s, int event)
{
    int d;
    Wheel w = wheel_notches(event, s, &d);
    if (w == Wheel::NotOurs) return 0;
    if (w == Wheel::Still) return 1;
    if (Fl::event_state() & FL_SHIFT) d *= 10;
    // Subtracting makes away raise the value: 10 with step 1 and d = -2 gives 12.
    double v = s->value() - s->step() * d;
    if (v > s->maximum())
        v = s->minimum();
    else if (v < s->minimum())
        v = s->maximum();
    s->value(v);
    s->do_callback();
    return 1;
}

} // namespace

int Fl_Slider2::handle(int event)
{
    return handle_scroll(this, event) ? 1 : Fl_Slider::handle(event);
}

int Fl_Value_Slider2::handle(int event)
{
    return handle_scroll(this, event) ? 1 : Fl_Value_Slider::handle(event);
}

int Fl_Counter2::handle(int event)
{
    return handle_scroll(this, event) ? 1 : Fl_Counter::handle(event);
}

int Fl_Value_Input2::handle(int event)
{
    return handle_scroll(this, event) ? 1 : Fl_Value_Input::handle(event);
}

// Fl_Spinner is no Fl_Valuator, so this call resolves to the wrapping overload.
int Fl_Spinner2::handle(int event)
{
    return handle_scroll(this, event) ? 1 : Fl_Spinner::handle(event);
}
