// The message layer between the program and the radio: the one serial port,
// the send gate every command passes, and the timers that read replies into
// a ring and cut them into frames at each ";".
#pragma once

#include "serial.h"

#include <string>
#include <vector>

extern Cserial serial;

constexpr int QUEUE_MAX = 1000;
// Only positions 0 to RING_LAST of the receive ring carry data.
constexpr int RING_LAST = 984;
extern unsigned char Message_Queue[QUEUE_MAX];
extern int In_Ptr;   // where the next received byte goes
extern int Out_Ptr;  // the next byte to frame; the ring is empty when equal to In_Ptr

// The reply being assembled, kept from one timer run to the next: up to 30
// characters, the ";" and a terminator.
extern char process_message_Buffer[32];
extern int process_message_Index;

// Where handlers format a command before handing it to the send gate.
extern char command[1024];

// Opens the port named in progstatus.serial_port at 38400 8N1, closing the
// one open before.  0 when a port is open, 1 when none is ("NONE", or the
// port did not open).
int Init_Serial();

// The send gate: writes the whole command at once, or drops it without
// notice while the port is closed or a CW message is being keyed.  The two
// commands that unkey the transmitter, "uXE;" and "uTE;", are never held
// back by a CW message.
void Send_Serial_Data_Now(std::string cmd);
void Send_RT_Serial_Data_Now(std::string cmd);

// The orderly shut-down has said its last word to the radio: from now on
// nothing is sent, and nothing more is read or framed.  The port stays open
// until the program ends, when the serial object puts its settings back.
void Shut_Down_Link();

void Clear_Serial_Input_Data();
void Close_Serial();

// FLTK timer callbacks, every 0.1 s: drain the port into the ring, and frame
// the ring's bytes, handing each complete reply to Decode_Buffer.
void get_message(void*);
void process_message(void*);

// The next byte of the ring, or 0 when it is empty or the port is closed.
unsigned char Get_Byte();

// Where serial ports are looked for: device files that can be radios.
extern const std::vector<std::string> serial_port_patterns;

// The choices of the ports list: every device matching the patterns that
// opens as the port would be opened (so none that another program holds),
// by full path, with "NONE", sorted case-insensitively.
std::vector<std::string> find_serial_ports(const std::vector<std::string>& patterns);

// Fills the ports dialog's list with those choices; once, at start.  It lives
// with the start-up in tavik_main, which already reaches into the windows,
// so that the message layer stays free of widgets.
void init_port_combos();
