#include "win_serial.h"

#include "serial_quirks.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

namespace {

// What a handle points to.
struct Port {
  int fd;
  bool exclusive;
  bool have_saved;
  termios saved;  // the settings the port had when it was opened
  bool wrote;     // something was written through this handle
  COMMTIMEOUTS timeouts;
  std::string lock_file;  // the lock file written for this handle, if any
};

Port* port_of(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE || h == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  return static_cast<Port*>(h);
}

struct Speed {
  DWORD baud;
  speed_t code;
};
const Speed speeds[] = {
  {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
  {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
  {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
  {921600, B921600},
};

std::int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A total time-out of multiplier x count + constant ms from now; -1 (no
// limit) when that is 0.
std::int64_t deadline_after(DWORD multiplier, DWORD constant, DWORD count) {
  const std::int64_t total = static_cast<std::int64_t>(multiplier) * count + constant;
  return total > 0 ? now_ms() + total : -1;
}

enum Wait { READY, TIMED_OUT, GONE };

// Waits for the descriptor to become ready.  deadline < 0 waits without
// limit.  A device that hung up (the other side of a pseudo-terminal closed,
// an adapter unplugged) is GONE, so that no caller spins on it: such a tty
// also reports POLLIN for ever while its reads return nothing, so the
// hang-up is looked at first.
Wait wait_ready(int fd, short events, std::int64_t deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline >= 0) {
      const std::int64_t left = deadline - now_ms();
      if (left <= 0) return TIMED_OUT;
      timeout = static_cast<int>(left);
    }
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, timeout);
    if (r > 0) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return GONE;
      return (p.revents & events) ? READY : GONE;
    }
    if (r == 0) return TIMED_OUT;
    if (errno != EINTR) return GONE;
  }
}

std::string device_path(const char* name) {
  std::string path = name ? name : "";
  if (path.compare(0, 4, "//./") == 0 || path.compare(0, 4, "\\\\.\\") == 0) path.erase(0, 4);
  if (path.empty() || path[0] != '/') path = "/dev/" + path;
  return path;
}

}  // namespace

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void*, DWORD, DWORD, HANDLE) {
  int mode = O_RDONLY;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) mode = O_RDWR;
  else if (access & GENERIC_WRITE) mode = O_WRONLY;
  // O_NONBLOCK: opening must not wait for a carrier, and reads and writes
  // wait through poll() so their time-outs hold.
  const std::string path = device_path(name);
  const int fd = open(path.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  Port* p = new Port{};
  p->fd = fd;
  if (share == 0) {
    bool mine = serial_take_exclusive(fd);
    if (mine && (serial_open_elsewhere(fd) || !serial_lock_file_take(path, p->lock_file))) {
      serial_release_exclusive(fd);
      mine = false;
    }
    if (!mine) {
      close(fd);
      delete p;
      errno = EBUSY;
      return INVALID_HANDLE_VALUE;
    }
    p->exclusive = true;
  }
  p->have_saved = tcgetattr(fd, &p->saved) == 0;
  return p;
}

BOOL CloseHandle(HANDLE h) {
  Port* p = port_of(h);
  if (!p) return FALSE;
  // What was written leaves at the speed it was written at: the old
  // settings take effect at once.  A line that stalls is waited for half a
  // second at most; what has not left by then could not have left at all,
  // and is discarded: close() would otherwise wait for it itself, as long
  // as the driver's closing wait (30 s unless set otherwise, O_NONBLOCK or
  // not).
  if (p->wrote && !serial_drain_output(p->fd, 500)) tcflush(p->fd, TCOFLUSH);
  if (p->have_saved) tcsetattr(p->fd, TCSANOW, &p->saved);
  if (p->exclusive) serial_release_exclusive(p->fd);
  const int r = close(p->fd);
  serial_lock_file_release(p->lock_file);
  delete p;
  return r == 0 ? TRUE : FALSE;
}

DWORD GetLastError() { return static_cast<DWORD>(errno); }

BOOL GetCommState(HANDLE h, DCB* dcb) {
  Port* p = port_of(h);
  termios t{};
  if (!p || !dcb || tcgetattr(p->fd, &t) != 0) return FALSE;
  const speed_t code = cfgetospeed(&t);
  dcb->BaudRate = 0;
  for (const Speed& s : speeds) {
    if (s.code == code) dcb->BaudRate = s.baud;
  }
  switch (t.c_cflag & CSIZE) {
    case CS5: dcb->ByteSize = 5; break;
    case CS6: dcb->ByteSize = 6; break;
    case CS7: dcb->ByteSize = 7; break;
    default: dcb->ByteSize = 8; break;
  }
  dcb->Parity = !(t.c_cflag & PARENB) ? NOPARITY : (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  dcb->StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  dcb->fBinary = 1;
  dcb->fParity = (t.c_iflag & INPCK) ? 1 : 0;
  dcb->fOutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
  dcb->fOutxDsrFlow = 0;
  dcb->fDsrSensitivity = 0;
  dcb->fOutX = (t.c_iflag & IXON) ? 1 : 0;
  dcb->fInX = (t.c_iflag & IXOFF) ? 1 : 0;
  dcb->fErrorChar = 0;
  dcb->fNull = 0;
  dcb->fAbortOnError = 0;
  const int lines = serial_get_lines(p->fd);
  dcb->fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb->fRtsControl = (t.c_cflag & CRTSCTS)   ? RTS_CONTROL_HANDSHAKE
                     : (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE
                                           : RTS_CONTROL_DISABLE;
  return TRUE;
}

// Raw 8-bit I/O at the given line settings.  fErrorChar, fNull,
// fAbortOnError and the DSR flags have no termios counterpart and are
// taken as off, which is how the program sets them.
BOOL SetCommState(HANDLE h, DCB* dcb) {
  Port* p = port_of(h);
  termios t{};
  if (!p || !dcb || tcgetattr(p->fd, &t) != 0) return FALSE;
  speed_t code = 0;
  bool known = false;
  for (const Speed& s : speeds) {
    if (s.baud == dcb->BaudRate) {
      code = s.code;
      known = true;
    }
  }
  if (!known || dcb->ByteSize < 5 || dcb->ByteSize > 8 ||
      (dcb->StopBits != ONESTOPBIT && dcb->StopBits != TWOSTOPBITS) || dcb->Parity > EVENPARITY) {
    errno = EINVAL;
    return FALSE;
  }
  cfmakeraw(&t);
  cfsetispeed(&t, code);
  cfsetospeed(&t, code);
  const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag = (t.c_cflag & ~CSIZE) | sizes[dcb->ByteSize - 5];
  t.c_cflag &= ~(PARENB | PARODD | CSTOPB | CRTSCTS);
  if (dcb->Parity != NOPARITY) t.c_cflag |= PARENB;
  if (dcb->Parity == ODDPARITY) t.c_cflag |= PARODD;
  if (dcb->StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
  if (dcb->fOutxCtsFlow || dcb->fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
  t.c_cflag |= CLOCAL | CREAD;
  t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
  if (dcb->fParity) t.c_iflag |= INPCK;
  if (dcb->fOutX) t.c_iflag |= IXON;
  if (dcb->fInX) t.c_iflag |= IXOFF;
  // Reads wait in poll(), never in the driver.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(p->fd, TCSANOW, &t) != 0) return FALSE;
  if (!serial_set_line(p->fd, TIOCM_DTR, dcb->fDtrControl == DTR_CONTROL_ENABLE)) return FALSE;
  if (dcb->fRtsControl != RTS_CONTROL_HANDSHAKE &&
      !serial_set_line(p->fd, TIOCM_RTS, dcb->fRtsControl == RTS_CONTROL_ENABLE))
    return FALSE;
  return TRUE;
}

BOOL GetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) {
  Port* p = port_of(h);
  if (!p || !t) return FALSE;
  *t = p->timeouts;
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) {
  Port* p = port_of(h);
  if (!p || !t) return FALSE;
  p->timeouts = *t;
  return TRUE;
}

BOOL PurgeComm(HANDLE h, DWORD flags) {
  Port* p = port_of(h);
  if (!p) return FALSE;
  if ((flags & PURGE_RXCLEAR) && tcflush(p->fd, TCIFLUSH) != 0) return FALSE;
  return TRUE;
}

BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* read_count, void*) {
  Port* p = port_of(h);
  if (read_count) *read_count = 0;
  if (!p || (!buffer && count)) return FALSE;
  const std::int64_t deadline = deadline_after(p->timeouts.ReadTotalTimeoutMultiplier,
                                               p->timeouts.ReadTotalTimeoutConstant, count);
  char* out = static_cast<char*>(buffer);
  DWORD got = 0;
  BOOL ok = TRUE;
  while (got < count) {
    const ssize_t n = read(p->fd, out + got, count - got);
    if (n > 0) {
      got += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      ok = FALSE;  // the device went away (EIO) or refuses reads
      break;
    }
    const Wait w = wait_ready(p->fd, POLLIN, deadline);
    if (w == TIMED_OUT) break;  // return what came
    if (w == GONE) {
      errno = EIO;
      ok = FALSE;
      break;
    }
  }
  if (read_count) *read_count = got;
  return ok;
}

BOOL WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* written, void*) {
  Port* p = port_of(h);
  if (written) *written = 0;
  if (!p || (!buffer && count)) return FALSE;
  const std::int64_t deadline = deadline_after(p->timeouts.WriteTotalTimeoutMultiplier,
                                               p->timeouts.WriteTotalTimeoutConstant, count);
  const char* in = static_cast<const char*>(buffer);
  DWORD sent = 0;
  while (sent < count) {
    const ssize_t n = write(p->fd, in + sent, count - sent);
    if (n > 0) {
      sent += static_cast<DWORD>(n);
      p->wrote = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    const Wait w = wait_ready(p->fd, POLLOUT, deadline);
    if (w != READY) {
      errno = w == TIMED_OUT ? ETIMEDOUT : EIO;
      break;
    }
  }
  if (written) *written = sent;
  return sent == count ? TRUE : FALSE;
}
