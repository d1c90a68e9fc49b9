#include "xml_io.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "XmlRpcClient.h"
#include "XmlRpcException.h"
#include "XmlRpcValue.h"
#include "combo.h"
#include "diagnostics.h"
#include "stop_signals.h"
#include "tavik_status.h"
#include "tavik_ui.h"
#include "threads.h"
#include "win_runtime.h"

using XmlRpc::XmlRpcException;
using XmlRpc::XmlRpcValue;

// Statically initialised so that it is usable before any constructor runs.
// Test builds use an error-checking mutex: a second lock on the same thread
// then fails at once (guard_lock aborts) instead of hanging the test run.
#ifdef TAVIK_CHECKED_MUTEX
pthread_mutex_t mutex_xmlrpc = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;
#else
pthread_mutex_t mutex_xmlrpc = PTHREAD_MUTEX_INITIALIZER;
#endif

FREQMODE_queue &xml_queue = *new FREQMODE_queue;

std::atomic<bool> sonvek_online{false};
std::atomic<int> try_count{40};

void FREQMODE_queue::push(const FREQMODE &entry) {
  if (entries.size() >= bound)
    pop();
  entries.push_back(entry);
}

namespace {

// The companion program's names; the parameter forms are its contract too.
const char *const rig_take_control = "rig.take_control";
const char *const rig_set_name = "rig.set_name";
const char *const rig_set_modes = "rig.set_modes";
const char *const rig_set_frequency = "rig.set_frequency";
const char *const rig_set_mode = "rig.set_mode";
const char *const main_set_tx = "main.tx";
const char *const main_set_rx = "main.rx";
const char *const main_set_wf_sideband = "main.set_wf_sideband";
const char *const main_get_trx_state = "main.get_trx_state";
const char *const main_get_frequency = "main.get_frequency";
const char *const rig_get_mode = "rig.get_mode";
const char *const rig_get_name = "rig.get_name";

// The name the handshake gives; a companion that answers rig.get_name with it
// has been told.
const char *const rig_name = "tavik";

// The modes registered with the companion program.  They are this link's own
// list, not the selector's texts: " CW" and "CWP" are nevertheless sent by
// rig.set_mode as the selector shows them.
const char *const rig_modes[] = {"USB", "LSB", "CW", "CWR", "SWU", "SWL"};

const int HANDSHAKE_RUNS = 40;
// Online runs between two looks at the companion, about 2 s.
const int LOOK_RUNS = 20;
const double TIMEOUT = 1.0;
// digi_loop runs this often.
const double RUN_PERIOD = 0.1;
// How far past its time-out a call may run: the client's last step after
// the time-out has passed.
const double CALL_OVERRUN = 0.25;
// How long after the shut-down was asked for the link may still be at work:
// the call under way at that moment, and one PTT call after it.  The rest of
// the program's end fits in what is left of 2.5 s.
const double ENDING_TIME = 2 * TIMEOUT + CALL_OVERRUN;
// The least time a PTT call at the end is given: enough to connect and
// write the request, which a companion stopped a while reads once it goes
// on, even if the answer is not waited for.
const double LAST_CALL_TIME = 0.1;
// The most a "main.rx" is given where no answer is awaited for the link's
// sake: tried while offline (at each retry, and once at the end), and to a
// companion let go at a change of address.  The request is with the
// companion long before, and a companion that failed a call, or that the
// link is leaving, must not hold up what comes next.
const double OFFLINE_TRY_TIME = 0.5;

// Where the companion program listens; no port, no client: every call fails.
struct Address {
  std::string host;
  int port = 0;
};

bool operator==(const Address &a, const Address &b) { return a.host == b.host && a.port == b.port; }

// What the companion program may hold of PTT, as far as the link knows.
enum class Held { UNKNOWN, RX, TX };

// ---------------------------------------------------------------------------
// What the window's thread and the link's thread share.  Besides the queue
// (xml_queue), sonvek_online and try_count, which the rest of the program
// knows by name, this is all of it, always read and written under
// mutex_xmlrpc.  It is never destroyed, as the queue is not.
struct Shared {
  Shared() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&work, &attr);
    pthread_cond_init(&idle, &attr);
    pthread_condattr_destroy(&attr);
  }

  // A run is due: digi_loop sets it when a run has a call to make, the link's
  // thread takes it.  Runs that come due while a call is under way fold into
  // one, as the timer's runs used to wait behind a slow call.
  bool run_due = false;
  // Online runs left before the next look at the companion.  The companion
  // hears only changes, so one that was closed and started again while
  // nothing changed would never be told anything: no call fails, and the
  // handshake never follows.  A cheap read every LOOK_RUNS online runs finds
  // it.
  int look_count = LOOK_RUNS;
  // A look found a companion that was not told: the next run shakes hands.
  bool handshake_owed = false;
  // Waterfall sidebands handed over, oldest first.
  std::deque<std::string> sidebands;
  // PTT as the program has it.  What is owed the companion program is this
  // state, not the changes that led to it: clicks quicker than a slow
  // companion answers would otherwise pile up, and the shut-down would end
  // part-way through them.
  bool ptt_on = false;
  // What the companion program behind the client holds: known from an
  // answered "main.tx" or "main.rx", unknown again after a handshake, a
  // change of client or a failure.
  Held ptt_held = Held::UNKNOWN;
  // A "main.tx" went out and no "main.rx" was answered since: the companion
  // program may be transmitting, also when that "main.tx" got no answer (it
  // may have arrived), also after a handshake, which does not tell a
  // companion started afresh from one that was away, and also after a change
  // of address whose companion let go did not answer its "main.rx", since
  // the next address may lead back to it under another name; and at an
  // address taken up again whose companion did not.  Sonvek left
  // transmitting keeps sending audio to the radio; a "main.rx" to one that
  // never heard "main.tx" does no harm.
  bool may_transmit = false;
  // Where the calls go; a new generation each time the window's thread gives
  // an address.  The link's thread takes up a generation by making its
  // client; it alone writes client_generation.
  Address address;
  unsigned long address_generation = 0;
  unsigned long client_generation = 0;
  // The link's thread has a run or a call under way.
  bool busy = false;
  // A call is under way, since this moment on the monotonic clock.
  bool in_call = false;
  double call_started = 0;
  // The program ends: no run and no queue call any more, only what is
  // owed, and nothing after end_by on the monotonic clock.
  bool ending = false;
  double end_by = 0;
  // A "main.rx" was tried since: at the end there is one attempt only.
  bool end_rx_tried = false;
  bool thread_started = false;
  // The link's state, for box_online: -1 nothing to show, before the first
  // handshake ends and after an address is taken up while offline, until a
  // handshake to it ends; 0 a call failed (a handshake step included); 1 a
  // handshake was completed.  An address taken up while online keeps the
  // state.  A level that the window's thread reads on each run of
  // digi_loop, never an event that could be missed.
  int link_state = -1;
  // Signalled when there is work for the link's thread, and when it has done
  // all it was given.
  pthread_cond_t work;
  pthread_cond_t idle;
};

Shared &shared = *new Shared;

// ---------------------------------------------------------------------------
// The window's thread's own.

// The address last chosen.  The ports dialog replaces it in two steps, close
// then open, within one callback; it is handed over whole on the next run or
// PTT change, so the link never sees the state between the two.
Address chosen;
bool chosen_changed = false;
// Built with the client for a status poll that nothing sends yet.
XmlRpcValue *status_query = nullptr;

// ---------------------------------------------------------------------------
// The link's thread's own.

XmlRpc::XmlRpcClient *client = nullptr;
// The address the client calls.
Address in_use;
// Addresses let go while their companion may have been transmitting, and
// which did not answer the "main.rx" they were sent then: taken up again,
// each is owed "main.rx" as if it had never been left.
std::vector<Address> left_transmitting;

// The frequency and the mode the companion program behind this client last
// answered; neither right after a handshake or a change of client, when the
// companion may have lost or never heard them.
bool have_frequency = false;
int32_t told_frequency = 0;
bool have_mode = false;
std::string told_mode;
// The last call of the drain it answered was a frequency: a mode it does
// not hold goes next.
bool frequency_last = false;

// The answer to the look that brought the last handshake.  A companion that
// answers the same again keeps no name (it refuses rig.set_name, or answers
// with a name of its own): it is not shaken hands with on every look.
bool have_prompt = false;
std::string prompt;

// A run stops early: the program ends, a new address waits, or a call made
// in between took the link offline.
struct RunCut {};

// The port text is read as atoi would read it (leading digits, "7362x" is
// 7362), but a number that is no TCP port gives 0 rather than wrapping round
// onto some other port.
int companion_port(const std::string &text) {
  long port = std::strtol(text.c_str(), nullptr, 10);
  return port >= 1 && port <= 65535 ? static_cast<int>(port) : 0;
}

XmlRpcValue *build_status_query() {
  XmlRpcValue *query = new XmlRpcValue;
  const char *const polled[] = {main_get_trx_state, main_get_frequency, rig_get_mode};
  for (int i = 0; i < 3; ++i) {
    XmlRpcValue &call = (*query)[0][i];
    call["methodName"] = polled[i];
    call["params"][0] = XmlRpcValue(XmlRpc::xmlrpc_nil_t());
  }
  return query;
}

// The one place that calls the client; whether the call was answered.
// Without a client (an unusable port) every call fails.  The moment the
// call starts is left for the shut-down, which waits for it.
bool answered(const char *method, const XmlRpcValue &params, XmlRpcValue &result,
              double timeout) {
  {
    guard_lock lock(&mutex_xmlrpc, 0);
    shared.in_call = true;
    shared.call_started = monotonic_seconds();
  }
  const bool ok = client && client->execute(method, params, result, timeout);
  guard_lock lock(&mutex_xmlrpc, 0);
  shared.in_call = false;
  return ok;
}

// A call of the link: only an answered one brings the link online, and a
// failed one takes it offline.
void execute(const char *method, const XmlRpcValue &params, XmlRpcValue &result,
             double timeout = TIMEOUT) {
  if (!answered(method, params, result, timeout)) {
    sonvek_online = false;
    throw XmlRpcException(method, -1);
  }
  sonvek_online = true;
}

void call(const char *method, const XmlRpcValue &params, double timeout = TIMEOUT) {
  XmlRpcValue result;
  execute(method, params, result, timeout);
}

void xml_put_freq(int hz) {
  if (!sonvek_online)
    return;
  call(rig_set_frequency, XmlRpcValue(static_cast<double>(hz)));
}

void xml_put_mode(const std::string &text) {
  if (!sonvek_online)
    return;
  call(rig_set_mode, XmlRpcValue(text));
}

void xml_put_name() {
  if (!sonvek_online)
    return;
  call(rig_set_name, XmlRpcValue(rig_name));
}

void xml_put_modes() {
  if (!sonvek_online)
    return;
  // An array of parameters holding one array, so that the request carries
  // one param (the list) rather than six.
  XmlRpcValue params;
  for (int i = 0; i < 6; ++i)
    params[0][i] = rig_modes[i];
  call(rig_set_modes, params);
}

// After a failure the companion program may have taken the call that failed,
// or lost everything: what it holds of PTT is not known.
void went_offline() {
  try_count = HANDSHAKE_RUNS;
  guard_lock lock(&mutex_xmlrpc, 0);
  shared.link_state = 0;
  shared.ptt_held = Held::UNKNOWN;
}

// What the companion program behind this client was told is forgotten, so
// that it is told the current frequency, mode and PTT state again.
void forget_what_was_told() {
  have_frequency = false;
  have_mode = false;
  frequency_last = false;
  guard_lock lock(&mutex_xmlrpc, 0);
  shared.ptt_held = Held::UNKNOWN;
}

// Under mutex_xmlrpc: how long a call may take from now at the end, so that
// the link is done by end_by; TIMEOUT before the end.
double call_time_left() {
  if (!shared.ending)
    return TIMEOUT;
  return std::min(TIMEOUT, shared.end_by - monotonic_seconds() - CALL_OVERRUN);
}

// Under mutex_xmlrpc: the time a "main.rx" is given where no answer is
// awaited for the link's sake.  At the end, a call cut short still leaves
// its request with the companion; one that would run past the end would be
// cut anyway.
double try_time() {
  return std::min(OFFLINE_TRY_TIME, std::max(LAST_CALL_TIME, call_time_left()));
}

// An answered "main.rx": the companion program behind the client is not
// transmitting on a "main.tx" of ours, whichever address it was left at.
void rx_answered() {
  left_transmitting.erase(std::remove(left_transmitting.begin(), left_transmitting.end(), in_use),
                          left_transmitting.end());
  guard_lock lock(&mutex_xmlrpc, 0);
  shared.may_transmit = false;
  shared.ptt_held = Held::RX;
}

// A "main.rx" that is no call of the link's: whether it is answered says
// nothing of the link to the address in use, which stays as it is.
// Whether it was answered.
bool try_main_rx() {
  double timeout;
  {
    guard_lock lock(&mutex_xmlrpc, 0);
    timeout = try_time();
  }
  XmlRpcValue result;
  if (!answered(main_set_rx, XmlRpcValue(), result, timeout))
    return false;
  rx_answered();
  return true;
}

bool listed(const Address &address) {
  return std::find(left_transmitting.begin(), left_transmitting.end(), address) !=
         left_transmitting.end();
}

// Takes up the address the window's thread gave last, if it is new.  The
// next companion may be another program that has been told nothing yet.
// While online the link stays so and its state with it, the calls going to
// the new address at once; while offline nothing is known of the new
// address until a handshake to it ends.
//
// The companion the link leaves may be transmitting on a "main.tx" of ours,
// whatever PTT is now: from here on nobody speaks for it, so it hears
// "main.rx" first, as a radio let go hears "uXE;".  One that does not
// answer is listed (it may have been slow, or stopped a while), and owes
// "main.rx" again if its address is taken up again; "main.tx" may also
// still be in force at the next address, which may lead to it under
// another name.  The address entered again is not let go.
void take_up_address() {
  Address address;
  bool let_go;
  {
    guard_lock lock(&mutex_xmlrpc, 0);
    if (shared.address_generation == shared.client_generation)
      return;
    shared.client_generation = shared.address_generation;
    address = shared.address;
    let_go = shared.may_transmit && client && !(address == in_use);
    if (!sonvek_online)
      shared.link_state = -1;
  }
  if (let_go && !try_main_rx() && !listed(in_use))
    left_transmitting.push_back(in_use);
  delete client;
  in_use = address;
  client = address.port ? new XmlRpc::XmlRpcClient(address.host.c_str(), address.port, nullptr)
                        : nullptr;
  forget_what_was_told();
  have_prompt = false;
  if (listed(in_use)) {
    guard_lock lock(&mutex_xmlrpc, 0);
    shared.may_transmit = true;
  }
}

// Under mutex_xmlrpc: the PTT call owed the companion program, if any.
// While online only: a companion that does not answer hears it after the
// next handshake, and "main.rx" at each retry before it (one_run).  At the
// end, when no handshake is to come, "main.rx" is tried once while offline
// too, in the time left: a companion that failed one call (it was loaded,
// or stopped a while) may answer the next, or read it once it goes on.
// "main.rx" is owed only where a "main.tx" may be in force.
const char *ptt_word_owed() {
  if (shared.ptt_on)
    return sonvek_online && shared.ptt_held != Held::TX ? main_set_tx : nullptr;
  if (!shared.may_transmit)
    return nullptr;
  if (sonvek_online)
    return main_set_rx;
  if (!shared.ending || shared.end_rx_tried)
    return nullptr;
  return call_time_left() >= LAST_CALL_TIME ? main_set_rx : nullptr;
}

// Tells the companion program the PTT state it is owed, then the sidebands
// handed over, oldest first.  A sideband handed over while online and taken
// up after the link went offline is dropped, as it would have been had it
// come a moment later.
void tell_what_is_owed() {
  for (;;) {
    const char *ptt;
    std::string sideband;
    double timeout;
    {
      guard_lock lock(&mutex_xmlrpc, 0);
      ptt = ptt_word_owed();
      timeout = sonvek_online ? std::max(LAST_CALL_TIME, call_time_left()) : try_time();
      if (ptt == main_set_tx)
        shared.may_transmit = true;
      if (ptt == main_set_rx && shared.ending)
        shared.end_rx_tried = true;
      if (!ptt) {
        if (shared.sidebands.empty())
          return;
        sideband = shared.sidebands.front();
        shared.sidebands.pop_front();
        if (!sonvek_online)
          continue;
      }
    }
    try {
      if (ptt) {
        call(ptt, XmlRpcValue(), timeout);
        if (ptt == main_set_rx) {
          rx_answered();
        } else {
          guard_lock lock(&mutex_xmlrpc, 0);
          shared.ptt_held = Held::TX;
        }
      } else {
        call(main_set_wf_sideband, XmlRpcValue(sideband), timeout);
      }
    } catch (const XmlRpcException &) {
      went_offline();
    }
  }
}

void cut_if_ending() {
  guard_lock lock(&mutex_xmlrpc, 0);
  if (shared.ending)
    throw RunCut{};
}

// Before each call of the queue and the look: a PTT change waits for one
// call at most, never for the rest of the drain.
void between_calls() {
  {
    guard_lock lock(&mutex_xmlrpc, 0);
    if (shared.ending || shared.address_generation != shared.client_generation)
      throw RunCut{};
  }
  tell_what_is_owed();
  if (!sonvek_online)
    throw RunCut{};
}

// The handshake.  rig.take_control is not gated by sonvek_online: it is the
// call that brings the link online.
void xml_put_info() {
  // Whatever comes back may have lost what it was told before, or (back
  // from being away) missed a change: it is told the current frequency,
  // mode and PTT state again after the handshake.
  forget_what_was_told();
  {
    guard_lock lock(&mutex_xmlrpc, 0);
    shared.handshake_owed = false;
    shared.look_count = LOOK_RUNS;
  }
  call(rig_take_control, XmlRpcValue());
  cut_if_ending();
  xml_put_name();
  cut_if_ending();
  xml_put_modes();
  guard_lock lock(&mutex_xmlrpc, 0);
  shared.link_state = 1;
}

// Due every LOOK_RUNS online runs, and made only in a run that made no other
// call, so that the look adds to a busy companion's load only when nothing
// else tells whether it is there.  A failed look fails as any call does: the
// link goes offline and the handshake is tried again.  A fault reply tells
// nothing about a restart, so it changes nothing, and the looking goes on.
void get_sonvek_status(bool run_called) {
  {
    guard_lock lock(&mutex_xmlrpc, 0);
    if (shared.look_count > 0 || run_called)
      return;
    shared.look_count = LOOK_RUNS;
  }
  between_calls();
  XmlRpcValue name;
  execute(rig_get_name, XmlRpcValue(), name);
  // Only an answered call gets here, so the client is there to ask whether
  // the answer was a fault.
  if (client->isFault())
    return;
  const std::string answer = name.toXml();
  if (name.getType() == XmlRpcValue::TypeString && std::string(name) == rig_name) {
    have_prompt = false;
  } else if (!have_prompt || answer != prompt) {
    have_prompt = true;
    prompt = answer;
    guard_lock lock(&mutex_xmlrpc, 0);
    shared.handshake_owed = true;
  }
}

// The next call of the drain.
struct Step {
  bool frequency; // else the mode
  FREQMODE entry;
};

// What the companion program is owed is the latest entry, and of it only
// what it does not have yet: an entry superseded before it went out is
// passed over, a frequency or mode it answered already is not sent again
// (the poll queues the same frequency every second, and the mode comes with
// every frequency), and an entry it has whole leaves the queue.  The
// frequency goes before the mode, but a mode owed goes right after a
// frequency, before the next: while the radio is tuned, every answer would
// otherwise find a newer frequency, and the mode would wait for the tuning
// to stop.
bool take_step(Step &step) {
  guard_lock lock(&mutex_xmlrpc, 0);
  while (xml_queue.size() > 1)
    xml_queue.pop();
  if (xml_queue.empty())
    return false;
  const FREQMODE &latest = xml_queue.front();
  const bool frequency_owed = !have_frequency || told_frequency != latest.freq;
  const bool mode_owed = !have_mode || told_mode != latest.mode;
  if (!frequency_owed && !mode_owed) {
    xml_queue.pop();
    return false;
  }
  step = Step{frequency_owed && !(mode_owed && frequency_last), latest};
  return true;
}

// An answered call of the drain.
void settle(const Step &step) {
  frequency_last = step.frequency;
  if (step.frequency) {
    told_frequency = step.entry.freq;
    have_frequency = true;
  } else {
    told_mode = step.entry.mode;
    have_mode = true;
  }
}

// After a failure the entry is sent again whole, frequency first, after the
// next handshake.  A run makes no call that would likely take its calls past
// TIMEOUT, judged by the slowest call of the run so far; the first call is
// always made.  What is left goes on the next runs, so that a look and the
// handshake still come between them.  Whether any call was made.
bool send_queue() {
  if (!sonvek_online)
    return false;
  const double start = monotonic_seconds();
  double slowest = 0;
  bool called = false;
  for (;;) {
    between_calls();
    Step step;
    if (!take_step(step))
      return called;
    const double before = monotonic_seconds();
    if (called && before - start + slowest > TIMEOUT)
      return true;
    if (step.frequency)
      xml_put_freq(step.entry.freq);
    else
      xml_put_mode(step.entry.mode);
    settle(step);
    called = true;
    slowest = std::max(slowest, monotonic_seconds() - before);
  }
}

// A run that digi_loop found a call for: the handshake when the countdown
// ran out or a look asked for it, else the queue and the look.
void one_run() {
  try {
    bool handshake;
    {
      guard_lock lock(&mutex_xmlrpc, 0);
      handshake = !sonvek_online || shared.handshake_owed;
    }
    // Gone offline since the run was asked for: the countdown starts again.
    if (!sonvek_online && try_count > 0)
      return;
    // A companion that carried out a "main.tx" whose answer came too late,
    // or one too slow for the handshake ever to be completed, is not left
    // transmitting until a handshake is: "main.rx" goes at each retry while
    // owed, and nothing else.  Its answer does not bring the link online;
    // the handshake does.
    if (handshake && !sonvek_online) {
      bool owed;
      {
        guard_lock lock(&mutex_xmlrpc, 0);
        owed = !shared.ptt_on && shared.may_transmit;
      }
      if (owed)
        try_main_rx();
      cut_if_ending();
    }
    if (handshake)
      xml_put_info();
    else
      get_sonvek_status(send_queue());
  } catch (const XmlRpcException &) {
    went_offline();
  } catch (const RunCut &) {
  }
}

// Under mutex_xmlrpc: a new address waits, and the companion at the one in
// use may be transmitting: it is let go at once, not at the next call.
bool let_go_due() {
  return shared.may_transmit && shared.address_generation != shared.client_generation;
}

// Under mutex_xmlrpc.
bool has_work() {
  return !shared.sidebands.empty() || ptt_word_owed() || (shared.run_due && !shared.ending) ||
         let_go_due();
}

// The link's thread: it owns the client and makes every call, one at a time
// on one connection, as the client expects.
void *link_thread(void *) {
  for (;;) {
    bool run;
    {
      guard_lock lock(&mutex_xmlrpc, 0);
      shared.busy = false;
      pthread_cond_broadcast(&shared.idle);
      while (!has_work())
        pthread_cond_wait(&shared.work, &mutex_xmlrpc);
      shared.busy = true;
      run = shared.run_due && !shared.ending;
      shared.run_due = false;
    }
    take_up_address();
    tell_what_is_owed();
    if (run)
      one_run();
  }
  return nullptr;
}

// Under mutex_xmlrpc, on the window's thread.
void publish_address() {
  if (!chosen_changed)
    return;
  chosen_changed = false;
  shared.address = chosen;
  ++shared.address_generation;
  if (shared.thread_started && let_go_due())
    pthread_cond_signal(&shared.work);
}

// Under mutex_xmlrpc: from the shut-down's request on, the link ends within
// ENDING_TIME.
void begin_ending() {
  if (shared.ending)
    return;
  shared.ending = true;
  shared.end_by = monotonic_seconds() + ENDING_TIME;
  if (shared.thread_started)
    pthread_cond_signal(&shared.work);
}

// Under mutex_xmlrpc.
void wake_link() {
  if (!shared.thread_started) {
    pthread_t thread;
    // The stop signals stay the window's thread's, whose handler alone
    // keeps their state.
    const sigset_t before = hold_back_stop_signals();
    const int failed = pthread_create(&thread, nullptr, link_thread, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (failed) {
      print_diagnostic("tavik: cannot start the companion link's thread");
      std::abort();
    }
    pthread_detach(thread);
    shared.thread_started = true;
  }
  pthread_cond_signal(&shared.work);
}

// Under mutex_xmlrpc, on the window's thread: the colour box_online is to
// show, or -1 to leave it as it is.  Right after a failure the link's thread
// has taken the link offline a moment before it leaves the failure here;
// green is shown only while online.
int link_colour() {
  if (shared.link_state == 1 && sonvek_online)
    return FL_GREEN;
  if (shared.link_state == 0)
    return FL_BACKGROUND2_COLOR;
  return -1;
}

void show_colour(int colour) {
  if (colour < 0 || !box_online || box_online->color() == Fl_Color(colour))
    return;
  set_sonvek_connect(colour == FL_GREEN ? reinterpret_cast<void *>(1) : nullptr);
}

// Under mutex_xmlrpc.
bool link_idle() { return !shared.thread_started || (!shared.busy && !has_work()); }

// Under mutex_xmlrpc: waits for the link's thread to be idle until `deadline`
// on the monotonic clock; whether it is.
bool wait_idle(double deadline) {
  const double whole = std::floor(deadline);
  timespec at;
  at.tv_sec = static_cast<time_t>(whole);
  at.tv_nsec = std::min(999999999L, static_cast<long>((deadline - whole) * 1e9));
  while (!link_idle())
    if (pthread_cond_timedwait(&shared.idle, &mutex_xmlrpc, &at) == ETIMEDOUT)
      return link_idle();
  return true;
}

} // namespace

void open_rig_xmlrpc() {
  chosen = Address{progstatus.server_addr, companion_port(progstatus.server_port)};
  chosen_changed = true;
  status_query = build_status_query();
}

void close_rig_xmlrpc() {
  chosen = Address{};
  chosen_changed = true;
  delete status_query;
  status_query = nullptr;
}

// One run of the link, counted here on the window's thread: while offline
// every 40th run shakes hands; while online a run sends what is queued, and
// every LOOK_RUNS runs looks at the companion.  Only a run with a call to
// make wakes the link's thread, which would otherwise wake ten times a
// second to count.
void digi_loop(void *) {
  int colour;
  {
    guard_lock lock(&mutex_xmlrpc, 0);
    publish_address();
    colour = link_colour();
    bool call_due;
    if (!sonvek_online) {
      call_due = --try_count == 0;
    } else {
      if (shared.look_count > 0)
        --shared.look_count;
      call_due = shared.handshake_owed || !xml_queue.empty() || shared.look_count == 0;
    }
    if (call_due) {
      shared.run_due = true;
      wake_link();
    }
  }
  show_colour(colour);
  Fl::repeat_timeout(RUN_PERIOD, digi_loop);
}

void show_link_state() {
  int colour;
  {
    guard_lock lock(&mutex_xmlrpc, 0);
    colour = link_colour();
  }
  show_colour(colour);
}

void xml_put_ptt(bool on) {
  guard_lock lock(&mutex_xmlrpc, 0);
  shared.ptt_on = on;
  publish_address();
  if (sonvek_online || (shared.ending && shared.thread_started))
    wake_link();
}

void xml_put_sideband() {
  const char *shown = Mode_Choice->value();
  const char *sideband = std::strstr("USB CWR SWU", shown) ? "USB" : "LSB";
  guard_lock lock(&mutex_xmlrpc, 0);
  publish_address();
  if (!sonvek_online)
    return;
  shared.sidebands.push_back(sideband);
  wake_link();
}

void set_sonvek_connect(void *on) {
  if (!box_online)
    return;
  box_online->color(on ? FL_GREEN : FL_BACKGROUND2_COLOR);
  box_online->redraw();
}

bool rig_xmlrpc_idle(double seconds) {
  const double deadline = monotonic_seconds() + seconds;
  guard_lock lock(&mutex_xmlrpc, 0);
  return wait_idle(deadline);
}

void stop_rig_xmlrpc() {
  guard_lock lock(&mutex_xmlrpc, 0);
  begin_ending();
}

// The call under way is waited for until its own time-out has passed, and
// the PTT call that may follow it likewise: with a companion that answers
// within the time-out, "main.rx" is its last word.  No wait goes on past
// ENDING_TIME from the request, whatever the client does.
void end_rig_xmlrpc() {
  guard_lock lock(&mutex_xmlrpc, 0);
  begin_ending();
  for (;;) {
    double until = shared.end_by;
    if (shared.in_call)
      until = std::min(until, shared.call_started + TIMEOUT + CALL_OVERRUN);
    if (wait_idle(until) || monotonic_seconds() >= shared.end_by)
      return;
    if (shared.in_call && monotonic_seconds() >= shared.call_started + TIMEOUT + CALL_OVERRUN)
      return;
  }
}
