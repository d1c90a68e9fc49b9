// The CW message manager's state that the rest of the program reads.
#pragma once

// A CW message is being keyed: the send gate drops every command meanwhile.
extern bool uSM_Transmitting;

// Seconds left before the CW message being keyed counts as failed.
extern int Waiting_for_Transmit_Complete;
