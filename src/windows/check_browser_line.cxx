// FLTK 1.3's Fl_Check_Browser can add, remove and clear lines but can neither
// change a line's text nor insert one: removing and re-adding would move the
// line to the end and drop the selection that the next edit relies on.  The
// selected item is reached through Fl_Browser_::selection(), which is
// protected, and its text swapped; the item record is public and FLTK keeps
// its text in a strdup'ed buffer that it frees with free().
#include "check_browser_line.h"

#include <FL/Fl_Check_Browser.H>

#include <cstdlib>
#include <cstring>

namespace {

struct SelectionAccess : Fl_Check_Browser {
    static void *selected_item(const Fl_Check_Browser *browser)
    {
        void *(Fl_Browser_::*get)() const = &SelectionAccess::selection;
        return (browser->*get)();
    }
};

} // namespace

bool replace_selected_line(Fl_Check_Browser *browser, const char *text)
{
    if (!browser || browser->value() == 0)
        return false;
    auto *item = static_cast<Fl_Check_Browser::cb_item *>(SelectionAccess::selected_item(browser));
    if (!item)
        return false;
    char *copy = strdup(text ? text : "");
    if (!copy)
        return false;
    std::free(item->text);
    item->text = copy;
    browser->redraw();
    return true;
}
