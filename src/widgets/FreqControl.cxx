#include "FreqControl.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char* cFreqControl::Label[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

namespace {

// The point disappears at the first run and then toggles every 0.2 s; the
// pending timeout is what marks a control as being in typed entry.
void blink_point(void* data)
{
    Fl_Box* point = static_cast<Fl_Box*>(data);
    const char* l = point->label();
    point->label((l && *l) ? "" : ".");
    point->redraw();
    Fl::add_timeout(0.2, blink_point, data);
}

void restore_color(void* control)
{
    static_cast<cFreqControl*>(control)->restore_colors();
}

// Whether FLTK's float input, holding `text`, takes the character `c` typed
// at `at`: a digit, the point, an exponent's letter or a sign anywhere, and
// the x and the hex digits of a number written "0x...".  The operator's keys
// reach the entry field through this rule; a paste is held to it too.
bool float_input_takes(const std::string& text, size_t at, char c)
{
    if ((c >= '0' && c <= '9') || (c && std::strchr(".eE+-", c))) return true;
    if (text.empty() || text[0] != '0') return false;
    if (at == 1) return c == 'x' || c == 'X';
    return at > 1 && (text[1] == 'x' || text[1] == 'X') && std::isxdigit(static_cast<unsigned char>(c));
}

// What a paste of `clip` puts into the field holding `text`, whose selection
// runs from `from` to `to`: the clipboard's text without the blanks around
// it, its one final line end (if any) as "\n".  False when anything else in
// it is a character that the field would not take typed there, one after
// the other: "7,074" or "CQ DX" copied with a line end would otherwise tune
// the radio to the number they begin with, or to none.
bool typable_paste(std::string text, size_t from, size_t to, std::string clip, bool starts_entry,
                   std::string& insert)
{
    bool line_end = false;
    if (!clip.empty() && clip.back() == '\n') {
        clip.pop_back();
        line_end = true;
    }
    if (!clip.empty() && clip.back() == '\r') {
        clip.pop_back();
        line_end = true;
    }
    const size_t first = clip.find_first_not_of(" \t");
    clip = first == std::string::npos ? "" : clip.substr(first, clip.find_last_not_of(" \t") + 1 - first);
    // Outside a typed entry only a digit key starts one.
    if (starts_entry && !clip.empty() && !(clip[0] >= '0' && clip[0] <= '9')) return false;
    size_t at = from;
    size_t selected = to - from;
    for (char c : clip) {
        if (!float_input_takes(text, at, c)) return false;
        text.replace(at++, selected, 1, c);
        selected = 0;
    }
    insert = clip;
    if (line_end) insert += '\n';
    return true;
}

// The field that collects typed and pasted text.  FLTK's float input drops
// the line end of a paste, refuses one that holds more than a number and puts
// it in place of the whole text.  The display reads the number at the start
// of the text itself and takes a line end as the commit, so a paste goes in
// at the cursor, its line end with it, as long as it could have been typed
// there; but a clipboard holding only a line end, or a sign or point with a
// line after it, would then tune the radio to 0 Hz, so where the field's
// text would not start with a number the paste's line end is left out.
class EntryField : public Fl_Float_Input {
public:
    EntryField() : Fl_Float_Input(0, 0, 24, 24) {}
    // The paste asked for comes outside a typed entry, into the emptied
    // field, where typing can only begin with a digit.  Set at Ctrl+V: the
    // clipboard's text may arrive after the entry has ended.
    bool paste_starts_entry = false;
    int handle(int event) override
    {
        if (event != FL_PASTE)
            return Fl_Float_Input::handle(event);
        const char* text = Fl::event_text();
        const int n = Fl::event_length();
        const size_t from = static_cast<size_t>(std::min(position(), mark()));
        const size_t to = static_cast<size_t>(std::max(position(), mark()));
        const std::string field(value(), static_cast<size_t>(size()));
        std::string insert;
        if (!text || n <= 0 || !typable_paste(field, from, to, std::string(text, static_cast<size_t>(n)),
                                                      paste_starts_entry, insert))
            return 1;
        std::string after = field;
        after.replace(from, to - from, insert);
        char* end = nullptr;
        std::strtod(after.c_str(), &end);
        if (end == after.c_str() && !insert.empty() && insert.back() == '\n') insert.pop_back();
        // FLTK takes a length of 0 for the whole text, which would put the
        // line end back.
        if (!insert.empty())
            replace(position(), mark(), insert.data(), static_cast<int>(insert.size()));
        return 1;
    }
};

int clamp_digits(int n)
{
    if (n > cFreqControl::MAX_DIGITS) return cFreqControl::MAX_DIGITS;
    if (n <= 3) return 4;
    return n;
}

} // namespace

cFreqControl::cFreqControl(int x, int y, int w, int h, const char* spec)
    : Fl_Group(x, y, w, h, "")
{
    font_number = FL_COURIER;
    OFFCOLOR = FL_BLACK;
    ONCOLOR = FL_YELLOW;
    SELCOLOR = fl_rgb_color(100, 100, 100);
    // Reversing before any colour setter ran swaps the default pair.
    REVLABELCOLOR = OFFCOLOR;
    REVBACKCOLOR = ONCOLOR;
    val = oldval = 0;
    cbFunc = nullptr;
    finp = nullptr;
    for (int i = 0; i < MAX_DIGITS; i++) Digit[i] = nullptr;

    const char* s = spec ? spec : "";
    const char* dot = std::strchr(s, '.');
    nD = std::atoi(s);
    dpoint = (dot && dot[1]) ? std::atoi(dot + 1) : 3;
    // Only one to three decimals give a defined hertz-per-unit; anything else
    // falls back to the nearest of them.
    if (dpoint < 1) dpoint = 1;
    if (dpoint > 3) dpoint = 3;
    precision = dpoint == 1 ? 100 : dpoint == 2 ? 10 : 1;
    nD = clamp_digits(nD);

    bdr = 2;
    dht = h - 2 * bdr;
    wbuilt = w;

    fit_font(dht + 1, w);
    int label_size = fl_height();

    int spare = w - nD * wd - pw - 2 * bdr;
    int pad = spare / 2;
    int right = spare - pad;
    dtop = y + bdr;

    box(FL_DOWN_BOX);
    color(OFFCOLOR);
    minVal = 0;
    set_upper_limit();

    rfill = new Fl_Box(x + w - bdr - right, dtop, right, dht, "");
    rfill->box(FL_FLAT_BOX);
    rfill->labelcolor(ONCOLOR);
    rfill->color(OFFCOLOR);

    // Every weight is set, so a key addressing a digit that this control does
    // not show still steps by a defined amount (and the upper limit stops it).
    int m = 1;
    for (int i = 0; i < MAX_DIGITS; i++) {
        mult[i] = m;
        if (i + 1 < MAX_DIGITS) m *= 10;
    }
    place_digits(x + w - bdr - pad, dtop, label_size, true);

    int left_edge = Digit[nD - 1]->x();
    lfill = new Fl_Box(x + bdr, dtop, left_edge - x - bdr, dht, "");
    lfill->box(FL_FLAT_BOX);
    lfill->labelcolor(ONCOLOR);
    lfill->color(OFFCOLOR);

    end();

    // The entry field only collects typed and pasted text; it is never part
    // of a window and sees just the key events that handle() passes on, and
    // the clipboard's text that Ctrl+V asks for.
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(nullptr);
    finp = new EntryField();
    Fl_Group::current(current);
    finp->callback(freq_input_cb, this);
    finp->when(FL_WHEN_CHANGED);
}

cFreqControl::~cFreqControl()
{
    // Timeouts are keyed by widget: left pending they would fire on freed memory.
    Fl::remove_timeout(blink_point, decbx);
    Fl::remove_timeout(restore_color, this);
    for (int i = 0; i < nD; i++) {
        delete Digit[i];
        Digit[i] = nullptr;
    }
    delete finp;
}

// Fits the digit font into the stored digit height, then shrinks it until N
// digits and the point fit the given width.  Never goes below size 1, so a
// control too small for any font still gets built.
int cFreqControl::fit_font(int size, int width_limit)
{
    fl_font(font_number, size);
    int t = fl_height() + 1;
    while (dht < t && size > 1) {
        size--;
        fl_font(font_number, size);
        t = fl_height();
    }
    fl_font(font_number, size);
    wd = (int)(fl_width("0") + 4.0);
    pw = wd / 2;
    while (nD * wd + pw >= width_limit - 2 * bdr && size > 1) {
        size--;
        fl_font(font_number, size);
        wd = (int)(fl_width("0") + 4.0);
        pw = wd / 2;
    }
    return size;
}

// Lays the digits and the point right to left, the first digit's right edge at
// right_edge; creates them when asked, otherwise only moves them.
void cFreqControl::place_digits(int right_edge, int top, int label_size, bool create)
{
    int xpos = right_edge;
    for (int i = 0; i < nD; i++) {
        xpos -= wd;
        if (!create) {
            Digit[i]->resize(xpos, top, wd, dht);
        } else {
            Fl_Repeat_Button* b = new Fl_Repeat_Button(xpos, top, wd, dht, " ");
            b->box(FL_FLAT_BOX);
            b->labelfont(font_number);
            b->labelcolor(ONCOLOR);
            b->color(OFFCOLOR, SELCOLOR);
            b->labelsize(label_size);
            b->callback(cbSelectDigit, (void*)(intptr_t)i);
            Digit[i] = b;
        }
        if (i == dpoint - 1) {
            xpos -= pw;
            if (!create) {
                decbx->resize(xpos, top, pw, dht);
            } else {
                decbx = new Fl_Box(xpos, top, pw, dht, ".");
                decbx->box(FL_FLAT_BOX);
                decbx->labelfont(font_number);
                decbx->labelcolor(ONCOLOR);
                decbx->color(OFFCOLOR);
                decbx->labelsize(label_size);
            }
        }
    }
}

// (10^N - 1) units of P, kept within the signed 32-bit range that every
// frequency of the system lives in.
void cFreqControl::set_upper_limit()
{
    long long units = 1;
    for (int i = 0; i < nD; i++) units *= 10;
    long long m = (units - 1) * precision;
    if (m > INT32_MAX) m = INT32_MAX;
    max_val((long)m);
}

void cFreqControl::max_val(long m)
{
    maxVal = m;
    char tip[100];
    std::snprintf(tip, sizeof tip, "Enter frequency (max %.3f) or\nLeft/Right/Up/Down/Pg_Up/Pg_Down",
                  maxVal / 1000.0);
    copy_tooltip(tip);
}

void cFreqControl::updatevalue()
{
    long u = val / precision;
    if (u > 0) {
        for (int i = 0; i < nD; i++) {
            Digit[i]->label(u ? Label[u % 10] : "");
            u /= 10;
        }
    } else {
        for (int i = 0; i < nD; i++) Digit[i]->label(i < 4 ? "0" : "");
    }
    decbx->label(".");
    redraw();
}

void cFreqControl::value(long v)
{
    val = oldval = v;
    end_entry();
    updatevalue();
}

void cFreqControl::do_callback()
{
    if (cbFunc) cbFunc();
}

bool cFreqControl::entry_in_progress() const
{
    return Fl::has_timeout(blink_point, decbx) != 0;
}

void cFreqControl::end_entry()
{
    Fl::remove_timeout(blink_point, decbx);
    // However entry ends, the point must not stay blinked away.
    decbx->label(".");
    decbx->redraw();
}

void cFreqControl::IncFreq(int i)
{
    if (i < 0 || i >= MAX_DIGITS) return;
    long long step = (long long)mult[i] * precision;
    if ((long long)val + step <= maxVal) val += step;
    updatevalue();
    do_callback();
}

void cFreqControl::DecFreq(int i)
{
    if (i < 0 || i >= MAX_DIGITS) return;
    long long step = (long long)mult[i] * precision;
    if ((long long)val - step >= minVal) val -= step;
    updatevalue();
    do_callback();
}

void cFreqControl::cbSelectDigit(Fl_Widget* w, void* data)
{
    cFreqControl* fc = static_cast<cFreqControl*>(w->parent());
    int i = (int)(intptr_t)data;
    if (Fl::event_y() <= fc->y() + fc->h() / 2)
        fc->IncFreq(i);
    else
        fc->DecFreq(i);
    fc->redraw();
}

void cFreqControl::freq_input_cb(Fl_Widget* w, void* data)
{
    Fl_Float_Input* inp = static_cast<Fl_Float_Input*>(w);
    cFreqControl* fc = static_cast<cFreqControl*>(data);
    const char* text = inp->value();
    double x = std::strtod(text, nullptr) * 1000.0 + 0.5;
    // Checked as a double first: an overflowing, negative or too large number
    // must never reach the integer conversion or the display.
    if (!std::isfinite(x) || x < 0.0 || std::floor(x) > (double)fc->maxVal) return;
    fc->val = (long)x;
    fc->updatevalue();
    int n = inp->size();
    if (n > 0 && text[n - 1] == '\n' && x > 0) {
        fc->end_entry();
        fc->do_callback();
    }
}

int cFreqControl::handle_key()
{
    int key = Fl::event_key();
    bool shift = (Fl::event_state() & FL_SHIFT) != 0;
    switch (key) {
    case FL_Left: DecFreq(shift ? 4 : 2); return 1;
    case FL_Right: IncFreq(shift ? 4 : 2); return 1;
    case FL_Up: IncFreq(shift ? 5 : 3); return 1;
    case FL_Down: DecFreq(shift ? 5 : 3); return 1;
    case FL_Page_Up: IncFreq(shift ? 1 : 0); return 1;
    case FL_Page_Down: DecFreq(shift ? 1 : 0); return 1;
    default: break;
    }
    if ((Fl::event_state() & FL_CTRL) && key == 'v') {
        // Outside typed entry the field still holds the last entry's text,
        // which would be read together with the paste.
        if (!entry_in_progress()) finp->value("");
        static_cast<EntryField*>(finp)->paste_starts_entry = !entry_in_progress();
        finp->handle(FL_KEYBOARD);
        end_entry();
        return 1;
    }
    if (!entry_in_progress()) {
        const char* t = Fl::event_text();
        if (t && t[0] >= '0' && t[0] <= '9') {
            Fl::add_timeout(0.0, blink_point, decbx);
            finp->value("");
            oldval = val;
            return finp->handle(FL_KEYBOARD);
        }
        return Fl_Group::handle(FL_KEYBOARD);
    }
    if (key == FL_Escape) {
        end_entry();
        val = oldval;
        updatevalue();
        return 1;
    }
    if (key == FL_Enter || key == FL_KP_Enter) {
        finp->position(finp->size());
        finp->replace(finp->position(), finp->mark(), "\n", 1);
        return finp->handle(FL_KEYBOARD);
    }
    return finp->handle(FL_KEYBOARD);
}

int cFreqControl::handle(int event)
{
    switch (event) {
    case FL_MOUSEWHEEL: {
        int d = Fl::event_dy();
        if (!d) d = Fl::event_dx();
        if (!d) return 1;
        for (int i = 0; i < nD; i++) {
            if (Fl::event_inside(Digit[i])) {
                if (d > 0)
                    DecFreq(i);
                else
                    IncFreq(i);
                return 1;
            }
        }
        return Fl_Group::handle(event);
    }
    case FL_KEYBOARD:
        return handle_key();
    default:
        return Fl_Group::handle(event);
    }
}

void cFreqControl::resize(int X, int Y, int W, int H)
{
    Fl_Group::resize(X, Y, W, H);
    int spare = W - nD * wd - pw - 2 * bdr;
    int left = spare / 2;
    int right = spare - left;
    rfill->resize(X + W - bdr - right, Y + bdr, right, H - 2 * bdr);
    place_digits(X + W - bdr - right, Y + bdr, 0, false);
    lfill->resize(X + bdr, Y + bdr, left, H - 2 * bdr);
    redraw();
}

void cFreqControl::set_ndigits(int n)
{
    // The blink timeout is keyed by the point box about to be deleted.
    end_entry();
    delete decbx;
    decbx = nullptr;
    for (int i = 0; i < nD; i++) {
        delete Digit[i];
        Digit[i] = nullptr;
    }
    nD = clamp_digits(n);

    fit_font(h() - 2 * bdr, wbuilt);
    int label_size = fl_height();

    int spare = w() - nD * wd - pw - 2 * bdr;
    int left = spare / 2;
    int right = spare - left;
    dtop = y() + bdr;
    minVal = 0;
    set_upper_limit();

    rfill->resize(x() + w() - bdr - right, dtop, right, dht);
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(this);
    place_digits(x() + w() - bdr - right, dtop, label_size, true);
    Fl_Group::current(current);
    lfill->resize(x() + bdr, dtop, left, dht);
    redraw();
}

void cFreqControl::font(int f)
{
    font_number = f;
    set_ndigits(nD);
    updatevalue();
}

void cFreqControl::paint(Fl_Color label_colour, Fl_Color background)
{
    for (int i = 0; i < nD; i++) {
        Digit[i]->labelcolor(label_colour);
        Digit[i]->color(background);
        Digit[i]->redraw();
        Digit[i]->redraw_label();
    }
    Fl_Widget* others[] = {decbx, lfill, rfill};
    for (Fl_Widget* o : others) {
        o->labelcolor(label_colour);
        o->color(background);
        o->redraw();
        o->redraw_label();
    }
    color(background);
    redraw();
}

void cFreqControl::SetONOFFCOLOR(Fl_Color on, Fl_Color off)
{
    ONCOLOR = on;
    OFFCOLOR = off;
    REVLABELCOLOR = off;
    REVBACKCOLOR = on;
    paint(ONCOLOR, OFFCOLOR);
}

void cFreqControl::SetONCOLOR(uchar r, uchar g, uchar b)
{
    ONCOLOR = REVBACKCOLOR = fl_rgb_color(r, g, b);
    paint(ONCOLOR, OFFCOLOR);
}

void cFreqControl::SetOFFCOLOR(uchar r, uchar g, uchar b)
{
    OFFCOLOR = REVLABELCOLOR = fl_rgb_color(r, g, b);
    paint(ONCOLOR, OFFCOLOR);
}

void cFreqControl::reverse_colors()
{
    paint(REVLABELCOLOR, REVBACKCOLOR);
}

void cFreqControl::restore_colors()
{
    paint(ONCOLOR, OFFCOLOR);
}

void cFreqControl::visual_beep()
{
    reverse_colors();
    Fl::add_timeout(0.1, restore_color, this);
}
