// The memory-channel table window: the radio's four tables of ten channels,
// listed one table at a time, sent to the radio on a click and edited in
// place.
#pragma once

// The line the last click made current (-1 after a second left click on it;
// 0 or -1: none) and the list's selected line at the last click.
extern int Current_Checked_Msg;
extern int Selected_Msg;

void Message_Table_CB();
void Message_Channel_Browser_CB();
void Message_Mode_CB();
void Message_Frequency_CB();
void Table_Messages_Close_Button_CB();

// The radio the tables were read from is let go: the window closes, and
// nothing read from that radio is kept to be listed or written back as the
// next one's.
void forget_channel_tables();
