// Handlers of the memory-channel table window, reached through its
// forwarders and, for Message_Table_CB, from the Channels button.
#pragma once

void Message_Table_CB();
void Message_Channel_Browser_CB();
void Message_Mode_CB();
void Message_Frequency_CB();
void Table_Messages_Close_Button_CB();
