// The few globals of the program that the message layer and the persisted
// state touch, defined here so that its test does not link tavik_main,
// which brings every window with it; and a decoder that only records.
#include "comm_seam.h"

#include "tavik_main.h"
#include "tavik_status.h"
#include "ui_messages.h"

std::vector<std::string> decoded_replies;

std::string HomeDir = "./";
Fl_Double_Window* mainwin = nullptr;
status progstatus;
bool uSM_Transmitting = false;
int Waiting_for_Transmit_Complete = 0;

void Decode_Buffer(char* reply) { decoded_replies.emplace_back(reply); }
bool port_change_holds_replies() { return false; }
