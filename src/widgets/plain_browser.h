// Lists that show each line's stored text as it is, and at most the first
// BROWSER_SHOWN_MAX characters of it.  The line itself is kept whole: text(n)
// returns it byte for byte, and only the drawing is bounded.
//
// Two reasons: X refuses to draw a text of some hundred thousand characters in
// one request, which ends the program; and FLTK's browser takes a leading "@"
// of a line or column as a format code (colour, size, font), so a memory tag
// such as "@B88" would be shown as a red bar instead of as typed, and one
// such as "@S99999999" would end the program for want of a font that size.
#ifndef TAVIK_WIDGETS_PLAIN_BROWSER_H
#define TAVIK_WIDGETS_PLAIN_BROWSER_H

#include <FL/Fl_Browser.H>
#include <FL/Fl_Check_Browser.H>

#include <cstddef>
#include <string>

// Characters of a line that a list shows; a longer line ends in "...".
const std::size_t BROWSER_SHOWN_MAX = 1000;

// What a list shows of `line`: its first BROWSER_SHOWN_MAX characters (UTF-8
// characters, never cut inside one, and any other byte alone), followed by
// "..." when there are more.
std::string browser_shown_text(const char *line);

// A browser without format codes: each line is split into columns at the
// column character as Fl_Browser does, and every column is drawn as written.
// Every line is one text line high; hide(line) is not supported.
class Fl_Plain_Browser : public Fl_Browser {
public:
    Fl_Plain_Browser(int x, int y, int w, int h, const char *label = nullptr)
        : Fl_Browser(x, y, w, h, label) {}

protected:
    int item_height(void *item) const override;
    int item_width(void *item) const override;
    void item_draw(void *item, int x, int y, int w, int h) const override;
};

// A check browser whose lines are bounded the same way; it has no format
// codes to begin with.
class Fl_Plain_Check_Browser : public Fl_Check_Browser {
public:
    Fl_Plain_Check_Browser(int x, int y, int w, int h, const char *label = nullptr)
        : Fl_Check_Browser(x, y, w, h, label) {}

protected:
    int item_width(void *item) const override;
    void item_draw(void *item, int x, int y, int w, int h) const override;
};

#endif
