// Lists that show what a line holds, as written and bounded: compared pixel
// for pixel with FLTK's own browsers given the text they should show.
#include <gtest/gtest.h> // before FLTK: X11's macros (None, ...) break it

#include "fltk_events.h"
#include "fltk_pixels.h"
#include "plain_browser.h"

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace ev = fltk_events;

namespace {

TEST(BrowserShownText, KeepsShortLinesAndCutsLongOnesAtACharacter)
{
    const std::string a999(999, 'a'), a1000(1000, 'a');
    struct {
        std::string line, shown;
    } cases[] = {
        {"", ""},
        {"7040000\tUSB\t@B88 net", "7040000\tUSB\t@B88 net"},  // nothing is escaped here
        {a1000, a1000},
        {a1000 + "b", a1000 + "..."},
        {std::string(300000, 'x'), std::string(1000, 'x') + "..."},
        // The thousandth character is two bytes long: it is kept whole.
        {a999 + "\xc3\xa9" + "bc", a999 + "\xc3\xa9" + "..."},
        {a999 + "\xc3\xa9", a999 + "\xc3\xa9"},
        // Bytes of no UTF-8 character (Latin-1 degree signs, a lone
        // continuation byte) are drawn one character each: bounded as well.
        {std::string(300000, '\xb0'), std::string(1000, '\xb0') + "..."},
        {a999 + "\x80\xc3\xa9", a999 + "\x80..."},
    };
    for (auto &c : cases)
        EXPECT_EQ(browser_shown_text(c.line.c_str()), c.shown) << c.line.substr(0, 40);
    EXPECT_EQ(browser_shown_text(nullptr), "");
}

// One browser of each kind in a window of its own, built alike.
template <class Browser>
struct Shown {
    Fl_Double_Window win{460, 140};
    Browser *list;
    // configure: what to set before the lines are added.
    Shown(const std::vector<std::string> &lines, int selected,
          const std::function<void(Browser *)> &configure = {})
    {
        list = new Browser(5, 5, 440, 115);
        list->textsize(12);
        if (configure)
            configure(list);
        win.end();
        for (const std::string &l : lines)
            list->add(l.c_str());
        ev::show(&win);
        select(selected);
    }
    void select(int n)
    {
        if constexpr (std::is_base_of<Fl_Browser, Browser>::value) {
            if (n)
                list->select(n);
        } else {
            // A check browser selects only by a click, which also flips the
            // line's check mark: the caller sets the marks afterwards.
            for (int y = list->y(); n && list->value() != n && y < list->y() + list->h(); ++y)
                ev::click(&win, list->x() + 60, y);
        }
    }
    std::vector<unsigned char> pixels() { return ev::pixels(&win, 0, 0, win.w(), win.h()); }
};

const std::string long_tag(300000, 'W');
// Written by an editor in Latin-1: no byte of it is UTF-8.
const std::string latin1_tag(300000, '\xb0');

TEST(PlainBrowser, ShowsColumnsAsWrittenAndLongLinesShortened)
{
    static int widths[] = {110, 70, 70, 0};
    const std::vector<std::string> stored = {
        "7040000\tUSB\tnew entry",
        "14060000\tCW\t@B88 net",       // a format code to FLTK: a red bar
        "@C1red\t@l\t@@two\t@.dot",
        "3500000\tLSB\t@S99999999 big",  // no font that size: FLTK would end
        "7074000\tUSB\t" + long_tag,
        "7074000\tUSB\t" + latin1_tag,
    };
    // What FLTK draws with no character taken for a format code.
    const std::vector<std::string> expected = {
        stored[0], stored[1], stored[2], stored[3],
        "7074000\tUSB\t" + long_tag.substr(0, 988) + "...",
        "7074000\tUSB\t" + latin1_tag.substr(0, 988) + "...",
    };
    // As the memory window builds its list.
    auto memory_list = [](Fl_Browser *b) {
        b->type(FL_HOLD_BROWSER);
        b->textfont(FL_COURIER);
        b->column_widths(widths);
    };
    for (int selected : {0, 2, 5}) {
        SCOPED_TRACE(selected);
        Shown<Fl_Plain_Browser> plain(stored, selected, memory_list);
        Shown<Fl_Browser> fltk(expected, selected, [&](Fl_Browser *b) {
            memory_list(b);
            b->format_char('\x01');
        });
        EXPECT_TRUE(plain.pixels() == fltk.pixels());
        for (int n = 1; n <= 6; ++n)
            EXPECT_EQ(plain.list->text(n), stored[n - 1]) << n;  // the line stays whole
    }
}

TEST(PlainCheckBrowser, LooksLikeFltksAndShowsLongLinesShortened)
{
    const std::string huge(1 << 20, 'E');
    const std::vector<std::string> stored = {"CQ CQ DE K1ABC", "@B88 QRZ", huge};
    const std::vector<std::string> expected = {stored[0], stored[1], huge.substr(0, 1000) + "..."};
    Shown<Fl_Plain_Check_Browser> plain(stored, 3);
    Shown<Fl_Check_Browser> fltk(expected, 3);
    for (auto *b : {static_cast<Fl_Check_Browser *>(plain.list), fltk.list}) {
        ASSERT_EQ(b->value(), 3);
        b->check_none();
        b->checked(2, 1);
    }
    Fl::focus(nullptr);  // the click gave one of them the dotted focus box
    EXPECT_TRUE(plain.pixels() == fltk.pixels());
    EXPECT_EQ(std::string(plain.list->text(3)), huge);

    // Scrolled as far right as it goes, it ends where the shortened line ends.
    plain.list->hposition(1 << 30);
    fltk.list->hposition(1 << 30);
    EXPECT_EQ(plain.list->hposition(), fltk.list->hposition());
    EXPECT_GT(fltk.list->hposition(), 0);
}

} // namespace
