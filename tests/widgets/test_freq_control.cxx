// The frequency display in a real window, driven through FLTK's dispatch.
#include <gtest/gtest.h> // before FLTK: X11's macros (None, ...) break it

#include "FreqControl.h"
#include "fltk_events.h"
#include "fltk_pixels.h"

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Float_Input.H>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ev = fltk_events;

namespace {

// Sorted by x, right to left, so [2] is the 1 kHz digit and [3] the 10 kHz digit of "14060.00".
struct Parts {
    std::vector<Fl_Repeat_Button*> digits; // [0] is the rightmost digit
    Fl_Box* left_filler = nullptr;
    Fl_Box* point = nullptr;
    Fl_Box* right_filler = nullptr;
};

// Every child that is not a repeat button is taken as a box. Sorted left to right, three boxes are
// the left filler, the point and the right filler; with any other count the box pointers stay
// null.
Parts parts_of(cFreqControl* fc)
{
    Parts p;
    std::vector<Fl_Box*> boxes;
    for (int i = 0; i < fc->children(); i++) {
        if (auto* b = dynamic_cast<Fl_Repeat_Button*>(fc->child(i)))
            p.digits.push_back(b);
        else
            boxes.push_back(static_cast<Fl_Box*>(fc->child(i)));
    }
    std::sort(p.digits.begin(), p.digits.end(), [](Fl_Widget* a, Fl_Widget* b) { return a->x() > b->x(); });
    std::sort(boxes.begin(), boxes.end(), [](Fl_Widget* a, Fl_Widget* b) { return a->x() < b->x(); });
    if (boxes.size() == 3) {
        p.left_filler = boxes[0];
        p.point = boxes[1];
        p.right_filler = boxes[2];
    }
    return p;
}

// What the operator reads, left to right; a blank digit or a blinked-away
// point is a space.
std::string shown(cFreqControl* fc)
{
    Parts p = parts_of(fc);
    std::vector<std::pair<int, std::string>> cells;
    for (Fl_Widget* d : p.digits) cells.emplace_back(d->x(), d->label() ? d->label() : "");
    cells.emplace_back(p.point->x(), p.point->label() ? p.point->label() : "");
    std::sort(cells.begin(), cells.end());
    std::string s;
    for (auto& c : cells) s += c.second.empty() ? " " : c.second;
    return s;
}

int calls = 0;
// Every callback the display makes adds one, so the tests can check that exactly one (or none)
// ran.
int count_call()
{
    calls++;
    return 0;
}

// The VFO display as the main window builds it.
class FreqControlTest : public ::testing::Test {
protected:
    Fl_Double_Window* win = nullptr;
    cFreqControl* fc = nullptr;

    void SetUp() override
    {
        win = new Fl_Double_Window(510, 210, "display");
        fc = new cFreqControl(262, 118, 243, 47, "7.2");
        // The same two colour numbers come back swapped during visual_beep in
        // VisualBeepReversesAndRestoresTheColours.
        fc->SetONOFFCOLOR(95, 56);
        fc->setCallBack(count_call);
        // The limits are 300 kHz and 30 MHz in hertz; the key test steps up to them and is refused
        // past them.
        fc->max_val(30000000);
        fc->min_val(300000);
        win->end();
        ev::show(win);
        // The value is set after showing, and calls is reset afterwards, so whatever this value()
        // does is not counted.
        fc->value(14060000);
        // Keys from ev::key go to the focused widget, so the display must hold focus.
        Fl::focus(fc);
        calls = 0;
    }
    void TearDown() override { delete win; }
};

} // namespace

TEST_F(FreqControlTest, ShowsKilohertzWithBlankLeadingDigits)
{
    // 5 Hz shows as 00.00 but value() still returns 5: the hertz are kept as set, whatever the
    // display can show.
    const std::pair<long, const char*> cases[] = {
        {7040000, " 7040.00"}, {14060000, "14060.00"}, {30000000, "30000.00"},
        {0, "   00.00"},       {5, "   00.00"},        {70, "     . 7"},
        {100, "     .10"},
    };
    for (auto& c : cases) {
        fc->value(c.first);
        EXPECT_EQ(shown(fc), c.second) << c.first;
        EXPECT_EQ(fc->value(), c.first);
    }
    EXPECT_EQ(calls, 0) << "value(long) must not run the callback";
}

// Left and Right step the 1 kHz digit (100 kHz with Shift), Up and Down 10 kHz (1 MHz), Page Up
// and Page Down 10 Hz (100 Hz). Worked refusal: Right from 29999500 would reach 30000500, above
// 30000000, so it is refused. A step that lands exactly on a limit is taken.
TEST_F(FreqControlTest, KeysStepTheirDigitInAndOutOfBoundsWithOneCallbackEach)
{
    struct Case {
        int key;
        int state;
        long from;
        long to;
    } cases[] = {
        {FL_Left, 0, 14060000, 14059000},        {FL_Left, FL_SHIFT, 14060000, 13960000},
        {FL_Right, 0, 14060000, 14061000},       {FL_Right, FL_SHIFT, 14060000, 14160000},
        {FL_Up, 0, 14060000, 14070000},          {FL_Up, FL_SHIFT, 14060000, 15060000},
        {FL_Down, 0, 14060000, 14050000},        {FL_Down, FL_SHIFT, 14060000, 13060000},
        {FL_Page_Up, 0, 14060000, 14060010},     {FL_Page_Up, FL_SHIFT, 14060000, 14060100},
        {FL_Page_Down, 0, 14060000, 14059990},   {FL_Page_Down, FL_SHIFT, 14060000, 14059900},
        // Refused at the limits: the value stays, the callback still runs.
        {FL_Right, 0, 29999500, 29999500},       {FL_Left, 0, 300500, 300500},
        {FL_Up, FL_SHIFT, 29500000, 29500000},   {FL_Down, FL_SHIFT, 1000000, 1000000},
        {FL_Right, 0, 29999000, 30000000},       {FL_Left, 0, 301000, 300000},
    };
    for (auto& c : cases) {
        fc->value(c.from);
        calls = 0;
        EXPECT_EQ(ev::key(win, c.key, "", c.state), 1);
        EXPECT_EQ(fc->value(), c.to) << c.key << " from " << c.from;
        EXPECT_EQ(calls, 1) << c.key << " from " << c.from;
    }
}

// middle itself counts as the upper half; one pixel lower steps down.
TEST_F(FreqControlTest, ClickOnUpperHalfStepsUpLowerHalfDown)
{
    Parts p = parts_of(fc);
    int x = p.digits[2]->x() + p.digits[2]->w() / 2; // the 1 kHz digit
    int middle = fc->y() + fc->h() / 2;
    const std::pair<int, long> cases[] = {
        {fc->y() + 5, 14061000}, {middle, 14061000}, {middle + 1, 14059000}, {fc->y() + fc->h() - 5, 14059000},
    };
    for (auto& c : cases) {
        fc->value(14060000);
        calls = 0;
        ev::click(win, x, c.first);
        EXPECT_EQ(fc->value(), c.second) << "y " << c.first;
        EXPECT_EQ(calls, 1);
    }
}

// Only the sign counts: three notches still make one step. dy > 0 and dx > 0 step down. Over a
// digit the event is used even with no movement, but over the point or a filler it is not.
TEST_F(FreqControlTest, WheelStepsTheDigitUnderThePointerOnly)
{
    Parts p = parts_of(fc);
    int y = fc->y() + fc->h() / 2;
    auto centre = [](Fl_Widget* w) { return w->x() + w->w() / 2; };
    struct Case {
        const char* what;
        int x, dx, dy;
        long to;
        int callbacks;
        int used; // what FLTK's dispatch reports
    } cases[] = {
        {"towards the operator", centre(p.digits[3]), 0, 1, 14050000, 1, 1},
        {"away", centre(p.digits[3]), 0, -1, 14070000, 1, 1},
        {"three notches, one step", centre(p.digits[3]), 0, -3, 14070000, 1, 1},
        {"sideways right", centre(p.digits[0]), 1, 0, 14059990, 1, 1},
        {"sideways left", centre(p.digits[0]), -1, 0, 14060010, 1, 1},
        {"no movement", centre(p.digits[3]), 0, 0, 14060000, 0, 1},
        {"over the point", centre(p.point), 0, 1, 14060000, 0, 0},
        {"over the left filler", p.left_filler->x() + 1, 0, 1, 14060000, 0, 0},
    };
    for (auto& c : cases) {
        fc->value(14060000);
        calls = 0;
        EXPECT_EQ(ev::wheel(win, c.x, y, c.dx, c.dy), c.used) << c.what;
        EXPECT_EQ(fc->value(), c.to) << c.what;
        EXPECT_EQ(calls, c.callbacks) << c.what;
    }
}

// Typed digits are kHz, and the display shifts left as they come ("7" then "70"); the value
// commits only on Enter, with one callback: 7040 kHz is 7040000 Hz.
TEST_F(FreqControlTest, TypedDigitsFollowTheDisplayAndEnterCommitsOnce)
{
    const char* after[] = {"    7.00", "   70.00", "  704.00", " 7040.00"};
    const char* keys = "7040";
    for (int i = 0; i < 4; i++) {
        ev::type(win, keys[i]);
        EXPECT_TRUE(fc->entry_in_progress());
        EXPECT_EQ(shown(fc), after[i]);
    }
    EXPECT_EQ(calls, 0);
    ev::key(win, FL_Enter, "\r");
    EXPECT_EQ(fc->value(), 7040000);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(fc->entry_in_progress());
    EXPECT_EQ(shown(fc), " 7040.00") << "the point must be back after a commit";
}

// 3 kHz is below the 300 kHz lower limit, but the keypad Enter still commits it.
TEST_F(FreqControlTest, TypedEntryChecksOnlyTheUpperLimit)
{
    ev::type_text(win, "3");
    ev::key(win, FL_KP_Enter, "\r");
    EXPECT_EQ(fc->value(), 3000);
    EXPECT_EQ(calls, 1);
}

// Traces: five nines would be 99999 kHz, above the limit, so 9999 is kept. "1e" and then nines
// grow until the text overflows to infinity, so only the first 1 stands. Home moves the cursor to
// the start, so '-' makes "-5".
TEST_F(FreqControlTest, UnusableTypedNumbersAreIgnoredAndNeverCommitted)
{
    // Each text is typed from an idle display showing 14060.00; the display
    // keeps the last number it could accept, Enter commits nothing, Escape
    // returns to where entry began.
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> keys; // key, text
        long last_accepted;
    } cases[] = {
        {"above the limit", {{'9', "9"}, {'9', "9"}, {'9', "9"}, {'9', "9"}, {'9', "9"}}, 9999000},
        {"overflows to infinity", {{'1', "1"}, {'e', "e"}, {'9', "9"}, {'9', "9"}, {'9', "9"}}, 1000},
        {"negative", {{'5', "5"}, {FL_Home, ""}, {'-', "-"}}, 5000},
    };
    for (auto& c : cases) {
        fc->value(14060000);
        calls = 0;
        for (auto& k : c.keys) ev::key(win, k.first, k.second);
        EXPECT_EQ(fc->value(), c.last_accepted) << c.what;
        ev::key(win, FL_Enter, "\r");
        EXPECT_EQ(calls, 0) << c.what;
        EXPECT_TRUE(fc->entry_in_progress()) << c.what;
        EXPECT_EQ(ev::key(win, FL_Escape, "\x1b"), 1);
        EXPECT_EQ(fc->value(), 14060000) << c.what;
        EXPECT_EQ(calls, 0) << c.what;
        EXPECT_FALSE(fc->entry_in_progress());
        EXPECT_EQ(shown(fc), "14060.00");
    }
}

TEST_F(FreqControlTest, StepDuringEntryCallsBackAndEscapeStillRestoresTheStart)
{
    // One typed 7 is 7000 Hz; Right adds 1 kHz and calls back while entry stays open.
    ev::type(win, '7');
    ev::key(win, FL_Right);
    EXPECT_EQ(fc->value(), 8000);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(fc->entry_in_progress());
    ev::key(win, FL_Escape, "\x1b");
    EXPECT_EQ(fc->value(), 14060000);
    EXPECT_EQ(calls, 1);
}

TEST_F(FreqControlTest, ValueFromOutsideEndsEntryAndTheNextDigitStartsAfresh)
{
    // "70" is left as an unfinished entry when the outside value arrives.
    ev::type_text(win, "70");
    fc->value(7040000);
    EXPECT_FALSE(fc->entry_in_progress());
    EXPECT_EQ(shown(fc), " 7040.00");
    ev::type(win, '3');
    EXPECT_EQ(fc->value(), 3000) << "the old text must not be continued";
    EXPECT_EQ(calls, 0);
}

// Backspace empties the text, and Enter commits 0, which only the upper limit could have refused.
TEST_F(FreqControlTest, EmptiedTextCommitsZero)
{
    ev::type(win, '7');
    ev::key(win, FL_BackSpace, "\b");
    ev::key(win, FL_Enter, "\r");
    EXPECT_EQ(fc->value(), 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(FreqControlTest, PointBlinksDuringEntryAndIsShownAfterEscape)
{
    ev::type(win, '7');
    Fl_Box* point = parts_of(fc).point;
    // A hidden point has an empty label; each wait_for gives the blink up to three seconds.
    auto lit = [point] { return point->label() && *point->label(); };
    EXPECT_TRUE(ev::wait_for([&] { return !lit(); })) << "first blink hides the point";
    EXPECT_TRUE(ev::wait_for([&] { return lit(); })) << "and it comes back";
    EXPECT_TRUE(ev::wait_for([&] { return !lit(); }));
    ev::key(win, FL_Escape, "\x1b");
    EXPECT_TRUE(lit());
    Fl::wait(0.3);
    EXPECT_TRUE(lit()) << "no blink left after Escape";
}

TEST_F(FreqControlTest, PasteEndsEntryShowingWhatItCouldAcceptWithThePointBack)
{
    // The clip is inserted at the cursor after the typed 1, so 1 and 7050 read as 17050 kHz; 1 and
    // 99999 is above the limit, so only the typed 1 (1000 Hz) stays.
    const std::pair<const char*, long> cases[] = {
        {"7050", 17050000}, // at the cursor, after the typed 1
        {"99999", 1000},    // above the limit: the display keeps the typed 1.00
    };
    for (auto& c : cases) {
        fc->value(14060000);
        Fl::copy(c.first, (int)std::strlen(c.first), 1);
        ev::type(win, '1');
        // The paste is made while the point is blinked away, so the later check shows that the
        // paste brought it back.
        ASSERT_TRUE(ev::wait_for([&] { return shown(fc).find('.') == std::string::npos; }));
        ev::key(win, 'v', "\x16", FL_CTRL);
        EXPECT_FALSE(fc->entry_in_progress()) << c.first;
        EXPECT_EQ(fc->value(), c.second) << c.first;
        EXPECT_NE(shown(fc).find('.'), std::string::npos) << c.first << ": the point must not stay blinked away";
        EXPECT_EQ(calls, 0) << c.first;
    }
}

// Outside typed entry a paste is read alone, whatever the last entry left in
// the entry field, and only a line feed at its end commits it.  A paste that
// could not have been typed, blanks around it and its one line end aside,
// changes nothing at all.
TEST_F(FreqControlTest, PasteWhileIdleIsReadAloneAndALineFeedCommits)
{
    // Traces: "\t14.070.000\n" reads as 14.070 kHz, 14070 Hz; "1.4e4" is 14000 kHz. After a typed
    // "14", an unusable clip leaves 14000 uncommitted, while a line end alone commits it; in every
    // case entry has ended.
    ev::type_text(win, "7050");
    ev::key(win, FL_Enter, "\r"); // the field keeps "7050\n"
    struct {
        const char* typed; // digit keys before the paste
        const char* clip;
        long value;
        int calls;
    } cases[] = {
        {"", "14074", 14074000, 0},
        {"", "14074\n", 14074000, 1},
        {"", "7074\r\n", 7074000, 1},
        {"", "  7074 \n", 7074000, 1},
        {"", "\t14.070.000\n", 14070, 1}, // as typed: the number ends at the second point
        {"", "1.4e4\n", 14000000, 1},
        {"", "7,074\n", 14060000, 0},
        {"", "14O74\n", 14060000, 0},
        {"", "7074.5;uXS;", 14060000, 0},
        {"", "CQ DX", 14060000, 0},
        {"", "CQ DX\n", 14060000, 0},
        {"", "7074\n\n", 14060000, 0}, // a line end that is not the last
        {"", "7 074\n", 14060000, 0},
        {"", "\n", 14060000, 0},   // a line end alone tunes nothing
        {"", "\r\n", 14060000, 0},
        {"", "-\n", 14060000, 0},  // outside an entry, typing starts with a digit
        {"", "-7074\n", 14060000, 0},
        {"", ".5\n", 14060000, 0},
        {"14", "CQ DX\n", 14000, 0}, // the typed text stays as typed, uncommitted
        {"14", "\n", 14000, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " then " + c.clip);
        fc->value(14060000);
        calls = 0;
        Fl::copy(c.clip, (int)std::strlen(c.clip), 1);
        ev::type_text(win, c.typed);
        ev::key(win, 'v', "\x16", FL_CTRL);
        EXPECT_EQ(fc->value(), c.value);
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(fc->entry_in_progress());
    }
}

// A pasted character is taken exactly where FLTK's float input, which the
// operator's keys reach, takes it typed: a paste of it and a line end then
// commits, and one it refuses changes nothing.
TEST_F(FreqControlTest, APasteTakesWhatTheKeysWouldTypeAndNothingElse)
{
    // FLTK's float input decides what each prefix may be followed by: a character counts as taken
    // when the field grows. The display must then call back exactly when the same prefix and that
    // character, pasted with a line end, is committed.
    win->begin();
    Fl_Float_Input* typed = new Fl_Float_Input(10, 10, 100, 25);
    win->end();
    for (const char* before : {"1", "0", "0x"}) {
        for (char c = '!'; c <= '~'; c++) {
            SCOPED_TRACE(std::string(before) + " then " + c);
            typed->value(before);
            typed->position(typed->size());
            Fl::focus(typed);
            ev::type(win, c);
            const bool takes = typed->size() > (int)std::strlen(before);

            Fl::focus(fc);
            fc->value(14060000);
            calls = 0;
            ev::type_text(win, before);
            const char clip[] = {c, '\n', '\0'};
            Fl::copy(clip, 2, 1);
            ev::key(win, 'v', "\x16", FL_CTRL);
            EXPECT_EQ(calls, takes ? 1 : 0);
        }
    }
}

TEST_F(FreqControlTest, DigitsAreDrawnInTheOnColourOnlyWhereTheyShow)
{
    fc->value(7040000);
    Parts p = parts_of(fc);
    auto yellow_in = [&](Fl_Widget* w) {
        // Counts pure yellow pixels, the colour the test expects lit digits in.
        return ev::count_pixels(ev::pixels(win, w->x(), w->y(), w->w(), w->h()), 255, 255, 0);
    };
    EXPECT_GT(yellow_in(p.digits[5]), 0) << "the 7 is drawn";
    EXPECT_GT(yellow_in(p.point), 0) << "the point is drawn";
    // digits[6] is the blank leading digit of " 7040.00", and digits[5] is the 7.
    EXPECT_EQ(yellow_in(p.digits[6]), 0) << "the blank leading digit";
}

TEST_F(FreqControlTest, VisualBeepReversesAndRestoresTheColours)
{
    Parts p = parts_of(fc);
    // The beep swaps the two colours at once; wait_for then sees them restored by a timer.
    fc->visual_beep();
    EXPECT_EQ(p.digits[0]->color(), 95u);
    EXPECT_EQ(p.digits[0]->labelcolor(), 56u);
    EXPECT_TRUE(ev::wait_for([&] { return p.digits[0]->color() == 56u; }));
    EXPECT_EQ(p.digits[0]->labelcolor(), 95u);
    EXPECT_EQ(fc->color(), 56u);

    fc->SetONCOLOR(0, 255, 0);
    fc->SetOFFCOLOR(0, 0, 255);
    EXPECT_EQ(p.point->labelcolor(), fl_rgb_color(0, 255, 0));
    EXPECT_EQ(p.left_filler->color(), fl_rgb_color(0, 0, 255));
    // Swapping on and off moves green to the backgrounds and blue to the labels; the pressed
    // colour stays grey.
    fc->reverse_colors();
    EXPECT_EQ(p.digits[3]->labelcolor(), fl_rgb_color(0, 0, 255));
    EXPECT_EQ(p.right_filler->color(), fl_rgb_color(0, 255, 0));
    EXPECT_EQ(p.digits[3]->selection_color(), fl_rgb_color(100, 100, 100)) << "pressed colour never changes";
}

TEST_F(FreqControlTest, DigitsSitFlushAndCentredBeforeAndAfterResize)
{
    // Each digit's right edge meets its right neighbour, with the 1 kHz digit meeting the point.
    // The fillers start 2 pixels in from the frame and differ by at most a pixel, which centres
    // the digits.
    auto check = [&](const char* when) {
        Parts p = parts_of(fc);
        ASSERT_EQ(p.digits.size(), 7u) << when;
        int right = p.digits[0]->x() + p.digits[0]->w();
        EXPECT_LE(right, fc->x() + fc->w() - 2) << when;
        for (int i = 1; i < 7; i++) {
            int expected_right = i == 2 ? p.point->x() : p.digits[i - 1]->x();
            EXPECT_EQ(p.digits[i]->x() + p.digits[i]->w(), expected_right) << when << " digit " << i;
        }
        EXPECT_EQ(p.left_filler->x(), fc->x() + 2) << when;
        EXPECT_EQ(p.left_filler->x() + p.left_filler->w(), p.digits[6]->x()) << when;
        EXPECT_LE(std::abs(p.left_filler->w() - p.right_filler->w()), 1) << when;
    };
    check("as built");
    fc->resize(100, 50, 300, 47);
    check("after resize");
}

// For "7.2", seven digits count in 10 Hz units, so the top is 9999999 × 10 = 99999990. "12.2" and
// "9.1" would pass 2147483647, the largest 32-bit signed value, and are held there; stepping the
// lowest digit at that top must leave the value unchanged.
TEST(FreqControlSpec, SpecGivesDigitsAndUpperLimitInThirtyTwoBits)
{
    Fl_Double_Window win(400, 100);
    struct Case {
        const char* spec;
        size_t digits;
        long max;
    } cases[] = {
        {"7.2", 7, 99999990}, {"7", 7, 9999999},  {"7.", 7, 9999999},  {"6.1", 6, 99999900},
        {"3.2", 4, 99990},    {"12.2", 10, 2147483647}, {"9.1", 9, 2147483647},
    };
    for (auto& c : cases) {
        cFreqControl fc(0, 0, 400, 40, c.spec);
        EXPECT_EQ(parts_of(&fc).digits.size(), c.digits) << c.spec;
        EXPECT_EQ(fc.max_val(), c.max) << c.spec;
        fc.value(c.max);
        fc.IncFreq(0);
        EXPECT_EQ(fc.value(), c.max) << c.spec << ": no step past the limit, no overflow";
    }
    win.end();
}

// Setting a's limit rewrites only a's tooltip; b still shows the default limit of the "7.2" spec.
TEST(FreqControlSpec, EachDisplayKeepsItsOwnTooltip)
{
    Fl_Double_Window win(400, 120);
    cFreqControl a(0, 0, 243, 47, "7.2");
    cFreqControl b(0, 50, 243, 47, "7.2");
    win.end();
    a.max_val(30000000);
    EXPECT_STREQ(a.tooltip(), "Enter frequency (max 30000.000) or\nLeft/Right/Up/Down/Pg_Up/Pg_Down");
    EXPECT_STREQ(b.tooltip(), "Enter frequency (max 99999.990) or\nLeft/Right/Up/Down/Pg_Up/Pg_Down");
}

TEST(FreqControlSpec, TooSmallForAnyFontStillBuilds)
{
    Fl_Double_Window win(100, 100);
    // A 12 by 5 display must still build and hold a value.
    cFreqControl fc(0, 0, 12, 5, "7.2");
    win.end();
    fc.value(7040000);
    EXPECT_EQ(fc.value(), 7040000);
}

TEST_F(FreqControlTest, NewFontKeepsTheLimitAndEndsEntrySafely)
{
    cFreqControl* fresh = new cFreqControl(0, 0, 243, 47, "7.2");
    win->add(fresh);
    fresh->value(7040000);
    Fl::focus(fresh);
    ev::type(win, '5');
    ASSERT_TRUE(fresh->entry_in_progress());
    // Changing the font rebuilds the digits during entry. The entry ends, the limit in hertz stays
    // the same, and the typed 5 stays on show.
    fresh->font(FL_COURIER_BOLD);
    EXPECT_FALSE(fresh->entry_in_progress());
    EXPECT_EQ(fresh->max_val(), 99999990) << "the limit keeps its hertz per unit";
    EXPECT_EQ(parts_of(fresh).digits.size(), 7u);
    Fl::wait(0.3); // a blink left keyed to the deleted point would run here
    EXPECT_EQ(shown(fresh), "    5.00");
}

// The display is deleted with its window while the typed entry's blink and the beep's restore are
// both still pending; the test passes if the wait afterwards runs without touching the display.
TEST(FreqControlLifetime, DeletingADisplayCancelsItsTimers)
{
    Fl_Double_Window* win = new Fl_Double_Window(300, 100);
    cFreqControl* fc = new cFreqControl(10, 10, 243, 47, "7.2");
    win->end();
    ev::show(win);
    Fl::focus(fc);
    ev::type(win, '7');
    fc->visual_beep();
    delete win;
    Fl::wait(0.3); // the blink and the colour restore would touch freed memory
    SUCCEED();
}
