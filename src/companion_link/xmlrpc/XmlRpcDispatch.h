// An event loop over a list of sources, each watched for a mask of events,
// run for a time budget.  The dispatcher never owns its sources.
#pragma once

#include <vector>

namespace XmlRpc {

class XmlRpcSource;

class XmlRpcDispatch {
public:
  enum EventType {
    ReadEvent = 1,
    WriteEvent = 2,
    ExceptEvent = 4
  };

  XmlRpcDispatch();
  // Frees the list only: sources are neither closed nor deleted.
  ~XmlRpcDispatch();

  // No test for duplicates: a source added twice is handled once per entry.
  void addSource(XmlRpcSource* source, unsigned eventMask);
  // Erases the first entry of source; the source is not closed.
  void removeSource(XmlRpcSource* source);
  // Sets the mask of the first entry of source.
  void setSourceEvents(XmlRpcSource* source, unsigned eventMask);

  // Runs cycles until no source is left, exit() is called, a wait fails or
  // the time is up.  A negative timeout means no limit.
  void work(double timeout);
  // A running work() stops after its current cycle.
  void exit();
  // Closes every source and empties the list; inside work() at the end of
  // the current cycle.
  void clear();

  // Seconds, millisecond resolution, on a clock that wall-clock changes do
  // not move.
  double getTime();

  // One cycle: wait, then hand out the events.  False only when the wait
  // itself fails.
  bool waitForAndProcessEvents(double timeout);

  struct MonitoredSource {
    MonitoredSource(XmlRpcSource* src, unsigned mask) : _src(src), _mask(mask) {}
    XmlRpcSource* getSource() const { return _src; }
    unsigned& getMask() { return _mask; }
    XmlRpcSource* _src;
    unsigned _mask;
  };

  typedef std::vector<MonitoredSource> SourceList;

private:
  bool isWatched(const XmlRpcSource* source) const;
  void closeAll(SourceList& sources);

  SourceList _sources;
  double _endTime;
  bool _doClear;
  bool _inWork;
};

}  // namespace XmlRpc
