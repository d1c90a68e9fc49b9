// The link that keeps the Sonvek companion program informed of the radio:
// the frequency-and-mode queue that the control core fills, and the timer
// that drains it over XML-RPC while the companion program answers.
#ifndef XML_IO_H
#define XML_IO_H

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// One update for the companion program, copied by value into and out of the
// queue.  `mode` is the text the mode selector showed at the push, exactly as
// shown (" CW" keeps its leading blank).
struct FREQMODE {
  int32_t freq;
  std::string mode;
};

// First-in first-out queue of FREQMODE with a bound.  While the companion
// program is away every poll of the radio adds an entry; without a bound a
// companion that returns after hours would be sent thousands of stale entries,
// two blocking calls each, freezing the window meanwhile.  At the bound the
// oldest entry gives way, so what is sent is always the latest state, in
// order.  Below the bound nothing is dropped.
class FREQMODE_queue {
public:
  static constexpr size_t bound = 64;

  void push(const FREQMODE &entry);
  bool empty() const { return entries.empty(); }
  size_t size() const { return entries.size(); }
  FREQMODE &front() { return entries.front(); }
  void pop() {
    entries.pop_front();
    begun = false;
  }

  // The front entry's frequency has been sent and its mode is still owed.
  // The mark goes with the entry: popping it, also at the bound, clears it.
  bool front_begun() const { return begun; }
  void begin_front() { begun = true; }
  void restart_front() { begun = false; }

private:
  std::deque<FREQMODE> entries;
  bool begun = false;
};

// Every push, every drain and the replacement of the client happen under
// mutex_xmlrpc, taken through guard_lock (core/threads.h), and never across a
// nested Fl::wait: the mutex is not recursive and everything runs on the GUI
// thread, so a second lock from a callback nested in such a wait would hang.
extern FREQMODE_queue xml_queue;
extern pthread_mutex_t mutex_xmlrpc;

// True after every call the companion program answered (a fault reply counts
// as an answer), false after every call that failed.  Only the handshake is
// sent while it is false.
extern bool sonvek_online;
// Runs of digi_loop left before the next handshake; counted down only while
// offline, and set back to 40 by every failed call.
extern int try_count;

// Creates the XML-RPC client for progstatus.server_addr and server_port; it
// connects on its first call.  The previous client must have been removed by
// close_rig_xmlrpc.
void open_rig_xmlrpc();
// Deletes the client under mutex_xmlrpc.  The link state, the queue and the
// indicator are left as they are, so while online the next calls go to the
// new address without a new handshake.  What the old address was told is
// forgotten: the new one hears the next entry even if it repeats the last.
void close_rig_xmlrpc();
// One run of the link, every 0.1 s on the GUI thread: while online, send what
// is queued, leaving to the next runs what does not fit in about a second of
// calls and skipping what repeats the entry last acknowledged, and about every
// 2 s ask the companion program its rig's name, so that one started afresh
// (it answers another name) gets the handshake on the next run; while
// offline, attempt the handshake on every 40th run.
void digi_loop(void *);
// Tells the companion program about a change of the PTT button while online.
// A failure is absorbed here (the link goes offline), never thrown.
void xml_put_ptt(bool on);
// Tells the companion program the waterfall sideband matching the mode shown
// by Mode_Choice.  Offered to the program; a failure propagates as
// XmlRpc::XmlRpcException.
void xml_put_sideband();
// Awake handler for box_online: green after a complete handshake (non-null
// argument), background colour after a failure.
void set_sonvek_connect(void *on);

#endif
