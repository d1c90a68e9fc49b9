#include "plain_browser.h"

#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <cstring>

std::string browser_shown_text(const char *line)
{
    const char *p = line ? line : "";
    const char *end = p + std::strlen(p);
    std::size_t chars = 0;
    // Characters as FLTK draws them: a byte that begins no valid UTF-8
    // sequence (Latin-1 text, say) is a character of its own, so a line of
    // such bytes is bounded too.
    for (const char *q = p; q < end; ++chars) {
        if (chars == BROWSER_SHOWN_MAX)
            return std::string(p, q) + "...";
        int len = 1;
        fl_utf8decode(q, end, &len);
        q += len > 0 ? len : 1;
    }
    return std::string(p, end);
}

// ---- Fl_Plain_Browser --------------------------------------------------------

int Fl_Plain_Browser::item_height(void *) const
{
    // Not the base's figure: it follows size and font codes such as "@S" or
    // "@F", and a code out of range ("@S99999999") makes FLTK end the program
    // for want of a font.  The price: hide(line) has no effect on these lists.
    fl_font(textfont(), textsize());
    return fl_height() > 2 ? fl_height() : 2;
}

int Fl_Plain_Browser::item_width(void *item) const
{
    const std::string text = browser_shown_text(item_text(item));
    const int *widths = column_widths();
    int columns = 0;
    std::size_t start = 0;
    for (; widths && *widths; ++widths) {
        std::size_t end = text.find(column_char(), start);
        if (end == std::string::npos)
            break;
        columns += *widths;
        start = end + 1;
    }
    fl_font(textfont(), textsize());
    return columns + static_cast<int>(fl_width(text.c_str() + start)) + 6;
}

void Fl_Plain_Browser::item_draw(void *item, int x, int y, int w, int h) const
{
    const std::string text = browser_shown_text(item_text(item));
    Fl_Color colour = textcolor();
    if (item_selected(item))
        colour = fl_contrast(colour, selection_color());
    if (!active_r())
        colour = fl_inactive(colour);
    fl_font(textfont(), textsize());
    fl_color(colour);

    const int *widths = column_widths();
    std::size_t start = 0;
    while (w > 6) {
        int width = w;
        std::size_t end = std::string::npos;
        if (widths && *widths) {
            end = text.find(column_char(), start);
            if (end != std::string::npos)
                width = *widths++;
        }
        const std::string column = text.substr(start, end == std::string::npos ? end : end - start);
        // No symbols: "@" is drawn as a character.  Each column but the last
        // is clipped to its width, as the base class does.
        fl_draw(column.c_str(), x + 3, y, width - 6, h,
                end == std::string::npos ? FL_ALIGN_LEFT : Fl_Align(FL_ALIGN_LEFT | FL_ALIGN_CLIP),
                nullptr, 0);
        if (end == std::string::npos)
            break;
        start = end + 1;
        x += width;
        w -= width;
    }
}

// ---- Fl_Plain_Check_Browser --------------------------------------------------

// The check box's side, as the base class draws it.
static int check_size(int text_size) { return text_size - 2; }

int Fl_Plain_Check_Browser::item_width(void *item) const
{
    const std::string text = browser_shown_text(static_cast<cb_item *>(item)->text);
    fl_font(textfont(), textsize());
    return static_cast<int>(fl_width(text.c_str())) + check_size(textsize()) + 8;
}

void Fl_Plain_Check_Browser::item_draw(void *item, int x, int y, int, int) const
{
    // The base class's own drawing is private, so the box, the tick and the
    // text are drawn here the way it draws them.
    const cb_item *line = static_cast<cb_item *>(item);
    const int size = textsize();
    const int box = check_size(size);
    const int cy = y + (size + 1 - box) / 2;
    x += 2;

    fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
    fl_loop(x, cy, x, cy + box, x + box, cy + box, x + box, cy);
    if (line->checked) {
        const int tx = x + 3;
        const int tw = box - 4;
        const int d1 = tw / 3;
        const int d2 = tw - d1;
        int ty = cy + (box + d2) / 2 - d1 - 2;
        for (int n = 0; n < 3; ++n, ++ty) {
            fl_line(tx, ty, tx + d1, ty + d1);
            fl_line(tx + d1, ty + d1, tx + tw - 1, ty + d1 - d2 + 1);
        }
    }

    Fl_Color colour = active_r() ? textcolor() : fl_inactive(textcolor());
    if (line->selected)
        colour = fl_contrast(colour, selection_color());
    fl_font(textfont(), size);
    fl_color(colour);
    const std::string text = browser_shown_text(line->text);
    fl_draw(text.c_str(), static_cast<int>(text.size()), x + box + 8, y + size - 1);
}
