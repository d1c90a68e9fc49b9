#include "ui_messages.h"

#include "check_browser_line.h"
#include "combo.h"
#include "flslider2.h"
#include "record_text.h"
#include "stored_file.h"
#include "tavik_comm.h"
#include "tavik_main.h"
#include "tavik_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>

#include <string>
#include <vector>

bool uSM_Transmitting = false;
int Waiting_for_Transmit_Complete = 0;
int Current_Checked_Entry = -1;

static std::string messages_file() { return HomeDir + "messages.txt"; }

void Read_Messages_File()
{
    Message_Check_Browser->clear();
    std::vector<std::string> lines;
    read_text_lines(messages_file(), lines);
    for (const std::string &line : lines)
        Message_Check_Browser->add(line.c_str());
}

void Write_Messages_File()
{
    std::vector<std::string> lines;
    for (int i = 1; i <= Message_Check_Browser->nitems(); ++i)
        lines.emplace_back(Message_Check_Browser->text(i));
    write_text_lines(messages_file(), lines);
}

void CW_Messages_CB()
{
    if (CW_Messages->value() == 0) {
        CW_Messages->value(1);
        Read_Messages_File();
        Current_Checked_Entry = -1;
        Message_Text->value("");
        CW_Message_Manager->position(mainwin->x(), mainwin->y() + mainwin->h() + 40);
        CW_Message_Manager->show();
    } else {
        CW_Messages->value(0);
        CW_Message_Manager->hide();
    }
    focus_if_shown(CW_Slider);
}

void CW_Messages_Close_CB()
{
    CW_Messages->value(0);
    CW_Message_Manager->hide();
}

// The text line as one list line: a pasted line break would split the entry
// in the file.
static std::string typed_message() { return join_lines(Message_Text->value(), " "); }

void Message_Add_Entry_CB()
{
    std::string text = typed_message();
    if (!text.empty()) {
        text = ascii_upper(text);
        Message_Text->value(text.c_str());
        Message_Check_Browser->add(text.c_str());
        Message_Check_Browser->check_none();
        Write_Messages_File();
    }
    focus_if_shown(Message_Text);
}

void Message_Save_Entry_CB()
{
    if (Message_Check_Browser->nchecked() == 1 && Message_Check_Browser->value() != 0) {
        replace_selected_line(Message_Check_Browser, typed_message().c_str());
        Message_Check_Browser->check_none();
        Write_Messages_File();
    }
    focus_if_shown(Message_Text);
}

void Message_Delete_Entry_CB()
{
    for (int n = Message_Check_Browser->nitems(); n >= 1; --n) {
        if (Message_Check_Browser->checked(n)) {
            Message_Check_Browser->remove(n);
            Write_Messages_File();
        }
    }
    Message_Text->value("");
    focus_if_shown(Message_Text);
}

// Only the CW modes key a message: " CW", "CWR", "CWP" (and no mode chosen),
// and only as the radio in use has them.
static bool cw_mode()
{
    if (mode_shown_is_other_radios())
        return false;
    int i = Mode_Choice->index();
    return !(i == 0 || i == 1 || i == 4 || i == 5);
}

// Hands one message to the radio and enters the transmitting state.  A text
// that cannot travel as one command is refused whole: nothing is written and
// nothing waits for a reply that would never come.
static void transmit(const std::string &text)
{
    if (!cw_message_sendable(text))
        return;
    std::string cmd = "uSM" + text + ";";
    Send_Serial_Data_Now(cmd);
    uSM_Transmitting = true;
    uSM_Transmitting_Banner->show();
    Waiting_for_Transmit_Complete = cw_transmit_timeout(cmd.size(), CW_Slider->value());
}

void Message_Send_Entry_CB()
{
    if (!cw_mode())
        return;
    int v = Message_Check_Browser->value();
    if (!uSM_Transmitting && v != 0)
        transmit(Message_Check_Browser->text(v));
    focus_if_shown(Message_Text);
}

void Message_Send_Msg_CB()
{
    if (!cw_mode())
        return;
    const char *typed = Message_Text->value();
    if (!uSM_Transmitting && typed && *typed) {
        std::string text = ascii_upper(typed);
        Message_Text->value(text.c_str());
        transmit(text);
    }
    focus_if_shown(Message_Text);
}

void Message_Text_CB() { Message_Send_Msg_CB(); }

void Message_Check_Browser_CB()
{
    // FLTK also reports a change of selection to none: there is no line to
    // take then.
    int v = Message_Check_Browser->value();
    if (v == 0)
        return;
    if (uSM_Transmitting) {
        Message_Check_Browser->check_none();
        if (Current_Checked_Entry > 0 && Current_Checked_Entry <= Message_Check_Browser->nitems())
            Message_Check_Browser->checked(Current_Checked_Entry, 1);
        Message_Text->hide();
        uSM_Transmitting_Banner->show();
        focus_if_shown(Message_Text);
        Fl::wait(0.1);
        return;
    }
    int b = Fl::event_button();
    if (b == FL_RIGHT_MOUSE)
        Message_Send_Entry_CB();
    Message_Check_Browser->check_none();
    Message_Text->value("");
    if (v == Current_Checked_Entry && b != FL_RIGHT_MOUSE) {
        Current_Checked_Entry = -1;
    } else {
        Current_Checked_Entry = v;
        Message_Check_Browser->checked(v, 1);
        Message_Text->value(Message_Check_Browser->text(v));
    }
}
