/*
 * Implements a drop-down combo box. Fl_ComboBox shows the chosen text in a box (list type 1) or in
 * an input field, and keeps its items as heap-copied strings in a growable pointer array that is
 * mirrored row for row into an Fl_PopBrowser. The button or the Down key opens the pop-up below
 * the control, or above it when more rows fit there, and grabs all events. Choosing a row by click
 * or Enter sets the combo's text and index and runs its callback, while a click outside only
 * closes the list. Typing in the open list selects the first item that starts with the letters
 * typed so far, ignoring case.
 */
#include "combo.h"

#include "win_runtime.h"

#include <FL/fl_draw.H>

#include <cstdlib>
#include <cstring>

namespace {

// Slots added each time the item array fills; also its starting capacity.
const int GROWTH = 100;

// qsort comparator: each argument points at a slot of the pointer array, so it is dereferenced
// once to reach the item, and items order by text ignoring case.
int DataCompare(const void* a, const void* b)
{
    const ComboItem* x = *static_cast<ComboItem* const*>(a);
    const ComboItem* y = *static_cast<ComboItem* const*>(b);
    int r = _stricmp(x->s, y->s);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Returns a NUL-terminated copy of the first n bytes of s in a new[] array, which clear() and the
// destructor free with delete[].
char* copy_text(const char* s, std::size_t n)
{
    char* c = new char[n + 1];
    std::memcpy(c, s, n);
    c[n] = '\0';
    return c;
}

} // namespace

// ---------------------------------------------------------------------------
// The pop-up list

Fl_PopBrowser::Fl_PopBrowser(int X, int Y, int W, int H, const char* L)
    : Fl_Window(X, Y, W, H, L)
{
    // popshow sizes the pop-up to this width whatever height it chooses.
    wRow = W;
    parentCB = nullptr;
    parentWindow = nullptr;
    clear_border();
    box(FL_BORDER_BOX);
    align(FL_ALIGN_INSIDE);
    popbrwsr = new Fl_Select_Browser(0, 0, W, H, "");
    popbrwsr->callback(popbrwsr_cb);
    popbrwsr->align(FL_ALIGN_INSIDE);
    end();
    set_modal();
    // A child window would otherwise appear with its parent.
    clear_visible();
}

Fl_PopBrowser::~Fl_PopBrowser()
{
    if (Fl::grab() == this) Fl::grab(nullptr);
}

void Fl_PopBrowser::add(char* s, void* d)
{
    popbrwsr->add(s, d);
}

void Fl_PopBrowser::clear()
{
    popbrwsr->clear();
}

void Fl_PopBrowser::popshow(int x, int y)
{
    Fl_ComboBox* cb = parentCB;
    // The browser draws its lines in its own text font, so the rows are
    // measured in that font and not in whatever font happens to be current.
    fl_font(popbrwsr->textfont(), popbrwsr->textsize());
    int rh = fl_height();

    // Nothing opens without an owning combo or with an empty list.
    if (!cb || popbrwsr->size() == 0) return;

    // Shows at most numrows() rows, fewer for a shorter list: with 8 rows and 3 items, n is 3.
    int n = cb->numrows();
    if (cb->lsize() < n) n = cb->lsize();

    // An out-of-range index is replaced by the first item whose text exactly matches the shown
    // text, or row 0 if none does.
    int current = cb->index();
    if (current < 0 || current >= cb->lsize()) {
        current = 0;
        const char* shown = cb->value();
        for (int i = 0; i < cb->lsize(); i++) {
            if (std::strcmp(cb->datalist[i]->s, shown) == 0) {
                current = i;
                break;
            }
        }
    }

    // The space available is that of the top-level widget, found by climbing the parents.
    Fl_Widget* top = cb;
    while (top->parent()) top = top->parent();
    parentWindow = top;
    int H = top->h();

    // Below the control, rows are dropped until the list fits the window: with y 400, window
    // height 480, rh 16 and n 8, hb starts at 132 and ends at 4 rows, 68 px.
    int nb = n, hb = n * rh + 4;
    while (nb > 1 && y + hb > H) {
        nb--;
        hb -= rh;
    }
    // Above the control, the list's top is the combo's y minus its height, and rows are dropped
    // until that top is no longer negative.
    int na = n, ha = n * rh + 4, ya = cb->y() - ha;
    while (na > 1 && ya < 0) {
        na--;
        ya += rh;
        ha -= rh;
    }

    int top_y = y, height = hb;
    // Above wins only when it shows more rows; on a tie the list opens below.
    if (nb < na) {
        top_y = ya;
        height = ha;
    }

    popbrwsr->size(wRow, height);
    resize(x, top_y, wRow, height);
    popbrwsr->topline(current);

    popbrwsr->show();
    show();
    for (Fl_Widget* p = popbrwsr; p; p = p->parent()) p->set_visible();
    parentWindow->damage(FL_DAMAGE_ALL);
    parentWindow->redraw();
    // The grab sends every event to the pop-up, so a click outside reaches handle() and closes it.
    Fl::grab(this);
}

void Fl_PopBrowser::pophide()
{
    hide();
    if (parentWindow) {
        // The top-level window is redrawn whole so the area the list covered is painted again.
        parentWindow->damage(FL_DAMAGE_ALL);
        parentWindow->redraw();
    }
    Fl::grab(nullptr);
    // Keyboard focus goes back to the combo's button.
    if (parentCB) Fl::focus(parentCB->Btn);
}

void Fl_PopBrowser::popbrwsr_cb_i(Fl_Widget* w, long)
{
    Fl_Select_Browser* br = static_cast<Fl_Select_Browser*>(w);
    Fl_PopBrowser* pw = static_cast<Fl_PopBrowser*>(br->parent());
    Fl_ComboBox* cb = static_cast<Fl_ComboBox*>(pw->parent());
    // Browser rows are 1-based and 0 means nothing selected, so a callback without a selection
    // does nothing.
    int row = br->value();
    if (!row) return;
    br->deselect();
    // value() picks the first item with this text; idx is then set from the row itself, and the
    // pop-up is hidden before the callback runs.
    cb->value(br->text(row));
    cb->idx = row - 1;
    pw->pophide();
    cb->do_callback();
}

void popbrwsr_cb(Fl_Widget* v, long d)
{
    Fl_PopBrowser::popbrwsr_cb_i(v, d);
}

int Fl_PopBrowser::handle(int event)
{
    Fl_ComboBox* cb = static_cast<Fl_ComboBox*>(parent());
    // A press outside the browser, which is child(0), closes the list without choosing anything.
    if (event == FL_PUSH && !Fl::event_inside(child(0))) {
        pophide();
        return 1;
    }
    if (event != FL_KEYBOARD) return Fl_Window::handle(event);

    int k = Fl::event_key();
    const char* text = Fl::event_text();
    char c = (text && Fl::event_length() > 0) ? text[0] : '\0';
    int line = popbrwsr->value();

    // Down selects the next row, if there is one, and scrolls it to the bottom line; with nothing
    // selected (0) it selects row 1.
    if (k == FL_Down) {
        if (line < popbrwsr->size()) popbrwsr->select(++line);
        popbrwsr->bottomline(line);
        return 1;
    }
    // Up never moves above row 1.
    if (k == FL_Up && line > 1) {
        popbrwsr->select(line - 1);
        return 1;
    }
    // Enter chooses the selected row; with none selected, index(-1) is ignored but the callback
    // still runs.
    if (c == '\r' || k == FL_Enter) {
        pophide();
        cb->index(line - 1);
        cb->do_callback();
        return 1;
    }
    // Backspace drops the last type-ahead character.
    if (c == '\b' || k == FL_BackSpace) {
        if (!keystrokes.empty()) keystrokes.erase(keystrokes.size() - 1);
        return 1;
    }
    if (c == 27 || k == FL_Escape) {
        pophide();
        // Used here: left unused, FLTK would hand Escape on to the window,
        // whose callback may close the whole program.
        return 1;
    }
    // Keys without text (Left, Home, a lone Shift, ...) must not add a NUL to
    // the type-ahead text, which would make every later prefix test fail.
    if (c == '\0') return 0;
    // The letters typed since the list opened are matched, ignoring case, as a prefix of each item
    // in order; the first match is selected and scrolled into view. A miss keeps the typed text
    // and returns 0.
    keystrokes += c;
    for (int i = 0; i < cb->lsize(); i++) {
        if (_strnicmp(cb->datalist[i]->s, keystrokes.c_str(), keystrokes.size()) == 0) {
            popbrwsr->select(i + 1);
            popbrwsr->make_visible(i + 1);
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The combo box

Fl_ComboBox::Fl_ComboBox(int X, int Y, int W, int H, const char* L, int lt)
    : Fl_Group(X, Y, W, H, L)
{
    listtype = lt;
    valbox = nullptr;
    Output = nullptr;
    // List type 1 shows the value in a box; any other type uses a read-only input.
    if (listtype == 1) {
        valbox = new Fl_Box(FL_DOWN_BOX, X, Y, W - H, H, "");
        valbox->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
        valbox->color(FL_BACKGROUND2_COLOR);
    } else {
        Output = new Fl_Input(X, Y, W - H, H);
        Output->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
        readonly(true);
    }
    // The button takes the rightmost H pixels less one; the value widget gets the width W - H.
    Btn = new Fl_Button(X + W - H + 1, Y, H - 1, H, "@2>");
    Btn->callback(btnComboBox_cb, nullptr);

    // A zeroed array of GROWTH slots; insert() keeps at least one of them free.
    datalist = new ComboItem*[GROWTH]();
    maxsize = GROWTH;
    listsize = 0;
    type_ = 0;
    retdata = nullptr;

    // Built while this group is current, so the pop-up becomes the combo's child; handle() and the
    // browser callback rely on parent() being the combo.
    Brwsr = new Fl_PopBrowser(X, Y, W, H, "");
    Brwsr->align(FL_ALIGN_INSIDE);

    idx = 0;
    end();
    // By default the pop-up shows up to eight rows.
    numrows_ = 8;
}

Fl_ComboBox::~Fl_ComboBox()
{
    delete Brwsr;
    for (int i = 0; i < listsize; i++) {
        delete[] datalist[i]->s;
        delete datalist[i];
    }
    delete[] datalist;
}

Fl_ListBox::Fl_ListBox(int x, int y, int w, int h, const char* label)
    : Fl_ComboBox(x, y, w, h, label, 1)
{
}

const char* Fl_ComboBox::value()
{
    // A box without a label reads as an empty string.
    if (valbox) return valbox->label() ? valbox->label() : "";
    return Output->value();
}

void Fl_ComboBox::show_item(int i)
{
    idx = i;
    if (valbox) {
        // Its own copy: the item may be freed by clear() while still shown.
        valbox->copy_label(datalist[i]->s);
        valbox->redraw_label();
    } else {
        Output->value(datalist[i]->s);
    }
}

// Shows the first item equal to text, ignoring case when bit 2 of type_ is set; a null text or one
// not in the list leaves the display as it was.
void Fl_ComboBox::value(const char* text)
{
    if (!text) return;
    for (int i = 0; i < listsize; i++) {
        int diff = (type_ & 2) ? _stricmp(datalist[i]->s, text) : std::strcmp(datalist[i]->s, text);
        if (diff == 0) {
            show_item(i);
            return;
        }
    }
}

void Fl_ComboBox::index(int i)
{
    if (i >= 0 && i < listsize) show_item(i);
}

void Fl_ComboBox::insert(const char* text, void* data)
{
    ComboItem* item = new ComboItem;
    item->s = copy_text(text, std::strlen(text));
    item->d = nullptr;
    datalist[listsize] = item;
    Brwsr->add(item->s, data);
    listsize++;
    // Keep one free slot at all times.
    if (listsize == maxsize) {
        // With GROWTH 100, the 100th insert moves the pointers into a new 200-slot array.
        ComboItem** bigger = new ComboItem*[maxsize + GROWTH]();
        std::memcpy(bigger, datalist, sizeof(ComboItem*) * maxsize);
        delete[] datalist;
        datalist = bigger;
        maxsize += GROWTH;
    }
}

void Fl_ComboBox::add(const char* text, void* data)
{
    // Text without '|' is added whole and skips the duplicate test.
    if (!std::strchr(text, '|')) {
        insert(text, data);
        return;
    }
    const char* p = text;
    const char* bar;
    // Each piece before a bar becomes an item; with bit 2 of type_ set, pieces already in the
    // list, compared exactly, are skipped. "a||b|" adds "a", "" and "b": an empty piece between
    // bars is kept, a trailing one is not.
    while ((bar = std::strchr(p, '|')) != nullptr) {
        std::string piece(p, bar - p);
        bool skip = false;
        if (type_ & 2) {
            for (int i = 0; i < listsize && !skip; i++)
                skip = piece == datalist[i]->s;
        }
        if (!skip) insert(piece.c_str(), nullptr);
        p = bar + 1;
    }
    if (*p) insert(p, nullptr);
}

void Fl_ComboBox::clear()
{
    // Items and browser rows are freed, but the array keeps its capacity.
    Brwsr->clear();
    for (int i = 0; i < listsize; i++) {
        delete[] datalist[i]->s;
        delete datalist[i];
        datalist[i] = nullptr;
    }
    listsize = 0;
}

void Fl_ComboBox::sort()
{
    Brwsr->clear();
    // Sorts the pointers ignoring case and rebuilds the browser rows in that order; idx and the
    // shown text are left unchanged.
    std::qsort(datalist, listsize, sizeof(ComboItem*), DataCompare);
    for (int i = 0; i < listsize; i++) Brwsr->add(datalist[i]->s, nullptr);
}

void Fl_ComboBox::readonly(bool on)
{
    // A list box has no input field, so this does nothing for it.
    if (listtype == 1) return;
    Output->readonly(on);
    Output->selection_color(on ? fl_rgb_color(173, 216, 230) : FL_SELECTION_COLOR);
}

void Fl_ComboBox::color(Fl_Color c)
{
    if (valbox)
        valbox->color(c);
    else
        Output->color(c);
    // The pop-up takes the colour too; the button does not.
    Brwsr->color(c);
}

void Fl_ComboBox::textfont(int f)
{
    if (valbox)
        valbox->labelfont(f);
    else
        Output->textfont(f);
}

void Fl_ComboBox::textsize(uchar s)
{
    if (valbox)
        valbox->labelsize(s);
    else
        Output->textsize(s);
}

void Fl_ComboBox::textcolor(Fl_Color c)
{
    if (valbox)
        valbox->labelcolor(c);
    else
        Output->textcolor(c);
}

int Fl_ComboBox::handle(int event)
{
    // Down opens the list below the whole combo, as the button does.
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Down) {
        fl_popbrwsr(this);
        return 1;
    }
    return Fl_Group::handle(event);
}

void Fl_ComboBox::resize(int X, int Y, int W, int H)
{
    Fl_Group::resize(X, Y, W, H);
    Fl_Widget* v = valbox ? static_cast<Fl_Widget*>(valbox) : static_cast<Fl_Widget*>(Output);
    v->resize(val_x(), val_y(), val_w(), val_h());
    Btn->resize(btn_x(), btn_y(), btn_w(), btn_h());
}

void Fl_ComboBox::fl_popbrwsr(Fl_Widget* w)
{
    // The owner is set and type-ahead cleared before each opening, and the list appears under w's
    // bottom edge at w's x.
    Brwsr->parentCB = this;
    Brwsr->clear_kbd();
    Brwsr->popshow(w->x(), w->y() + w->h());
}

void Fl_ComboBox::btnComboBox_cb(Fl_Widget* button, void*)
{
    // The button's parent is the combo, because it was built while the combo's group was current.
    Fl_ComboBox* cb = static_cast<Fl_ComboBox*>(button->parent());
    cb->fl_popbrwsr(cb);
}
