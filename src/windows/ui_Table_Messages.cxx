#include "ui_Table_Messages.h"

// The channel window's behaviour comes with the channel table editor; until
// then its controls do nothing.
void Message_Table_CB() {}
void Message_Channel_Browser_CB() {}
void Message_Mode_CB() {}
void Message_Frequency_CB() {}
void Table_Messages_Close_Button_CB() {}
