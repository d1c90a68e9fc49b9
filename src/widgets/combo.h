// Drop-down selector: a value field, an arrow button and a borderless pop-up
// list that opens below (or above) the field.  The list is driven by mouse and
// keyboard with case-insensitive type-ahead; a pick sets the selection and runs
// the combo box's own FLTK callback.  Setting the selection from the program
// (value(const char*), index(int)) never runs the callback.
#ifndef TAVIK_WIDGETS_COMBO_H
#define TAVIK_WIDGETS_COMBO_H

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Select_Browser.H>
#include <FL/Fl_Window.H>

#include <string>

class Fl_ComboBox;

// One entry of a combo box: an owned copy of the text.  The data pointer given
// to add/insert reaches only the browser line, so the record's stays null.
struct ComboItem {
    char* s;
    void* d;
};

class Fl_PopBrowser : public Fl_Window {
    friend void popbrwsr_cb(Fl_Widget*, long);

public:
    Fl_PopBrowser(int x, int y, int w, int h, const char* label = nullptr);
    ~Fl_PopBrowser() override;

    void popshow(int x, int y);
    void pophide();
    static void popbrwsr_cb_i(Fl_Widget* browser, long);

    void add(char* s, void* d = nullptr);
    void clear();
    void sort() {}
    int handle(int event) override;
    void clear_kbd() { keystrokes.clear(); }

private:
    Fl_Select_Browser* popbrwsr;
    int wRow;
    std::string keystrokes;
    Fl_ComboBox* parentCB;
    Fl_Widget* parentWindow;

    friend class Fl_ComboBox;
};

class Fl_ComboBox : public Fl_Group {
    friend class Fl_PopBrowser;

public:
    // listtype 1: the chosen text shows in a plain box; anything else: in a
    // read-only input.
    Fl_ComboBox(int x, int y, int w, int h, const char* label = nullptr, int listtype = 0);
    ~Fl_ComboBox() override;

    const char* value();
    void value(const char* text);
    void put_value(const char* text) { value(text); }
    void index(int i);
    int index() const { return idx; }

    void add(const char* text, void* data = nullptr);
    void insert(const char* text, void* data = nullptr);
    void clear();
    void sort();

    int lsize() const { return listsize; }
    int numrows() const { return numrows_; }
    void* data() const { return retdata; }

    // Bit 2 of flags: compare without case in value(const char*) and skip
    // duplicates when add() splits a list.
    void type(int flags) { type_ = flags; }
    void readonly(bool on = true);

    using Fl_Group::color;
    void color(Fl_Color c);
    void textfont(int f);
    void textsize(uchar s);
    void textcolor(Fl_Color c);

    int handle(int event) override;
    void resize(int x, int y, int w, int h) override;

    int btn_x() const { return x() + w() - h(); }
    int btn_y() const { return y(); }
    int btn_w() const { return h(); }
    int btn_h() const { return h(); }
    int val_x() const { return x(); }
    int val_y() const { return y(); }
    int val_w() const { return w() - h(); }
    int val_h() const { return h(); }

    void fl_popbrwsr(Fl_Widget* w);
    static void btnComboBox_cb(Fl_Widget* button, void*);

private:
    Fl_Button* Btn;
    Fl_Box* valbox;
    Fl_Input* Output;
    Fl_PopBrowser* Brwsr;
    ComboItem** datalist;
    int listsize;
    int maxsize;
    int type_;
    int numrows_;
    int listtype;
    void* retdata;
    int idx;

    void show_item(int i);
};

class Fl_ListBox : public Fl_ComboBox {
public:
    Fl_ListBox(int x, int y, int w, int h, const char* label = nullptr);
    ~Fl_ListBox() override {}
};

void popbrwsr_cb(Fl_Widget* browser, long);

#endif
