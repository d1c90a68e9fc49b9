/*
 * Drives one serial port through the Win32 comm calls. OpenPort opens the device exclusively,
 * ConfigurePortA reads, edits and writes back the DCB, and SetCommTimeout installs fixed time-outs
 * after saving the port's own, which ClosePort puts back. portState keeps the last DCB written,
 * and SetPTT, setRTS and setDTR change only its line fields before writing it all again. When a
 * configuring call fails the handle is closed, so IsOpen turns false and the read, write and line
 * calls return at once.
 */
#include "serial.h"

#include "win_runtime.h"

namespace {

// Opens only an existing device, by its "//./" path and with no sharing, so a port held by any
// other handle fails.
HANDLE open_device(const std::string& name) {
  return CreateFileA(("//./" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

}  // namespace

// Starts closed at 9600 baud and two stop bits, with DTR and RTS idle low and neither keying the
// transmitter.
Cserial::Cserial()
    : portHandle(INVALID_HANDLE_VALUE), portState{}, savedTimeouts{}, activeTimeouts{},
      lastCallOk(false), bytesWritten(0), bytesRead(0), baudRate(9600), dtrOn(false),
      dtrKeysPtt(false), rtsOn(false), rtsKeysPtt(false), rtsCtsOn(false), stopBits(2) {}

Cserial::Cserial(std::string name) : Cserial() { portName = name; }

Cserial::~Cserial() { ClosePort(); }

// Leaves the object closed rather than half configured after a failed configuring call.
void Cserial::forget_handle() {
  CloseHandle(portHandle);
  portHandle = INVALID_HANDLE_VALUE;
}

bool Cserial::OpenPort() {
  if (portName.empty()) return false;
  portHandle = open_device(portName);
  if (portHandle == INVALID_HANDLE_VALUE) return false;
  // Eight data bits and no parity are fixed here; only baudRate and stopBits come from the
  // setters.
  const bool ok = ConfigurePortA(baudRate, 8, 0, NOPARITY, stopBits);
  // Runs even when configuring failed; by then the handle is gone and FlushBuffer does nothing.
  FlushBuffer();
  return ok;
}

// The third argument is unused. The current DCB is read first so that fields not set below keep
// the port's values.
bool Cserial::ConfigurePortA(DWORD BaudRate, BYTE ByteSize, DWORD, BYTE Parity, BYTE StopBits) {
  if (!IsOpen()) return false;
  portState.DCBlength = sizeof(DCB);
  lastCallOk = GetCommState(portHandle, &portState);
  if (!lastCallOk) {
    forget_handle();
    return false;
  }
  portState.DCBlength = sizeof(DCB);
  portState.BaudRate = BaudRate;
  portState.ByteSize = ByteSize;
  portState.Parity = Parity;
  // The setting 2 gives two stop bits whatever the port had before.
  portState.StopBits = StopBits == 1 ? ONESTOPBIT : TWOSTOPBITS;
  portState.fBinary = 1;
  portState.fParity = 0;  // no parity checking, whatever was asked
  portState.fOutxCtsFlow = 0;
  portState.fOutxDsrFlow = 0;
  portState.fDsrSensitivity = 0;
  portState.fOutX = 0;
  portState.fInX = 0;
  portState.fErrorChar = 0;
  portState.fNull = 0;
  portState.fAbortOnError = 0;
  portState.fDtrControl = dtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  // RTS/CTS handshaking is never switched on; the setting only raises RTS.
  portState.fRtsControl = (rtsCtsOn || rtsOn) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  lastCallOk = SetCommState(portHandle, &portState);
  if (!lastCallOk) {
    forget_handle();
    return false;
  }
  return SetCommTimeout();
}

bool Cserial::SetCommunicationTimeouts(DWORD ReadIntervalTimeout, DWORD ReadTotalTimeoutMultiplier,
                                       DWORD ReadTotalTimeoutConstant,
                                       DWORD WriteTotalTimeoutMultiplier,
                                       DWORD WriteTotalTimeoutConstant) {
  // The port's time-outs before this call are kept for ClosePort; a failure here returns false but
  // leaves the port open.
  lastCallOk = GetCommTimeouts(portHandle, &savedTimeouts);
  if (!lastCallOk) return false;
  activeTimeouts.ReadIntervalTimeout = ReadIntervalTimeout;
  activeTimeouts.ReadTotalTimeoutMultiplier = ReadTotalTimeoutMultiplier;
  activeTimeouts.ReadTotalTimeoutConstant = ReadTotalTimeoutConstant;
  activeTimeouts.WriteTotalTimeoutMultiplier = WriteTotalTimeoutMultiplier;
  activeTimeouts.WriteTotalTimeoutConstant = WriteTotalTimeoutConstant;
  lastCallOk = SetCommTimeouts(portHandle, &activeTimeouts);
  if (!lastCallOk) {
    forget_handle();
    return false;
  }
  return true;
}

// A read returns after 50 ms at most; a write of n bytes may take 50 x n ms.
bool Cserial::SetCommTimeout() { return SetCommunicationTimeouts(0, 0, 50, 50, 0); }

void Cserial::ClosePort() {
  if (IsOpen()) {
    // On a closed port only the handle is reset, so calling this twice does no harm.
    lastCallOk = SetCommTimeouts(portHandle, &savedTimeouts);
    CloseHandle(portHandle);
  }
  portHandle = INVALID_HANDLE_VALUE;
}

void Cserial::FlushBuffer() {
  if (IsOpen()) PurgeComm(portHandle, PURGE_RXCLEAR);
}

int Cserial::ReadData(void* buffer, int count) {
  if (!IsOpen() || count <= 0) return 0;
  DWORD got = 0;
  // A failed read counts as nothing read, here and for GetBytesRead.
  bytesRead = ReadFile(portHandle, buffer, static_cast<DWORD>(count), &got, nullptr) ? got : 0;
  return static_cast<int>(bytesRead);
}

int Cserial::ReadChars(void* buffer, int count, int milliseconds) {
  // The pause comes before the read, so bytes can arrive first; zero skips it.
  if (milliseconds) Sleep(milliseconds);
  return ReadData(buffer, count);
}

bool Cserial::ReadByte(unsigned char& c) {
  if (!IsOpen()) return false;
  static unsigned char byResByte;
  static DWORD dwBytesTxD;
  // On failure or time-out c and bytesRead are 0, so a received 0 byte is told apart only by the
  // return value.
  const bool ok = ReadFile(portHandle, &byResByte, 1, &dwBytesTxD, nullptr) && dwBytesTxD == 1;
  bytesRead = ok ? 1 : 0;
  c = ok ? byResByte : 0;
  return ok;
}

int Cserial::WriteBuffer(const void* text, int length) {
  if (!IsOpen()) return 0;
  if (length < 0) length = 0;
  if (!WriteFile(portHandle, text, static_cast<DWORD>(length), &bytesWritten, nullptr)) return 0;
  return static_cast<int>(bytesWritten);
}

bool Cserial::WriteByte(unsigned char c) {
  if (!IsOpen()) return false;
  // Cleared so GetBytesWritten reads 0 unless this write stores a count.
  bytesWritten = 0;
  return WriteFile(portHandle, &c, 1, &bytesWritten, nullptr) != FALSE;
}

bool Cserial::CheckPort(std::string name) {
  static HANDLE hTest;
  // A port already held, even by this object, reports false because the open is exclusive.
  hTest = open_device(name);
  if (hTest == INVALID_HANDLE_VALUE) return false;
  CloseHandle(hTest);
  return true;
}

void Cserial::SetPTT(bool on) {
  if (!IsOpen() || (!dtrKeysPtt && !rtsKeysPtt)) return;
  // Keying drives a line to the opposite of its idle level.
  if (dtrKeysPtt) {
    // Example: with dtrOn false, SetPTT(true) raises DTR and SetPTT(false) drops it again.
    const bool raised = on ? !dtrOn : dtrOn;
    portState.fDtrControl = raised ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  }
  if (rtsKeysPtt && !rtsCtsOn) {
    const bool raised = on ? !rtsOn : rtsOn;
    portState.fRtsControl = raised ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  }
  // The result is kept only in lastCallOk; the changed lines stay in portState.
  lastCallOk = SetCommState(portHandle, &portState);
}

void Cserial::setRTS(bool on) {
  if (!IsOpen()) return;
  // The whole cached DCB is written, so an earlier PTT change to DTR is sent again too.
  portState.fRtsControl = on ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  lastCallOk = SetCommState(portHandle, &portState);
}

void Cserial::setDTR(bool on) {
  if (!IsOpen()) return;
  portState.fDtrControl = on ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  lastCallOk = SetCommState(portHandle, &portState);
}
