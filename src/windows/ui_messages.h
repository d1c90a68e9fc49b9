// The CW message manager: the message list kept in "messages.txt", the
// handlers of its window, and the transmitting state the rest of the program
// reads.
#pragma once

// A CW message is being keyed: the send gate drops every command meanwhile.
extern bool uSM_Transmitting;

// Seconds left before the CW message being keyed counts as failed.
extern int Waiting_for_Transmit_Complete;

// The line the operator made current with the last click; -1 for none.
extern int Current_Checked_Entry;

void CW_Messages_CB();
void CW_Messages_Close_CB();
void Read_Messages_File();
void Write_Messages_File();
void Message_Add_Entry_CB();
void Message_Save_Entry_CB();
void Message_Delete_Entry_CB();
void Message_Check_Browser_CB();
void Message_Send_Entry_CB();
void Message_Send_Msg_CB();
void Message_Text_CB();
