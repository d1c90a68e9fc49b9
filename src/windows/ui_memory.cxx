/*
 * Runs the frequency memory window, a list of text lines each holding a frequency, a mode name and
 * a tag, which is loaded from and saved to memory.txt. Add builds a line from the current VFO and
 * mode. Pick parses the selected line and sets the current VFO and mode, then calls their
 * handlers. Del removes the selected line, and pressing Enter in the tag field rewrites the
 * selected line's tag. make_memory_dialog must run before any other function here, since they all
 * use the widget pointers it sets.
 */
#include "ui_memory.h"

#include "FreqControl.h"
#include "combo.h"
#include "plain_browser.h"
#include "stored_file.h"
#include "tavik_main.h"
#include "tavik_status.h"
#include "tavik_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>

#include <string>
#include <vector>

Fl_Button *btnAddFreq = nullptr;
Fl_Button *btnPickFreq = nullptr;
Fl_Button *btnDelFreq = nullptr;
Fl_Button *btnClearList = nullptr;
Fl_Browser *FreqSelect = nullptr;
Fl_Input *inAlphaTag = nullptr;

// Frequency, mode name and tag columns.
static int freq_sel_widths[] = {110, 70, 70, 0};

// HomeDir is joined as is, so it must already end in a path separator.
static std::string memory_file() { return HomeDir + "memory.txt"; }

// Only while the window is open: a double click that closes it would
// otherwise bring it straight back.
static void focus_tag() { focus_if_shown(inAlphaTag); }

static void close_memory_window()
{
    // The toggle is cleared so it matches the hidden window; both the Close button and the
    // window's own close go through here.
    btn_memory->value(0);
    if (memorywin)
        memorywin->hide();
}

void addFreq()
{
    // Current_VFO 0 means VFO A; any other value means B.
    long frequency = progstatus.Current_VFO == 0 ? progstatus.vfoa : progstatus.vfob;
    std::string name = memory_mode_name(Mode_Choice->index(), Mode_Choice->value());
    FreqSelect->add(memory_line(frequency, name).c_str());
    focus_tag();
}

static void cb_btnAddFreq(Fl_Button *, void *) { addFreq(); }

// The selected line's text; with no line selected only the focus moves.
static const char *selected_line()
{
    // FLTK numbers browser lines from 1, so 0 means nothing is selected.
    int n = FreqSelect->value();
    if (n == 0) {
        focus_tag();
        return nullptr;
    }
    const char *text = FreqSelect->text(n);
    // nullptr only ever means no selection; a line with no text becomes "" so callers can parse it
    // unchecked.
    return text ? text : "";
}

static void cb_btnPickFreq(Fl_Button *, void *)
{
    const char *text = selected_line();
    if (!text)
        return;
    MemoryPick pick = memory_pick(text);
    const bool vfo_a = progstatus.Current_VFO == 0;
    cFreqControl *display = vfo_a ? A_Frequency_Display : B_Frequency_Display;
    // A line that does not start with a frequency the display can hold (one
    // edited by hand, say) leaves the VFO where it is: the display would show
    // it wrongly and the radio be sent it all the same.
    if (pick.has_frequency && pick.frequency > 0 && pick.frequency <= display->max_val()) {
        (vfo_a ? progstatus.vfoa : progstatus.vfob) = pick.frequency;
        display->value(pick.frequency);
        // The VFO handler runs as if the operator had turned the dial, so the radio follows the
        // new frequency.
        if (vfo_a)
            vfoA_cb();
        else
            vfoB_cb();
    }
    // A line with no tab holds no mode column, so the mode is left as is and the focus stays put.
    if (!pick.has_tab)
        return;
    // A mode field that yields no index leaves the mode unchanged.
    if (pick.has_mode_field && pick.mode >= 0) {
        Mode_Choice->index(pick.mode);
        Mode_Choice->redraw();
        // Setting index() from code fires no callback, so the mode handler is called by hand.
        Mode_Choice_CB();
    }
    focus_tag();
}

static void cb_btnDelFreq(Fl_Button *, void *)
{
    int n = FreqSelect->value();
    // Removing a line shifts the later lines up by one.
    if (n)
        FreqSelect->remove(n);
    focus_tag();
}

static void cb_Close(Fl_Button *, void *) { close_memory_window(); }

static void cb_Win_Close(Fl_Double_Window *, void *) { close_memory_window(); }

static void show_alpha()
{
    int n = FreqSelect->value();
    std::string tag;
    const char *text = n ? FreqSelect->text(n) : nullptr;
    // With no selection, or a line with no tag, the tag field keeps its old text.
    if (!text || !memory_line_tag(text, tag)) {
        focus_tag();
        return;
    }
    inAlphaTag->value(tag.c_str());
}

static void cb_FreqSelect(Fl_Browser *, void *)
{
    show_alpha();
    bool selected = FreqSelect->value() != 0;
    // event_clicks() is nonzero on a double click, and the window then closes even with nothing
    // selected.
    if (Fl::event_button() == FL_LEFT_MOUSE && Fl::event_clicks()) {
        if (selected)
            cb_btnPickFreq(nullptr, nullptr);
        close_memory_window();
    } else if (Fl::event_button() == FL_RIGHT_MOUSE && selected) {
        cb_btnPickFreq(nullptr, nullptr);
    }
    focus_tag();
}

static void cb_inAlphaTag(Fl_Input *, void *)
{
    const char *text = selected_line();
    if (!text)
        return;
    std::string line = text;
    // The line is rewritten only when a tag was replaced, at the same selection selected_line
    // read.
    if (memory_replace_tag(line, memory_clean_tag(inAlphaTag->value())))
        FreqSelect->text(FreqSelect->value(), line.c_str());
}

Fl_Double_Window *make_memory_dialog()
{
    auto *w = new Fl_Double_Window(515, 175, "Tavik Memory Manager");
    w->color(215);
    // Closing from the window frame goes through cb_Win_Close, so btn_memory is reset there as
    // well.
    w->callback((Fl_Callback *)cb_Win_Close);
    {
        auto *g = new Fl_Group(2, 2, 60, 133);
        g->box(FL_ENGRAVED_FRAME);
        struct {
            Fl_Button **global;
            int y;
            const char *label, *tip;
            Fl_Callback *cb;
        } buttons[] = {
            {&btnAddFreq, 6, "Add @-1>", "Add to list", (Fl_Callback *)cb_btnAddFreq},
            {&btnPickFreq, 31, "Pick @-1<", "Use selected data", (Fl_Callback *)cb_btnPickFreq},
            {&btnDelFreq, 57, "Del @-11+", "Delete from list", (Fl_Callback *)cb_btnDelFreq},
        };
        for (auto &b : buttons) {
            auto *btn = new Fl_Button(6, b.y, 51, 22, b.label);
            btn->tooltip(b.tip);
            btn->down_box(FL_DOWN_BOX);
            btn->labelsize(12);
            btn->labelfont(FL_HELVETICA_BOLD);
            btn->color(175);
            btn->align(Fl_Align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT));
            btn->callback(b.cb);
            *b.global = btn;
        }
        auto *close = new Fl_Button(6, 109, 51, 22, "Close");
        close->tooltip("Close Memory dialog");
        close->labelsize(12);
        close->labelfont(FL_HELVETICA_BOLD);
        close->color(FL_RED);
        close->align(Fl_Align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT));
        close->callback((Fl_Callback *)cb_Close);
        g->end();
    }
    // Shows a memory as stored: a tag such as "@B88" is no format code.
    FreqSelect = new Fl_Plain_Browser(66, 2, 434, 133);
    FreqSelect->tooltip("Right click => pick freq\nDouble-click ==> pick and close\n"
                        "Left click => edit Alpha Tag");
    // A hold browser keeps its selection after the click, which Pick, Del and the tag field rely
    // on.
    FreqSelect->type(FL_HOLD_BROWSER);
    FreqSelect->labelfont(FL_COURIER);
    FreqSelect->labelsize(12);
    FreqSelect->textfont(FL_COURIER);
    FreqSelect->textsize(12);
    FreqSelect->has_scrollbar(Fl_Browser_::VERTICAL_ALWAYS);
    // FLTK keeps this pointer and reads the widths until the 0, so the array is static; columns
    // are split at tab characters.
    FreqSelect->column_widths(freq_sel_widths);
    FreqSelect->callback((Fl_Callback *)cb_FreqSelect);

    inAlphaTag = new Fl_Input(290, 140, 190, 25, "Alpha Tag:");
    inAlphaTag->tooltip("Select Tag from browser window\nLeft click => in Tag field to edit\n"
                        "[Enter] => when done to update");
    // Enter fires the callback even when the tag text is unchanged.
    inAlphaTag->when(FL_WHEN_ENTER_KEY_ALWAYS);
    inAlphaTag->callback((Fl_Callback *)cb_inAlphaTag);
    w->end();
    return w;
}

void load_memory()
{
    std::vector<std::string> lines;
    // Lines are appended to whatever the list already holds.
    read_text_lines(memory_file(), lines);
    for (const std::string &line : lines)
        FreqSelect->add(line.c_str());
}

void save_memory()
{
    std::vector<std::string> lines;
    for (int i = 1; i <= FreqSelect->size(); ++i) {
        const char *text = FreqSelect->text(i);
        // A line with no text is saved as an empty line, so every entry keeps its place in the
        // file.
        lines.emplace_back(text ? text : "");
    }
    write_text_lines(memory_file(), lines);
}
