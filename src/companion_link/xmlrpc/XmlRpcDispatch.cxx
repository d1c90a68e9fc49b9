#include "XmlRpcDispatch.h"

#include "XmlRpcSocket.h"
#include "XmlRpcSource.h"
#include "XmlRpcUtil.h"
#include "win_runtime.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <poll.h>

namespace XmlRpc {

namespace {

// What one descriptor is ready for after a wait, in the terms of the three
// select() sets the event mask was designed around.
struct Readiness {
  pollfd p;
  bool wantExcept;
  bool read;
  bool write;
  bool except;
};

Readiness* findFd(std::vector<Readiness>& fds, int fd) {
  for (auto& r : fds)
    if (r.p.fd == fd) return &r;
  return nullptr;
}

// Linux reports a failed non-blocking connect as readable and writable with
// SO_ERROR set, never as an exceptional condition.  A source that watches
// ExceptEvent expects a failed connect there (and only there), so the error is
// delivered as that event; the pending error becomes the socket layer's last
// error for the source's message.
void deliverConnectFailure(Readiness& r) {
  if (!r.wantExcept || !(r.p.revents & POLLERR)) return;
  if (XmlRpcSocket::takePendingError(static_cast<unsigned>(r.p.fd)) == 0) return;
  r.read = r.write = false;
  r.except = true;
}

struct ClearOnExit {
  bool& flag;
  ~ClearOnExit() { flag = false; }
};

}  // namespace

XmlRpcDispatch::XmlRpcDispatch() : _endTime(-1.0), _doClear(false), _inWork(false) {}

XmlRpcDispatch::~XmlRpcDispatch() {}

void XmlRpcDispatch::addSource(XmlRpcSource* source, unsigned mask) {
  _sources.push_back(MonitoredSource(source, mask));
}

void XmlRpcDispatch::removeSource(XmlRpcSource* source) {
  for (auto it = _sources.begin(); it != _sources.end(); ++it)
    if (it->getSource() == source) {
      _sources.erase(it);
      break;
    }
}

void XmlRpcDispatch::setSourceEvents(XmlRpcSource* source, unsigned mask) {
  for (auto& s : _sources)
    if (s.getSource() == source) {
      s.getMask() = mask;
      break;
    }
}

bool XmlRpcDispatch::isWatched(const XmlRpcSource* source) const {
  for (const auto& s : _sources)
    if (s.getSource() == source) return true;
  return false;
}

void XmlRpcDispatch::work(double timeout) {
  double start = getTime();
  _endTime = (timeout < 0.0) ? -1.0 : start + timeout;
  _doClear = false;
  _inWork = true;
  ClearOnExit inWork{_inWork};  // a handler may throw out of the loop

  while (!_sources.empty()) {
    if (!waitForAndProcessEvents(timeout)) return;

    if (_doClear) {
      SourceList closing;
      closing.swap(_sources);
      _doClear = false;
      closeAll(closing);
    }

    if (_endTime == 0.0) break;  // exit() was called

    if (_endTime > 0.0) {
      double now = getTime();
      if (now > _endTime) break;
      timeout -= (now - start);
      if (timeout < 0.0) timeout = 0.0;
      start = now;
    }
  }
}

void XmlRpcDispatch::exit() { _endTime = 0.0; }

void XmlRpcDispatch::clear() {
  if (_inWork) {
    _doClear = true;
    return;
  }
  SourceList closing;
  closing.swap(_sources);
  closeAll(closing);
}

void XmlRpcDispatch::closeAll(SourceList& sources) {
  // A source listed twice is closed once: a second close() of a
  // delete-on-close source would touch a deleted object.
  std::vector<XmlRpcSource*> closed;
  for (auto& s : sources) {
    XmlRpcSource* src = s.getSource();
    if (std::find(closed.begin(), closed.end(), src) != closed.end()) continue;
    closed.push_back(src);
    src->close();
  }
}

double XmlRpcDispatch::getTime() {
  struct _timeb tbuff;
  _ftime(&tbuff);
  return static_cast<double>(tbuff.time) + static_cast<double>(tbuff.millitm) / 1000.0;
}

bool XmlRpcDispatch::waitForAndProcessEvents(double timeout) {
  // poll() rather than select(): an fd_set cannot hold descriptors of 1024
  // and above.  Each descriptor appears once, with the events of all its
  // entries, as a select() set would hold it once.
  std::vector<Readiness> fds;
  for (auto& s : _sources) {
    unsigned ufd = s.getSource()->getfd();
    unsigned mask = s.getMask();
    if (mask == 0 || ufd > static_cast<unsigned>(INT_MAX)) continue;
    int fd = static_cast<int>(ufd);
    Readiness* r = findFd(fds, fd);
    if (!r) {
      fds.push_back(Readiness{pollfd{fd, 0, 0}, false, false, false, false});
      r = &fds.back();
    }
    if (mask & ReadEvent) r->p.events |= POLLIN;
    if (mask & WriteEvent) r->p.events |= POLLOUT;
    if (mask & ExceptEvent) {
      r->p.events |= POLLPRI;
      r->wantExcept = true;
    }
  }

  std::vector<pollfd> pfds;
  pfds.reserve(fds.size());
  for (auto& r : fds) pfds.push_back(r.p);

  timespec tv;
  timespec* tvp = nullptr;
  if (_endTime >= 0.0) {
    if (timeout < 0.0) timeout = 0.0;
    double whole = std::floor(timeout);
    tv.tv_sec = static_cast<time_t>(whole);
    tv.tv_nsec = static_cast<long>(std::floor(1000000.0 * (timeout - whole))) % 1000000 * 1000;
    tvp = &tv;
  }

  int nEvents = ::ppoll(pfds.data(), pfds.size(), tvp, nullptr);
  if (nEvents < 0) {
    // A signal cut the wait short: no events this cycle; work() waits again
    // for the time that is left.
    if (errno == EINTR) return true;
    XmlRpcUtil::error("Error in XmlRpcDispatch::work: error in select (%d).", nEvents);
    return false;
  }
  for (std::size_t i = 0; i < fds.size(); ++i) {
    Readiness& r = fds[i];
    r.p.revents = pfds[i].revents;
    if (r.p.revents & POLLNVAL) {
      // select() fails as a whole on a descriptor that is not open.
      XmlRpcUtil::error("Error in XmlRpcDispatch::work: error in select (%d).", -1);
      return false;
    }
    // The sets select() would have returned: end of stream and errors make a
    // descriptor readable, errors make it writable.
    r.read = (r.p.events & POLLIN) && (r.p.revents & (POLLIN | POLLHUP | POLLERR));
    r.write = (r.p.events & POLLOUT) && (r.p.revents & (POLLOUT | POLLERR));
    r.except = (r.p.events & POLLPRI) && (r.p.revents & POLLPRI);
    deliverConnectFailure(r);
  }

  // Walk a copy, so that handlers may add and remove sources.  Sources added
  // in this pass wait for the next cycle; a source that left the list during
  // the pass (dropped here, removed or deleted by a handler) is not called
  // again, and one that left it by its own doing is not touched afterwards.
  SourceList copy(_sources);
  std::vector<XmlRpcSource*> dropped;
  for (auto& entry : copy) {
    XmlRpcSource* src = entry.getSource();
    if (std::find(dropped.begin(), dropped.end(), src) != dropped.end()) continue;
    if (!isWatched(src)) continue;
    unsigned ufd = src->getfd();
    if (ufd > static_cast<unsigned>(INT_MAX)) continue;
    Readiness* r = findFd(fds, static_cast<int>(ufd));
    if (!r) continue;

    unsigned newMask = 0;
    int handled = 0;
    if (r->read) {
      newMask |= src->handleEvent(ReadEvent);
      ++handled;
    }
    if (r->write && isWatched(src)) {
      newMask |= src->handleEvent(WriteEvent);
      ++handled;
    }
    if (r->except && isWatched(src)) {
      newMask |= src->handleEvent(ExceptEvent);
      ++handled;
    }
    if (!handled || !isWatched(src)) continue;

    if (newMask) {
      setSourceEvents(src, newMask);
    } else if (src->getKeepOpen()) {
      removeSource(src);
      dropped.push_back(src);
    } else {
      // close() may delete the source: no entry of it may stay behind.
      _sources.erase(std::remove_if(_sources.begin(), _sources.end(),
                                    [src](MonitoredSource& m) { return m.getSource() == src; }),
                     _sources.end());
      dropped.push_back(src);
      src->close();
    }
  }
  return true;
}

}  // namespace XmlRpc
