// The base of everything that owns one socket and reacts to its events: the
// client, the listening server and each server connection.
#pragma once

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

  // Appends what the socket holds to s (at most a bounded amount per call, so
  // that a flooding peer cannot hold the caller past its deadline) and
  // reports the end of the stream.  False on a hard error.
  bool nbRead(std::string& s, bool* eof);
  // Sends s from offset *bytesSoFar on, advancing it.  False on a hard error.
  bool nbWrite(const std::string& s, int* bytesSoFar);

private:
  unsigned _fd;
  bool _deleteOnClose;
  bool _keepOpen;
};

}  // namespace XmlRpc
