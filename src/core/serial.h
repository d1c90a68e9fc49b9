// One serial port: open, configure, read, write, close.
#pragma once

#include "win_serial.h"

#include <string>

class Cserial {
public:
  Cserial();
  explicit Cserial(std::string name);
  ~Cserial();

  Cserial(const Cserial&) = delete;
  Cserial& operator=(const Cserial&) = delete;

  void Device(std::string name) { portName = name; }
  void Baud(int b) { baudRate = b; }
  void Stopbits(int n) { stopBits = n == 1 ? 1 : 2; }
  void RTSCTS(bool on) { rtsCtsOn = on; }

  // Opens portName exclusively, configures it (baudRate, 8 data bits, no
  // parity, stopBits, no flow control) with a 50 ms read time-out and
  // discards what was received before.  True only when open and configured.
  bool OpenPort();
  bool ConfigurePortA(DWORD BaudRate, BYTE ByteSize, DWORD fParity, BYTE Parity, BYTE StopBits);
  bool SetCommunicationTimeouts(DWORD ReadIntervalTimeout, DWORD ReadTotalTimeoutMultiplier,
                                DWORD ReadTotalTimeoutConstant, DWORD WriteTotalTimeoutMultiplier,
                                DWORD WriteTotalTimeoutConstant);
  bool SetCommTimeout();
  // Puts the port's earlier time-outs back and releases it.
  void ClosePort();
  bool IsOpen() const { return portHandle != INVALID_HANDLE_VALUE; }
  void FlushBuffer();

  // Bytes read (0 on time-out, failure or a closed port).
  int ReadData(void* buffer, int count);
  int ReadBuffer(void* buffer, int count) { return ReadData(buffer, count); }
  int ReadChars(void* buffer, int count, int milliseconds);
  bool ReadByte(unsigned char& c);
  // Writes all of it at once; the bytes written (0 on failure or a closed port).
  int WriteBuffer(const void* text, int length);
  bool WriteByte(unsigned char c);
  DWORD GetBytesWritten() const { return bytesWritten; }
  DWORD GetBytesRead() const { return bytesRead; }

  // True when the port of that name exists and is free.
  bool CheckPort(std::string name);

  // Keys the transmitter on the lines chosen by dtrKeysPtt / rtsKeysPtt.
  void SetPTT(bool on);
  void setRTS(bool on);
  void setDTR(bool on);

private:
  std::string portName;
  HANDLE portHandle;
  DCB portState;
  COMMTIMEOUTS savedTimeouts;
  COMMTIMEOUTS activeTimeouts;
  bool lastCallOk;
  DWORD bytesWritten;
  DWORD bytesRead;
  int baudRate;
  bool dtrOn;       // idle level of DTR
  bool dtrKeysPtt;
  bool rtsOn;       // idle level of RTS
  bool rtsKeysPtt;
  bool rtsCtsOn;
  int stopBits;

  void forget_handle();
};
