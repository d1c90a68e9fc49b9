// The link that keeps the Sonvek companion program informed of the radio:
// the frequency-and-mode queue that the control core fills, and the timer
// that drains it over XML-RPC while the companion program answers.
#ifndef XML_IO_H
#define XML_IO_H

#include <pthread.h>

#include <atomic>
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

// First-in first-out queue of FREQMODE with a bound.  The companion program
// is owed the latest entry only, an entry superseded before it went out
// being passed over; but while it is away nothing takes the entries, and
// every poll of the radio adds one: at the bound the oldest gives way.
class FREQMODE_queue {
public:
  static constexpr size_t bound = 64;

  void push(const FREQMODE &entry);
  bool empty() const { return entries.empty(); }
  size_t size() const { return entries.size(); }
  FREQMODE &front() { return entries.front(); }
  void pop() { entries.pop_front(); }

private:
  std::deque<FREQMODE> entries;
};

// Every call to the companion program is made on the link's own thread, so
// that a companion that is slow, hung, refusing or gone never holds up a
// click, a key or the radio's poll: the functions below hand work over and
// return at once.  Every push and every take from the queue happen under
// mutex_xmlrpc, taken through guard_lock (core/threads.h), held only for the
// queue operation itself and never across a call or a nested Fl::wait.  The
// queue is never destroyed, so the link's thread may still be at work while
// the process ends.
extern FREQMODE_queue &xml_queue;
extern pthread_mutex_t mutex_xmlrpc;

// True after every call the companion program answered (a fault reply counts
// as an answer), false after every call that failed.  Only the handshake is
// sent while it is false.  Written by the link's thread.
extern std::atomic<bool> sonvek_online;
// Runs of the link left before the next handshake; counted down only while
// offline, and set back to 40 by every failed call.
extern std::atomic<int> try_count;

// Gives the companion address progstatus.server_addr and server_port to the
// link; the link's thread makes the client for it before its next call, and
// the client connects on its first call.  The ports dialog calls
// close_rig_xmlrpc first.
void open_rig_xmlrpc();
// Takes the companion address away from the link.  The link state, the queue
// and the indicator are left as they are, so while online the next calls go
// to the next address given without a new handshake.  What the old address
// was told is forgotten: the new one hears the next entry even if it repeats
// the last, and the PTT state if it may differ.  The companion left behind,
// if it may be transmitting on a "main.tx" of ours, hears "main.rx" first,
// whatever PTT is now, and waits no more than half a second for its answer;
// one that does not answer hears it again if its address is entered again.
// Together with open_rig_xmlrpc it takes effect as one change, on the next
// run of digi_loop or PTT change.
void close_rig_xmlrpc();
// The link's timer, every 0.1 s on the window's thread: one run of the link,
// counted here, whose calls the link's thread makes (started the first time
// a run has a call to make).  A run, while online, sends what the companion
// program does not have yet of the latest entry queued (an entry superseded
// before it went out is passed over), leaving to the next runs what does not
// fit in about a second of calls, and about every 2 s asks the companion
// program its rig's name, so that one started afresh gets the handshake on
// the next run; while offline, it attempts the handshake on every 40th run.
// Runs that come due while a call is under way fold into one.  Each run also
// shows the link's state on box_online.
void digi_loop(void *);
// The program's PTT state, for the companion program.  It is told whenever
// what it may hold differs: while online, before the next call of the queue
// or look, and after every handshake and change of address, behind which
// may be one started afresh, one back from being away or another program:
// "main.tx" while PTT is on, "main.rx" while it is off and a "main.tx" may
// still be in force there, also while offline: at each handshake attempt,
// before it, a "main.tx" that failed may have been carried out all the
// same.  A state superseded before it went out is not sent.  A failure is
// absorbed on the link's thread (the link goes offline).
void xml_put_ptt(bool on);
// Tells the companion program the waterfall sideband matching the mode shown
// by Mode_Choice, while online.  Offered to the program; a failure is
// absorbed as a PTT change's is.
void xml_put_sideband();
// Shows on box_online, on the window's thread: green after a complete
// handshake (non-null argument), background colour after a failure.
void set_sonvek_connect(void *on);
// Shows on box_online the state of the link to the address in use: green
// while online after a completed handshake, the background colour after a
// failure (a failed handshake included); otherwise the colour it has, until
// the first handshake ends, or one to an address taken up while offline.  An
// address taken up while online keeps what is shown.  On the window's
// thread, which digi_loop's every run does.
void show_link_state();

// Waits until the link's thread has nothing under way, due or owed, at most
// `seconds`; whether it got there.
bool rig_xmlrpc_idle(double seconds);
// The shut-down's start, called first thing: no run and no queue call from
// now on, while the shut-down switches off and saves.  The call under way
// goes on, and so does telling the program's PTT state, whose "main.rx" is
// tried once even while offline, if it can be over in time.  The link's
// part of the shut-down ends within 2.25 s of this call.
void stop_rig_xmlrpc();
// The shut-down's end of the link (stop_rig_xmlrpc, if it was not called):
// waits for the call under way to end, and then for the companion program
// to hear the program's PTT state if it may hold another, on the same
// connection, so that it comes last; each call waited for no longer than
// the client's time-out, and the whole no longer than 2.25 s from the
// shut-down's start.
void end_rig_xmlrpc();

#endif
