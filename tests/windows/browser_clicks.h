// Mouse clicks and Enter delivered through FLTK's own event dispatch, and
// where the lines of a browser lie, for tests of the list windows.
#ifndef TAVIK_TEST_BROWSER_CLICKS_H
#define TAVIK_TEST_BROWSER_CLICKS_H

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include "fltk_events.h"

// Shows a window and waits until X has mapped and drawn it: events go
// nowhere before.
inline void show_now(Fl_Window *w)
{
    fltk_events::show(w);
}

inline void click_at(Fl_Widget *w, int x, int y, int button = 1, int clicks = 0)
{
    fltk_events::click(w->window(), x, y, button, clicks);
}

// Window y of the middle of line n of a browser, found by clicking down a
// probe of the same kind, size and text size.
template <class Browser>
int line_y(Browser *b, int n)
{
    int first = -1, height = -1;  // from the browser's top
    {
        Fl_Double_Window probe(b->window()->w(), b->window()->h());
        Browser p(b->x(), b->y(), b->w(), b->h());
        p.type(b->type());
        p.box(b->box());
        p.textsize(b->textsize());
        p.textfont(b->textfont());
        for (int i = 0; i < 3; ++i)
            p.add("probe line");
        probe.end();
        show_now(&probe);
        int start1 = -1, start2 = -1;
        for (int y = b->y(); y < b->y() + b->h() && start2 < 0; ++y) {
            click_at(&p, b->x() + 30, y);
            if (p.value() == 1 && start1 < 0)
                start1 = y;
            if (p.value() == 2 && start2 < 0)
                start2 = y;
        }
        probe.hide();
        first = start1 - b->y();
        height = start2 - start1;
    }
    return b->y() + first + (n - 1) * height + height / 2;
}

template <class Browser>
void click_line(Browser *b, int n, int button = 1, int clicks = 0)
{
    click_at(b, b->x() + 40, line_y(b, n), button, clicks);
}

inline void press_enter(Fl_Input *in)
{
    Fl::focus(in);
    in->set_changed();  // as typing leaves it
    fltk_events::key(in->window(), FL_Enter, "\r");
}

#endif
