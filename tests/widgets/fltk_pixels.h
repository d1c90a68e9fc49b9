// What a window shows, read back from an offscreen drawing.  fl_draw.H brings
// in X11's headers, whose macros break GoogleTest: include gtest first.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <vector>

namespace fltk_events {

// Draws the window offscreen, as it would appear, and returns the given
// rectangle as RGB triples.  Offscreen because test processes share one X
// server, where another test's window may lie over this one.
inline std::vector<unsigned char> pixels(Fl_Window* w, int x, int y, int width, int height)
{
    Fl_Image_Surface surface(w->w(), w->h());
    surface.set_current();
    surface.draw(w, 0, 0);
    Fl_RGB_Image* image = surface.image();
    Fl_Display_Device::display_device()->set_current();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(image->data()[0]);
    int depth = image->d();
    int line = image->ld() ? image->ld() : image->w() * depth;
    std::vector<unsigned char> out;
    for (int row = y; row < y + height; row++)
        for (int col = x; col < x + width; col++)
            for (int c = 0; c < 3; c++) out.push_back(data[row * line + col * depth + c]);
    delete image;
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
