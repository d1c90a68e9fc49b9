// The Win32 serial-port calls the serial port class is written against,
// given their meaning over termios.  Only what the class uses is here.
#pragma once

#include <cstdint>

typedef std::uint32_t DWORD;
typedef std::uint8_t BYTE;
typedef int BOOL;
typedef void* HANDLE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A handle is an open port or this value.
extern const HANDLE INVALID_HANDLE_VALUE;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD OPEN_EXISTING = 3;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE TWOSTOPBITS = 2;

constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;

constexpr DWORD PURGE_RXCLEAR = 0x0008;

// The line settings.  Members the program never touches are left out.
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;       // parity checking on input
  DWORD fOutxCtsFlow : 1;  // CTS gates output
  DWORD fOutxDsrFlow : 1;  // DSR gates output (not available: must be off)
  DWORD fDtrControl : 2;   // DTR_CONTROL_*
  DWORD fDsrSensitivity : 1;
  DWORD fOutX : 1;  // XON/XOFF on output
  DWORD fInX : 1;   // XON/XOFF on input
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;  // RTS_CONTROL_*
  DWORD fAbortOnError : 1;
  BYTE ByteSize;  // 5 to 8
  BYTE Parity;    // NOPARITY, ODDPARITY, EVENPARITY
  BYTE StopBits;  // ONESTOPBIT, TWOSTOPBITS
};

// Milliseconds.  A read waits at most ReadTotalTimeoutMultiplier x count +
// ReadTotalTimeoutConstant for its bytes and returns what has come (a total
// of 0 waits until all have come); ReadIntervalTimeout is not used.  A write
// gets WriteTotalTimeoutMultiplier x length + WriteTotalTimeoutConstant to
// finish (0: no limit).
struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};

// name: "//./" + port name.  The prefix is dropped; a name that starts
// with "/" is the device path itself, any other is looked up under /dev/.
// Share mode 0 opens the port exclusively: a port another program holds (by
// flock(), TIOCEXCL, an open descriptor, or a UUCP lock file that names it)
// does not open, and none opens it while this handle lives; a UUCP lock file
// is written for it while the lock folder lets this user write.  Security
// attributes, flags and template are not used; the device is never created.
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security,
                   DWORD disposition, DWORD flags, HANDLE templ);

BOOL GetCommState(HANDLE h, DCB* dcb);
BOOL SetCommState(HANDLE h, DCB* dcb);
BOOL GetCommTimeouts(HANDLE h, COMMTIMEOUTS* t);
BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS* t);
BOOL PurgeComm(HANDLE h, DWORD flags);
// Fails at once, with EIO for GetLastError, on a device that hung up (the
// radio's adapter pulled out, the far side of a pseudo-terminal closed).
BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* written, void* overlapped);

// The errno of the last call that failed.
DWORD GetLastError();

// Puts back the line settings the port had when it was opened and releases
// it.  What was written through the handle is waited for first, until it
// has left or half a second has passed; what is still queued then is
// discarded.
BOOL CloseHandle(HANDLE h);
