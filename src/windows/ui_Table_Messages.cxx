#include "ui_Table_Messages.h"

#include "check_browser_line.h"
#include "combo.h"
#include "record_text.h"
#include "tavik_comm.h"
#include "tavik_main.h"
#include "tavik_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

int Current_Checked_Msg = 0;
int Selected_Msg = 0;

// The table the Table choice shows, 0 to 3.
static int chosen_table()
{
    int t = Message_Table->value();
    return t >= 0 && t <= 3 ? t : 0;
}

void Message_Table_CB()
{
    int t = chosen_table();
    Message_Table->value(t);
    Message_Channel_Browser->clear();
    for (int c = 0; c < 10; ++c)
        Message_Channel_Browser->add(channel_line(c, Memory_Table_Entry_Mode[t * 10 + c],
                                                  Memory_Table_Entry_Frequency[t * 10 + c])
                                         .c_str());
    Message_Channel_Browser->check_none();
    char cmd[16];
    std::snprintf(cmd, sizeof cmd, "uMT%1d;", t);
    Send_Serial_Data_Now(cmd);
}

void Message_Channel_Browser_CB()
{
    // FLTK also reports a change of selection to none: there is no channel
    // to send then.
    int sel = Message_Channel_Browser->value();
    if (sel < 1 || sel > 10)
        return;
    int b = Fl::event_button();
    Selected_Msg = sel;
    Message_Channel_Browser->check_none();
    if (Selected_Msg == Current_Checked_Msg && b != FL_RIGHT_MOUSE) {
        Current_Checked_Msg = -1;
        return;
    }
    Current_Checked_Msg = sel;
    Message_Channel_Browser->checked(sel, 1);

    std::string line = Message_Channel_Browser->text(sel);
    int mode = channel_line_mode(line);
    if (mode >= 0)
        Message_Mode->value(mode);
    Message_Frequency->value(channel_line_frequency(line).c_str());

    int t = chosen_table(), c = sel - 1;
    // The stored mode goes back as it came, also one we have no name for.
    Send_Serial_Data_Now(channel_command(b == FL_RIGHT_MOUSE ? "uTL" : "uTD", t, c,
                                         Memory_Table_Entry_Mode[t * 10 + c],
                                         channel_frequency_field(Message_Frequency->value())));
    Mode_Choice->index(Message_Mode->value());
    Fl::wait(10.0);
}

void Message_Mode_CB()
{
    int sel = Message_Channel_Browser->value();
    if (sel < 1 || sel > 10)
        return;
    // Anything but plain digits would go to the radio inside the command: a
    // ";" there would end it and start another one.
    int frequency;
    const std::string typed = Message_Frequency->value();
    if (!channel_frequency_valid(typed, frequency))
        return;
    int mode = Message_Mode->value();
    if (mode < 0 || mode > 5)
        return;
    int t = chosen_table(), c = sel - 1;
    Memory_Table_Entry_Mode[t * 10 + c] = mode;
    Memory_Table_Entry_Frequency[t * 10 + c] = frequency;
    const std::string field = channel_frequency_field(typed);
    Send_Serial_Data_Now(channel_command("uTD", t, c, mode, field));
    if (Message_Channel_Browser->nchecked() == 1) {
        std::string line = std::to_string(c) + ":" + Channel_Mode_Text[mode] + "-" + field;
        replace_selected_line(Message_Channel_Browser, line.c_str());
        Message_Channel_Browser->check_none();
    }
}

void Message_Frequency_CB() { Message_Mode_CB(); }

void Table_Messages_Close_Button_CB() { Memory_Channels_Window->hide(); }

void forget_channel_tables()
{
    // Only the Channels button opens the window again, and it reads the
    // tables from the radio then in use.
    Memory_Channels_Window->hide();
    Message_Channel_Browser->clear();
    std::fill(std::begin(Memory_Table_Entry_Mode), std::end(Memory_Table_Entry_Mode), 0);
    std::fill(std::begin(Memory_Table_Entry_Frequency), std::end(Memory_Table_Entry_Frequency), 0);
    // An edit before the next click on a line would write this text.
    Message_Frequency->value("");
}
