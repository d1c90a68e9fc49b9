#include "ui_messages.h"

bool uSM_Transmitting = false;
int Waiting_for_Transmit_Complete = 0;
