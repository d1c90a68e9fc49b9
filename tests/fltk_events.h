// Drives real FLTK windows through FLTK's own dispatch (Fl::handle), so focus,
// grab and the fall-through to the window behave as with a person at the
// keyboard and mouse.  Coordinates are window-relative.  Free of X11's headers,
// so it may come before GoogleTest's.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <functional>

namespace fltk_events {

inline void pointer(Fl_Window* w, int x, int y)
{
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = w->x_root() + x;
    Fl::e_y_root = w->y_root() + y;
}

inline int key(Fl_Window* w, int keysym, const char* text = "", int state = 0)
{
    // FLTK writes into the event text (it retries an unused key with its case
    // swapped), so it gets a buffer of its own.
    static char buffer[16];
    std::strncpy(buffer, text, sizeof buffer - 1);
    Fl::e_keysym = Fl::e_original_keysym = keysym;
    Fl::e_state = state;
    Fl::e_text = buffer;
    Fl::e_length = (int)std::strlen(buffer);
    return Fl::handle(FL_KEYBOARD, w);
}

// A printable character, typed as a person would.
inline int type(Fl_Window* w, char c, int state = 0)
{
    const char text[2] = {c, '\0'};
    return key(w, (unsigned char)c, text, state);
}

inline void type_text(Fl_Window* w, const char* s)
{
    for (; *s; s++) type(w, *s);
}

inline int wheel(Fl_Window* w, int x, int y, int dx, int dy, int state = 0)
{
    pointer(w, x, y);
    Fl::e_dx = dx;
    Fl::e_dy = dy;
    Fl::e_state = state;
    return Fl::handle(FL_MOUSEWHEEL, w);
}

// clicks: FLTK's count of extra quick clicks (1 makes a double click).
inline int push(Fl_Window* w, int x, int y, int button = 1, int clicks = 0)
{
    pointer(w, x, y);
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = FL_BUTTON(button);
    Fl::e_clicks = clicks;
    Fl::e_is_click = 1;
    return Fl::handle(FL_PUSH, w);
}

inline int release(Fl_Window* w, int x, int y, int button = 1, int clicks = 0)
{
    pointer(w, x, y);
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = 0;
    Fl::e_clicks = clicks;
    return Fl::handle(FL_RELEASE, w);
}

inline void click(Fl_Window* w, int x, int y, int button = 1, int clicks = 0)
{
    push(w, x, y, button, clicks);
    release(w, x, y, button, clicks);
}

// Runs the event loop until cond holds or about `seconds` pass.
inline bool wait_for(const std::function<bool()>& cond, double seconds = 3.0)
{
    for (int i = 0; i < (int)(seconds * 100) && !cond(); i++) Fl::wait(0.01);
    return cond();
}

// Shows the window and waits until the X server has mapped and drawn it.
inline void show(Fl_Window* w)
{
    w->show();
    wait_for([w] { return w->shown() && w->visible() && !w->damage(); });
    Fl::flush();
    Fl::wait(0.05);
}

} // namespace fltk_events
