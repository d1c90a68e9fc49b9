// Drives real FLTK windows through FLTK's own dispatch (Fl::handle), so focus,
// grab and the fall-through to the window behave as with a person at the
// keyboard and mouse.  Coordinates are window-relative.  fl_draw.H brings in
// X11's headers, whose macros break GoogleTest: include gtest first.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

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
    Fl::e_keysym = Fl::e_original_keysym = keysym;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = (int)std::strlen(text);
    return Fl::handle(FL_KEYBOARD, w);
}

// A printable character, typed as a person would.
inline int type(Fl_Window* w, char c, int state = 0)
{
    static char text[2];
    text[0] = c;
    text[1] = '\0';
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

inline int push(Fl_Window* w, int x, int y, int button = 1)
{
    pointer(w, x, y);
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = FL_BUTTON(button);
    Fl::e_clicks = 0;
    Fl::e_is_click = 1;
    return Fl::handle(FL_PUSH, w);
}

inline int release(Fl_Window* w, int x, int y, int button = 1)
{
    pointer(w, x, y);
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = 0;
    return Fl::handle(FL_RELEASE, w);
}

inline void click(Fl_Window* w, int x, int y)
{
    push(w, x, y);
    release(w, x, y);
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

// Redraws what is damaged and reads back the given rectangle of the window as
// RGB triples, the pixels a person would see (reading is a round trip to the
// X server, so every drawing request before it has been carried out).
inline std::vector<unsigned char> pixels(Fl_Window* w, int x, int y, int width, int height)
{
    Fl::flush();
    w->make_current();
    unsigned char* p = fl_read_image(nullptr, x, y, width, height);
    std::vector<unsigned char> out(p, p + 3 * width * height);
    delete[] p;
    return out;
}

inline int count_pixels(const std::vector<unsigned char>& rgb, unsigned char r, unsigned char g, unsigned char b)
{
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b) n++;
    return n;
}

} // namespace fltk_events
