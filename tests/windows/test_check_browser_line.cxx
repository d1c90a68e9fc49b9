// Replacing the selected line of a check browser in place.
#include "browser_clicks.h"
#include "check_browser_line.h"

#include <FL/Fl_Check_Browser.H>

#include <gtest/gtest.h>

#include <string>

TEST(CheckBrowserLine, SelectedLineChangesInPlaceAndStaysSelectedAndChecked)
{
    Fl_Double_Window win(300, 200);
    Fl_Check_Browser b(10, 10, 280, 180);
    b.textsize(12);
    for (const char *s : {"ONE", "TWO", "THREE"})
        b.add(s);
    win.end();
    show_now(&win);

    EXPECT_FALSE(replace_selected_line(&b, "nothing selected"));

    click_line(&b, 2);
    ASSERT_EQ(b.value(), 2);
    b.check_none();
    b.checked(2, 1);
    const std::string longer(300, 'x');
    ASSERT_TRUE(replace_selected_line(&b, longer.c_str()));
    EXPECT_EQ(std::string(b.text(1)), "ONE");
    EXPECT_EQ(std::string(b.text(2)), longer);
    EXPECT_EQ(std::string(b.text(3)), "THREE");
    EXPECT_EQ(b.value(), 2);
    EXPECT_EQ(b.checked(2), 1);
    EXPECT_EQ(b.nchecked(), 1);

    // The next edit finds the same line.
    ASSERT_TRUE(replace_selected_line(&b, ""));
    EXPECT_EQ(std::string(b.text(2)), "");
    b.remove(2);  // FLTK frees the new text itself
    EXPECT_EQ(b.nitems(), 2);
}
