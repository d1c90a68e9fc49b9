// The drop-down list in a real window, driven through FLTK's dispatch.
#include <gtest/gtest.h> // before FLTK: X11's macros (None, ...) break it

#include "combo.h"
#include "fltk_events.h"
#include "fltk_pixels.h"

#include <FL/Fl_Double_Window.H>

#include <string>
#include <vector>

namespace ev = fltk_events;

namespace {

// Seven modes, so index 6 is the last and 7 lies past the end; the third item, " CW", starts with
// a blank, which the selection and type-ahead tests rely on.
const char* MODES = "USB|LSB| CW|CWR|SWU|SWL|CWP";

// Reads each item by selecting it with index(i) and reading value(), then puts back the caller's
// index; the selection test checks that index() runs no callback, so walking the items reports
// nothing.
std::vector<std::string> items_of(Fl_ComboBox* cb)
{
    std::vector<std::string> out;
    int keep = cb->index();
    for (int i = 0; i < cb->lsize(); i++) {
        cb->index(i);
        out.push_back(cb->value());
    }
    cb->index(keep);
    return out;
}

// These casts rely on the combo's children: child 0 is the value box, child 1 the arrow button and
// child 2 the pop-up list, whose first child is the browser that holds the lines.
Fl_Button* arrow_of(Fl_ComboBox* cb) { return static_cast<Fl_Button*>(cb->child(1)); }
Fl_PopBrowser* list_of(Fl_ComboBox* cb) { return static_cast<Fl_PopBrowser*>(cb->child(2)); }
Fl_Select_Browser* browser_of(Fl_ComboBox* cb) { return static_cast<Fl_Select_Browser*>(list_of(cb)->child(0)); }

// fl_height() reports the current font, so the browser's own font and size are made current first;
// ManyItemsOpenEightRows leaves a different font current on purpose.
int row_height(Fl_ComboBox* cb)
{
    fl_font(browser_of(cb)->textfont(), browser_of(cb)->textsize());
    return fl_height();
}

// Both are reset at the end of SetUp, after the window is shown, so only what a test does is
// counted.
int picks = 0;
int window_callbacks = 0;

// The mode selector as the main window builds it, in a window whose close
// callback is counted (in the program it ends the program).
class ListBoxTest : public ::testing::Test {
protected:
    Fl_Double_Window* win = nullptr;
    Fl_ListBox* box = nullptr;

    void SetUp() override
    {
        win = new Fl_Double_Window(510, 210, "list");
        // The window's callback runs when the window is asked to close; EscapeClosesTheList checks
        // that it stays at zero.
        win->callback([](Fl_Widget*, void*) { window_callbacks++; });
        box = make(335, 26);
        win->end();
        ev::show(win);
        picks = window_callbacks = 0;
    }
    void TearDown() override { delete win; }

    Fl_ListBox* make(int x, int y)
    {
        Fl_ListBox* b = new Fl_ListBox(x, y, 65, 23);
        // The pick callback only counts; the tests compare picks with the number of Enters and
        // clicks that chose a line.
        b->when(FL_WHEN_RELEASE);
        b->callback([](Fl_Widget*, void*) { picks++; });
        b->add(MODES);
        return b;
    }

    // The arrow is a square as tall as the combo at its right end, so x + w - h/2 is its centre.
    void open(Fl_ComboBox* cb)
    {
        ev::click(win, cb->x() + cb->w() - cb->h() / 2, cb->y() + cb->h() / 2);
        ASSERT_TRUE(list_of(cb)->visible());
        // The list holds FLTK's grab, so keys and pushes anywhere in the window reach it first.
        ASSERT_EQ(Fl::grab(), list_of(cb));
        // Let it be drawn, as a person sees the list before clicking in it
        // (the browser finds its lines only once it has been drawn).
        list_of(cb)->wait_for_expose();
        ev::wait_for([cb] { return !list_of(cb)->damage(); });
    }

    // After closing, the grab is released and focus returns to the arrow, where a Down key opens
    // the list again.
    void expect_closed(Fl_ComboBox* cb, const char* why)
    {
        EXPECT_FALSE(list_of(cb)->visible()) << why;
        EXPECT_EQ(Fl::grab(), nullptr) << why;
        EXPECT_EQ(Fl::focus(), arrow_of(cb)) << why;
    }
};

} // namespace

// An empty piece between bars is kept while a trailing one is dropped. Flag 2 skips a piece
// already in the list, including items added earlier ("y"), but the last piece is added unchecked,
// so "x|y" after "y" gives y, x, y.
TEST(ComboItems, AddSplitsAtBarsAndSkipsDuplicatesOnlyWhenAsked)
{
    Fl_Double_Window win(200, 100);
    struct Case {
        const char* before;
        int flags;
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {nullptr, 0, MODES, {"USB", "LSB", " CW", "CWR", "SWU", "SWL", "CWP"}},
        {nullptr, 0, "a||b|", {"a", "", "b"}},
        {nullptr, 0, "single", {"single"}},
        {"y", 0, "x|y|x|z", {"y", "x", "y", "x", "z"}},
        {"y", 2, "x|y|x|z", {"y", "x", "z"}},
        {"y", 2, "x|y", {"y", "x", "y"}}, // the last piece is not checked
    };
    for (auto& c : cases) {
        Fl_ListBox box(0, 0, 100, 23);
        // The flag is set before add runs, because it decides what add keeps.
        box.type(c.flags);
        if (c.before) box.add(c.before);
        box.add(c.text);
        EXPECT_EQ(items_of(&box), c.items) << c.text;
        EXPECT_EQ(browser_of(&box)->size(), (int)c.items.size()) << c.text;
    }
    win.end();
}

TEST(ComboItems, DataPointerReachesOnlyTheBrowserLineUntilSort)
{
    Fl_Double_Window win(200, 100);
    Fl_ListBox box(0, 0, 100, 23);
    win.end();
    int marker = 0;
    box.add("b", &marker);
    box.add("a");
    EXPECT_EQ(browser_of(&box)->data(1), &marker);
    EXPECT_EQ(box.data(), nullptr);
    box.sort();
    EXPECT_EQ(browser_of(&box)->data(2), nullptr);
}

TEST(ComboItems, ManyItemsGrowTheListWithoutLosingAny)
{
    Fl_Double_Window win(200, 100);
    Fl_ListBox box(0, 0, 100, 23);
    win.end();
    // Indices on both sides of each multiple of 100 are then read back, to show that no item goes
    // missing as the list grows.
    for (int i = 0; i < 250; i++) box.add(("item" + std::to_string(i)).c_str());
    EXPECT_EQ(box.lsize(), 250);
    for (int i : {0, 99, 100, 199, 200, 249}) {
        box.index(i);
        EXPECT_EQ(std::string(box.value()), "item" + std::to_string(i));
    }
}

// Ordering ignores case and compares characters, so COM10 comes before COM2. Index 3 picks "COM10"
// before the sort, and after it index 3 is "COM3": the number is kept, not the item.
TEST(ComboItems, SortIgnoresCaseAndKeepsTheSelectedNumber)
{
    Fl_Double_Window win(200, 100);
    Fl_ListBox box(0, 0, 100, 23);
    win.end();
    for (const char* p : {"NONE", "COM3", "com1", "COM10", "COM2"}) box.add(p);
    box.index(3);
    box.sort();
    EXPECT_EQ(items_of(&box), (std::vector<std::string>{"com1", "COM10", "COM2", "COM3", "NONE"}));
    EXPECT_EQ(box.index(), 3);
    EXPECT_STREQ(browser_of(&box)->text(5), "NONE");
}

// Traced steps: " CW" matches exactly (index 2); "CW" and "usb" find nothing and leave index 2;
// with flag 2 "usb" matches USB and shows the item's own text; 6 selects CWP; -1 and 7 are out of
// range and ignored; 1 selects LSB.
TEST(ComboSelection, ValueAndIndexSelectWithoutCallbackAndIgnoreWhatIsNotThere)
{
    Fl_Double_Window win(300, 100);
    Fl_ListBox plain(0, 0, 100, 23);
    Fl_ComboBox input(0, 30, 100, 23, nullptr, 0);
    win.end();
    int called = 0;
    // The same steps run on a plain list box and on a combo built with an input, and neither may
    // call back.
    for (Fl_ComboBox* cb : {static_cast<Fl_ComboBox*>(&plain), &input}) {
        cb->callback([](Fl_Widget*, void* n) { ++*static_cast<int*>(n); }, &called);
        cb->add(MODES);
        EXPECT_STREQ(cb->value(), "") << "nothing is chosen by adding";
        struct Step {
            const char* text; // selects by text when set, else by number
            int number;
            int flags;
            int index;
            const char* shown;
        } steps[] = {
            {" CW", 0, 0, 2, " CW"},   {"CW", 0, 0, 2, " CW"},      {"usb", 0, 0, 2, " CW"},
            {"usb", 0, 2, 0, "USB"},   {nullptr, 6, 0, 6, "CWP"},   {nullptr, -1, 0, 6, "CWP"},
            {nullptr, 7, 0, 6, "CWP"}, {nullptr, 1, 0, 1, "LSB"},
        };
        for (auto& s : steps) {
            cb->type(s.flags);
            if (s.text)
                cb->value(s.text);
            else
                cb->index(s.number);
            EXPECT_EQ(cb->index(), s.index) << (s.text ? s.text : std::to_string(s.number));
            EXPECT_STREQ(cb->value(), s.shown);
        }
    }
    EXPECT_EQ(called, 0);
}

// After clear() the list is empty, but the shown text and index 1 survive until the box is
// refilled and a value is chosen again.
TEST(ComboSelection, ClearKeepsTheShownTextAndRefillingWorks)
{
    Fl_Double_Window win(200, 100);
    Fl_ListBox box(0, 0, 100, 23);
    win.end();
    box.add("NONE|COM3|COM1");
    box.value("COM3");
    box.clear();
    EXPECT_EQ(box.lsize(), 0);
    EXPECT_STREQ(box.value(), "COM3") << "the shown text outlives its item";
    EXPECT_EQ(box.index(), 1);
    box.add("NONE");
    box.value("NONE");
    EXPECT_EQ(box.index(), 0);
    EXPECT_STREQ(box.value(), "NONE");
}

TEST(ComboGeometry, ResizeMakesTheArrowSquareAndFlushWithTheValue)
{
    Fl_Double_Window win(300, 100);
    Fl_ListBox box(10, 10, 100, 23);
    win.end();
    // At 150 by 30 the arrow takes a 30-pixel square, so the value box gets 150 - 30 = 120 and the
    // arrow starts where it ends.
    box.resize(20, 30, 150, 30);
    Fl_Widget* value_box = box.child(0);
    Fl_Widget* arrow = arrow_of(&box);
    EXPECT_EQ(value_box->x(), 20);
    EXPECT_EQ(value_box->w(), 120);
    EXPECT_EQ(value_box->h(), 30);
    EXPECT_EQ(arrow->x(), value_box->x() + value_box->w());
    EXPECT_EQ(arrow->w(), 30);
    EXPECT_EQ(arrow->h(), 30);
    EXPECT_EQ(arrow->y(), 30);
}

TEST_F(ListBoxTest, DownDownEnterPicksTheSecondItemWithOneCallback)
{
    open(box);
    ev::key(win, FL_Down);
    ev::key(win, FL_Down);
    EXPECT_EQ(picks, 0) << "moving is not picking";
    ev::key(win, FL_Enter, "\r");
    EXPECT_EQ(box->index(), 1);
    EXPECT_STREQ(box->value(), "LSB");
    EXPECT_EQ(picks, 1);
    expect_closed(box, "after Enter");
}

TEST_F(ListBoxTest, DownKeyOnTheArrowOpensTheList)
{
    Fl::focus(arrow_of(box));
    EXPECT_EQ(ev::key(win, FL_Down), 1);
    EXPECT_TRUE(list_of(box)->visible());
    EXPECT_EQ(Fl::grab(), list_of(box));
    // Escape closes the list, so no grab is left for the teardown.
    ev::key(win, FL_Escape, "\x1b");
}

TEST_F(ListBoxTest, EscapeClosesTheListAndStopsThere)
{
    open(box);
    // A return of 1 means the list used the key, so FLTK does not pass it on to the window.
    EXPECT_EQ(ev::key(win, FL_Escape, "\x1b"), 1);
    expect_closed(box, "after Escape");
    EXPECT_EQ(window_callbacks, 0) << "Escape must not reach the window (it would end the program)";
    EXPECT_EQ(picks, 0);
    EXPECT_TRUE(win->shown());
}

// Matching ignores case and takes the first item that starts with the typed text. "cw" skips " CW"
// because of its blank and gives CWR (3); a blank and then c give " CW" (2); "SWL" gives 5; x
// matches nothing and Backspace takes it back, so l gives LSB (1); keys with empty text are
// ignored, so s, w, l give SWL (5).
TEST_F(ListBoxTest, TypeAheadSelectsTheFirstItemStartingWithTheTypedText)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> keys; // key, text
        int index;
    } cases[] = {
        {"cw", {{'c', "c"}, {'w', "w"}}, 3},
        {"leading blank", {{' ', " "}, {'c', "c"}}, 2},
        {"upper case", {{'S', "S"}, {'W', "W"}, {'L', "L"}}, 5},
        {"wrong letter taken back", {{'x', "x"}, {FL_BackSpace, "\b"}, {'l', "l"}}, 1},
        {"keys without text change nothing", {{'s', "s"}, {FL_Left, ""}, {FL_Shift_L, ""}, {'w', "w"}, {'l', "l"}}, 5},
    };
    for (auto& c : cases) {
        // Enter closes the list, so each case opens it again; the case count therefore equals the
        // pick count.
        open(box);
        for (auto& k : c.keys) ev::key(win, k.first, k.second);
        ev::key(win, FL_Enter, "\r");
        EXPECT_EQ(box->index(), c.index) << c.what;
    }
    EXPECT_EQ(picks, (int)(sizeof cases / sizeof cases[0]));
}

TEST_F(ListBoxTest, ClickOnALinePicksIt)
{
    open(box);
    Fl_PopBrowser* list = list_of(box);
    int rh = row_height(box);
    // The list's frame takes 2 pixels at the top, so rows start at y + 2, and two rows plus half a
    // row down lands on the third line.
    int y = list->y() + 2 + 2 * rh + rh / 2; // middle of the third line
    ev::click(win, list->x() + 20, y);
    EXPECT_EQ(box->index(), 2);
    EXPECT_STREQ(box->value(), " CW");
    EXPECT_EQ(picks, 1);
    expect_closed(box, "after a pick");
    EXPECT_EQ(browser_of(box)->value(), 0) << "the pick leaves no line selected";
}

TEST_F(ListBoxTest, PushOutsideClosesWithoutPicking)
{
    box->index(4);
    open(box);
    // Point (10, 190) lies outside both the list and the combo.
    ev::click(win, 10, 190);
    expect_closed(box, "after a push outside");
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(box->index(), 4);
}

// Worked tie: mid's top is at side, so above fits (side - 4) / rh = (2rh + 1) / rh = 2 rows; below
// fits (H - (side + 23) - 4) / rh = 2 rows as well; the tie opens below. low ends 2 pixels above
// the window's bottom, so only above fits. two sits at y 0 and its two items open below.
TEST_F(ListBoxTest, ListOpensBelowUnlessMoreRowsFitAbove)
{
    int rh = row_height(box);
    // Rows that fit: below, (H - bottom - 4) / rh; above, (top - 4) / rh.
    // A window 2 * rh + 1 taller than needed on each side is a tie.
    int side = 2 * rh + 1 + 4;
    Fl_Double_Window tie(200, side + 23 + side);
    Fl_ListBox* mid = new Fl_ListBox(10, side, 65, 23);
    Fl_ListBox* low = new Fl_ListBox(10, tie.h() - 23 - 2, 65, 23);
    Fl_ListBox* two = new Fl_ListBox(100, 0, 65, 23);
    tie.end();
    mid->add(MODES);
    low->add(MODES);
    two->add("a|b");
    ev::show(&tie);

    struct Case {
        const char* what;
        Fl_ListBox* cb;
        bool below;
        int rows;
    } cases[] = {
        {"tie", mid, true, 2},
        {"near the bottom", low, false, (tie.h() - 23 - 2 - 4) / rh},
        {"two items", two, true, 2},
    };
    for (auto& c : cases) {
        // Five pixels in from the combo's right end lies inside the arrow square.
        ev::click(&tie, c.cb->x() + c.cb->w() - 5, c.cb->y() + 5);
        Fl_PopBrowser* list = list_of(c.cb);
        ASSERT_TRUE(list->visible()) << c.what;
        if (c.below)
            EXPECT_EQ(list->y(), c.cb->y() + c.cb->h()) << c.what;
        else
            EXPECT_EQ(list->y() + list->h(), c.cb->y()) << c.what;
        // Each row is rh tall and the frame adds 4, and the browser fills the whole pop-up.
        EXPECT_EQ(list->h(), c.rows * rh + 4) << c.what;
        EXPECT_EQ(browser_of(c.cb)->h(), list->h()) << c.what;
        ev::key(&tie, FL_Escape, "\x1b");
    }
}

TEST_F(ListBoxTest, ManyItemsOpenEightRowsOfTheBrowsersOwnHeight)
{
    box->clear();
    for (int i = 0; i < 20; i++) box->add(("line" + std::to_string(i)).c_str());
    // Rows are measured in the browser's font, not in whatever font the last
    // drawing left current: the two differ here on purpose.
    browser_of(box)->textsize(10);
    fl_font(FL_COURIER, 20);
    open(box);
    // With 20 items the list opens eight rows tall, each row measured in the browser's size 10 and
    // not in the Courier 20 left current above.
    EXPECT_EQ(list_of(box)->h(), 8 * row_height(box) + 4);
    ev::key(win, FL_Escape, "\x1b");
}

TEST_F(ListBoxTest, LongListOpensAtTheCurrentItemAndKeysMoveTheSelection)
{
    box->clear();
    for (int i = 0; i < 20; i++) box->add(("line" + std::to_string(i)).c_str());
    box->index(10);
    open(box);
    Fl_Select_Browser* br = browser_of(box);
    EXPECT_EQ(br->topline(), 10) << "the current item (line 11) shows on the second row";
    EXPECT_EQ(br->value(), 0) << "opening selects no line";

    struct Step {
        int key;
        int selected;
        int topline;
    } steps[] = {
        {FL_Down, 1, 1}, // the first Down selects the first line and scrolls to it
        {FL_Down, 2, 1}, {FL_Down, 3, 1}, {FL_Down, 4, 1}, {FL_Down, 5, 1},
        {FL_Down, 6, 1}, {FL_Down, 7, 1}, {FL_Down, 8, 1},
        {FL_Down, 9, 2}, // the selected line is kept at the bottom
        {FL_Up, 8, 2},   // Up does not scroll
    };
    for (auto& s : steps) {
        EXPECT_EQ(ev::key(win, s.key), 1);
        Fl::flush(); // the browser settles its top line when drawn, as a person sees it
        EXPECT_EQ(br->value(), s.selected) << "after " << (s.key == FL_Down ? "Down" : "Up");
        EXPECT_EQ(br->topline(), s.topline) << "selected " << s.selected;
    }
    ev::key(win, FL_Enter, "\r");
    EXPECT_EQ(box->index(), 7);
    EXPECT_EQ(picks, 1);
}

TEST_F(ListBoxTest, EnterWithoutALineKeepsTheChoiceAndUpStopsAtTheFirstLine)
{
    box->index(4);
    open(box);
    ASSERT_EQ(browser_of(box)->value(), 0) << "a list never picked from has no line selected";
    EXPECT_EQ(ev::key(win, FL_Enter, "\r"), 1);
    EXPECT_EQ(box->index(), 4) << "no line was selected: the choice stays";
    EXPECT_STREQ(box->value(), "SWU");
    EXPECT_EQ(picks, 1) << "Enter still reports, as a pick would";
    expect_closed(box, "after Enter");

    open(box);
    ev::key(win, FL_Down);
    ev::key(win, FL_Up);
    EXPECT_EQ(browser_of(box)->value(), 1) << "Up on the first line stays there";
    ev::key(win, FL_Escape, "\x1b");
}

TEST_F(ListBoxTest, EmptyListDoesNotOpen)
{
    box->clear();
    // Five pixels in from the right end falls on the arrow; with no items, neither the list nor a
    // grab appears.
    ev::click(win, box->x() + box->w() - 5, box->y() + 5);
    EXPECT_FALSE(list_of(box)->visible());
    EXPECT_EQ(Fl::grab(), nullptr);
}

TEST_F(ListBoxTest, ChosenTextIsDrawnInTheValueBox)
{
    Fl_Widget* value_box = box->child(0);
    // Counts pure black pixels inside the value box, 3 pixels in from each edge, so the box's
    // frame is left out.
    auto dark = [&] {
        auto px = ev::pixels(win, value_box->x() + 3, value_box->y() + 3, value_box->w() - 6, value_box->h() - 6);
        return ev::count_pixels(px, 0, 0, 0);
    };
    EXPECT_EQ(dark(), 0) << "nothing chosen yet";
    box->index(0);
    EXPECT_GT(dark(), 0) << "USB is drawn";
}
