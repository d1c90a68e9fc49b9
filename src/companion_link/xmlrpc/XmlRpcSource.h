// The base of everything that owns one socket and reacts to its events: the
// client, the listening server and each server connection.
#pragma once

#include <cstddef>
#include <string>

namespace XmlRpc {

class XmlRpcSource {
public:
  // fd: the socket, or all ones for none.  deleteOnClose: close() deletes the
  // object, so a dispatcher can end a server connection's life by itself.
  XmlRpcSource(unsigned fd = ~0u, bool deleteOnClose = false);
  // Neither closes the socket nor leaves a dispatcher.
  virtual ~XmlRpcSource();

  unsigned getfd() const { return _fd; }
  void setfd(unsigned fd) { _fd = fd; }

  // A keep-open source stays connected when a dispatcher stops watching it.
  bool getKeepOpen() const { return _keepOpen; }
  void setKeepOpen(bool b = true) { _keepOpen = b; }

  // Closes the socket, then deletes the object when it is delete-on-close;
  // the caller must not touch it afterwards.
  virtual void close();

  // Called with exactly one of ReadEvent, WriteEvent, ExceptEvent; returns
  // the events to watch from now on, 0 to be dropped.
  virtual unsigned handleEvent(unsigned eventType) = 0;

  virtual bool doConnect() { return true; }

  // Sources always speak plain TCP; the flag is accepted and ignored.
  void setSslEnabled(bool) {}

  // What one nbRead call takes at most before it hands control back: a peer
  // that sends without pause must not keep the loop from its time limit.
  static constexpr std::size_t READ_LIMIT_PER_CALL = 64 * 1024;

  // Appends what the socket holds to s, but no more than most bytes (and
  // never more than READ_LIMIT_PER_CALL), and reports the end of the stream.
  // The end is seen only by a call that stops short of its limit.  False on
  // a hard error.
  bool nbRead(std::string& s, bool* eof, std::size_t most = READ_LIMIT_PER_CALL);
  // Sends s from offset *bytesSoFar on, advancing it.  False on a hard error.
  bool nbWrite(const std::string& s, int* bytesSoFar);

private:
  unsigned _fd;
  bool _deleteOnClose;
  bool _keepOpen;
};

}  // namespace XmlRpc
