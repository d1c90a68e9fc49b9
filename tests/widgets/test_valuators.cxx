// The wheel-aware valuators in a real window, driven through FLTK's dispatch.
#include <gtest/gtest.h> // before FLTK: X11's macros (None, ...) break it

#include "Fl_Roller2.h"
#include "flslider2.h"
#include "fltk_events.h"
#include "fltk_pixels.h"

#include <FL/Fl_Double_Window.H>

namespace ev = fltk_events;

namespace {

// Shared by every test: count is installed as the callback of each valuator, and run zeroes this
// before each notch so it holds the callbacks of one wheel event.
int callbacks = 0;
void count(Fl_Widget*, void*) { callbacks++; }

// One wheel event: the value it starts from, the wheel deltas dx and dy with the modifier state,
// the value expected afterwards and how many callbacks it should cause.
struct Notch {
    const char* what;
    double from;
    int dx, dy, state;
    double to;
    int callbacks;
};

// Sends each notch over the widget's middle and checks where it ends.
void run(Fl_Window* win, Fl_Widget* w, double (*get)(Fl_Widget*), void (*set)(Fl_Widget*, double),
         const std::vector<Notch>& notches)
{
    // Each notch first sets its own start value, so no case depends on the one before it.
    for (auto& n : notches) {
        set(w, n.from);
        // Zeroed after set so that only what the wheel event triggers is counted.
        callbacks = 0;
        // Over the widget every wheel event is used, a still one included.
        EXPECT_EQ(ev::wheel(win, w->x() + w->w() / 2, w->y() + w->h() / 2, n.dx, n.dy, n.state), 1) << n.what;
        // A tolerance, since RIT's 0.1 steps are not exact in binary floating point.
        EXPECT_NEAR(get(w), n.to, 1e-9) << n.what;
        EXPECT_EQ(callbacks, n.callbacks) << n.what;
    }
}

// Casts for run's getter and setter; the spinner passes lambdas of its own instead, because FLTK's
// Fl_Spinner is a group and not a valuator.
double valuator_value(Fl_Widget* w) { return static_cast<Fl_Valuator*>(w)->value(); }
void set_valuator(Fl_Widget* w, double v) { static_cast<Fl_Valuator*>(w)->value(v); }

// Each test gets a fresh window holding the two sliders; deleting the window in TearDown also
// deletes the sliders it holds.
class ValuatorTest : public ::testing::Test {
protected:
    Fl_Double_Window* win = nullptr;
    Fl_Value_Slider2* speed = nullptr;
    Fl_Value_Slider2* rit = nullptr;

    void SetUp() override
    {
        win = new Fl_Double_Window(510, 260, "valuators");
        // As the main window sets up the CW speed and RIT sliders.
        speed = new Fl_Value_Slider2(5, 83, 225, 19, "Speed (wpm)");
        speed->type(FL_HOR_NICE_SLIDER);
        speed->box(FL_DOWN_BOX);
        // Colour index 2 is FLTK's green, which SliderIsRedrawnWhereTheWheelMovesIt counts as pure
        // (0, 255, 0) pixels to find the track.
        speed->color((Fl_Color)2);
        speed->selection_color((Fl_Color)49);
        speed->range(5, 50);
        speed->step(1);
        speed->value(20);
        speed->textfont(FL_HELVETICA_BOLD);
        speed->textsize(14);
        speed->align(FL_ALIGN_BOTTOM | FL_ALIGN_LEFT);
        // FL_WHEN_CHANGED makes the slider call count on every change, which the expected callback
        // counts of each Notch rely on.
        speed->when(FL_WHEN_CHANGED);
        speed->callback(count);
        rit = new Fl_Value_Slider2(225, 189, 280, 16);
        rit->type(FL_HOR_NICE_SLIDER);
        rit->range(-5, 5);
        rit->step(0.1);
        rit->when(FL_WHEN_CHANGED);
        rit->callback(count);
        win->end();
        ev::show(win);
        // Zeroed after the window is shown so that each test starts counting from nothing.
        callbacks = 0;
    }
    void TearDown() override { delete win; }
};

} // namespace

// On this horizontal slider, dy -1 (away) adds one step and dx -1 acts like it, dy -3 adds three
// steps, and Shift makes a step ten. A value pushed past a bound is held there (45 + 10 gives 50),
// yet it still costs one callback, while a still event causes none.
TEST_F(ValuatorTest, SpeedSliderStepsOnePerNotchTenWithShiftAndStopsAtItsBounds)
{
    run(win, speed, valuator_value, set_valuator,
        {
            {"away", 20, 0, -1, 0, 21, 1},
            {"towards", 20, 0, 1, 0, 19, 1},
            {"away with Shift", 20, 0, -1, FL_SHIFT, 30, 1},
            {"three notches at once", 20, 0, -3, 0, 23, 1},
            {"to the left", 20, -1, 0, 0, 21, 1},
            {"at the maximum", 50, 0, -1, 0, 50, 1},
            {"past the maximum with Shift", 45, 0, -1, FL_SHIFT, 50, 1},
            {"at the minimum", 5, 0, 1, 0, 5, 1},
            {"no movement", 20, 0, 0, 0, 20, 0},
        });
}

// With step 0.1, Shift moves by 1.0; from -4.5 a Shift step towards would reach -5.5 and is held
// at the range's -5.
TEST_F(ValuatorTest, RitSliderStepsATenthOfAKilohertz)
{
    run(win, rit, valuator_value, set_valuator,
        {
            {"away", 0, 0, -1, 0, 0.1, 1},
            {"towards", 0, 0, 1, 0, -0.1, 1},
            {"away with Shift", 0, 0, -1, FL_SHIFT, 1.0, 1},
            {"towards with Shift near the bound", -4.5, 0, 1, FL_SHIFT, -5.0, 1},
        });
}

// Only wheel events over the slider are handled specially: one beside it changes nothing, while
// keys and clicks still behave as in a plain FLTK slider.
TEST_F(ValuatorTest, EventsTheWheelDoesNotUseReachTheSlider)
{
    ev::wheel(win, speed->x() + speed->w() + 20, speed->y() + 5, 0, -1);
    EXPECT_EQ(speed->value(), 20) << "a wheel turn outside the slider";
    EXPECT_EQ(callbacks, 0);

    Fl::focus(speed);
    ev::key(win, FL_Right);
    EXPECT_EQ(speed->value(), 21) << "the arrow key still works as in FLTK";

    // A click 3 pixels from the right end of the track lands at the maximum, 50.
    ev::click(win, speed->x() + speed->w() - 3, speed->y() + speed->h() / 2);
    EXPECT_EQ(speed->value(), 50) << "a click at the far end still moves it";
}

// Shift moves the value from 20 to 30, far enough for the knob to be drawn somewhere else.
TEST_F(ValuatorTest, SliderIsRedrawnWhereTheWheelMovesIt)
{
    auto image = [&] { return ev::pixels(win, speed->x(), speed->y(), speed->w(), speed->h()); };
    auto before = image();
    EXPECT_GT(ev::count_pixels(before, 0, 255, 0), 0) << "the green track is drawn";
    ev::wheel(win, speed->x() + speed->w() / 2, speed->y() + 5, 0, -1, FL_SHIFT);
    ASSERT_EQ(speed->value(), 30);
    EXPECT_NE(image(), before);
}

// All four share the range 0 to 1000 with step 1. The vertical slider lowers its value on dy -1
// (50 to 49); the roller moves ten steps per notch and a hundred with Shift, so 500 becomes 510
// towards and 600 with Shift, and 995 + 10 is held at 1000.
TEST(OtherValuators, EachTurnsTheWayItsKindReads)
{
    Fl_Double_Window win(400, 300);
    Fl_Slider2* vertical = new Fl_Slider2(10, 10, 20, 200);
    vertical->type(FL_VERT_NICE_SLIDER);
    Fl_Value_Input2* input = new Fl_Value_Input2(50, 10, 80, 25);
    Fl_Counter2* counter = new Fl_Counter2(50, 50, 150, 25);
    Fl_Roller2* roller = new Fl_Roller2(220, 10, 20, 150);
    win.end();
    // An initializer_list of the base type, so that the four different pointer types convert to
    // Fl_Valuator*.
    for (Fl_Valuator* v : std::initializer_list<Fl_Valuator*>{vertical, input, counter, roller}) {
        v->range(0, 1000);
        v->step(1);
        v->callback(count);
    }
    ev::show(&win);

    run(&win, vertical, valuator_value, set_valuator,
        {{"vertical slider follows the wheel", 50, 0, -1, 0, 49, 1}, {"and Shift", 50, 0, 1, FL_SHIFT, 60, 1}});
    run(&win, input, valuator_value, set_valuator, {{"value input: away raises", 50, 0, -1, 0, 51, 1}});
    run(&win, counter, valuator_value, set_valuator, {{"counter: away raises", 50, 0, -1, 0, 51, 1}});
    run(&win, roller, valuator_value, set_valuator,
        {
            {"roller: ten steps, towards raises", 500, 0, 1, 0, 510, 1},
            {"roller away", 500, 0, -1, 0, 490, 1},
            {"roller with Shift", 500, 0, 1, FL_SHIFT, 600, 1},
            {"roller at its bound", 995, 0, 1, 0, 1000, 1},
            {"roller without movement", 500, 0, 0, 0, 500, 0},
        });
}

// Instead of stopping at a bound, the spinner wraps: one step above 10 gives 1, one step below 1
// gives 10, and 5 plus a Shift jump (past 10) also lands on 1.
TEST(OtherValuators, SpinnerWrapsAroundAtItsBounds)
{
    Fl_Double_Window win(200, 100);
    Fl_Spinner2* s = new Fl_Spinner2(10, 10, 80, 25);
    win.end();
    s->range(1, 10);
    s->step(1);
    s->callback(count);
    ev::show(&win);
    // Lambdas without captures convert to the plain function pointers that run takes.
    auto get = [](Fl_Widget* w) { return static_cast<Fl_Spinner*>(w)->value(); };
    auto set = [](Fl_Widget* w, double v) { static_cast<Fl_Spinner*>(w)->value(v); };
    run(&win, s, get, set,
        {
            {"away raises", 5, 0, -1, 0, 6, 1},
            {"towards lowers", 5, 0, 1, 0, 4, 1},
            {"above the maximum: the minimum", 10, 0, -1, 0, 1, 1},
            {"below the minimum: the maximum", 1, 0, 1, 0, 10, 1},
            {"Shift jumps past the maximum", 5, 0, -1, FL_SHIFT, 1, 1},
            {"no movement", 5, 0, 0, 0, 5, 0},
        });
}
