#include "tavik_comm.h"

#include "tavik_main.h"
#include "tavik_status.h"
#include "ui_messages.h"

#include "win_runtime.h"

#include <FL/Fl.H>

#include <algorithm>
#include <glob.h>

Cserial serial;

unsigned char Message_Queue[QUEUE_MAX];
int In_Ptr = 0;
int Out_Ptr = 0;

char process_message_Buffer[32];
int process_message_Index = 0;

char command[1024];

namespace {

constexpr int FRAME_LAST = 30;

bool link_shut_down = false;

// A CW message waiting for the radio's report must never keep the
// transmitter keyed: these go out whatever else holds commands back.
bool unkeys_transmitter(const std::string& cmd) { return cmd == "uXE;" || cmd == "uTE;"; }

bool open_serial(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

}  // namespace

int Init_Serial() {
  if (progstatus.serial_port == "NONE") {
    // The operator chose no port: let go of the one in use.
    serial.ClosePort();
    return 1;
  }
  if (serial.IsOpen()) serial.ClosePort();
  serial.Device(progstatus.serial_port);
  serial.Baud(38400);
  serial.Stopbits(1);
  serial.RTSCTS(false);
  if (!serial.OpenPort()) {
    serial.ClosePort();
    return 1;
  }
  Clear_Serial_Input_Data();
  return 0;
}

void Send_Serial_Data_Now(std::string cmd) {
  if (!serial.IsOpen() || link_shut_down) return;
  if (uSM_Transmitting && !unkeys_transmitter(cmd)) return;
  serial.WriteBuffer(cmd.data(), static_cast<int>(cmd.length()));
}

void Send_RT_Serial_Data_Now(std::string cmd) { Send_Serial_Data_Now(cmd); }

void Shut_Down_Link() {
  link_shut_down = true;
  Fl::remove_timeout(get_message);
  Fl::remove_timeout(process_message);
}

void Clear_Serial_Input_Data() { serial.FlushBuffer(); }

void Close_Serial() { serial.ClosePort(); }

void get_message(void*) {
  // Bounded, so that a port that never pauses cannot hold the GUI thread
  // here: one place less than the ring's RING_LAST + 1, because a run that
  // went once round it would bring In_Ptr back onto Out_Ptr, and the framer
  // would take the full ring for an empty one.
  for (int n = 0; n < RING_LAST && serial.IsOpen(); ++n) {
    unsigned char c;
    if (serial.ReadBuffer(&c, 1) != 1) break;
    Message_Queue[In_Ptr] = c;
    if (++In_Ptr > RING_LAST) In_Ptr = 0;
  }
  Fl::repeat_timeout(0.1, get_message);
}

unsigned char Get_Byte() {
  if (!serial.IsOpen() || Out_Ptr == In_Ptr) return 0;
  const unsigned char c = Message_Queue[Out_Ptr];
  if (++Out_Ptr > RING_LAST) Out_Ptr = 0;
  return c;
}

void process_message(void*) {
  for (;;) {
    // Shut down inside a reply's decoding, beneath this loop: the rest of
    // the ring is left unread and the timer is not armed again.
    if (link_shut_down) return;
    // A port change waits for this loop to return; what is left in the ring
    // is the old radio's and is dropped with it.
    if (port_change_holds_replies()) {
      Fl::repeat_timeout(0.1, process_message);
      return;
    }
    const unsigned char c = Get_Byte();
    if (c == 0) {
      Fl::repeat_timeout(0.1, process_message);
      return;
    }
    const int at = process_message_Index;
    process_message_Buffer[at] = static_cast<char>(c);
    // A reply longer than 30 characters keeps overwriting the last place.
    if (process_message_Index < FRAME_LAST) ++process_message_Index;
    if (c == ';') {
      process_message_Buffer[at + 1] = '\0';
      process_message_Index = 0;
      Decode_Buffer(process_message_Buffer);
    }
  }
}

const std::vector<std::string> serial_port_patterns = {
  "/dev/ttyS*", "/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyAMA*", "/dev/rfcomm*",
};

std::vector<std::string> find_serial_ports(const std::vector<std::string>& patterns) {
  std::vector<std::string> ports{"NONE"};
  for (const std::string& pattern : patterns) {
    glob_t found{};
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i) {
        if (open_serial(found.gl_pathv[i])) ports.push_back(found.gl_pathv[i]);
      }
    }
    globfree(&found);
  }
  std::sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
    return _stricmp(a.c_str(), b.c_str()) < 0;
  });
  return ports;
}
