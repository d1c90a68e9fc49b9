#include "xml_io.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "XmlRpcClient.h"
#include "XmlRpcException.h"
#include "XmlRpcValue.h"
#include "combo.h"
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

FREQMODE_queue xml_queue;

bool sonvek_online = false;
int try_count = 40;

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

XmlRpc::XmlRpcClient *client = nullptr;
// Built with the client for a status poll that nothing sends yet.
XmlRpcValue *status_query = nullptr;

// The entry whose two calls the companion program behind this client last
// answered; none right after a handshake or a change of client.
bool have_acknowledged = false;
FREQMODE acknowledged{0, ""};

// The companion hears only changes, so one that was closed and started again
// while nothing changed would never be told anything: no call fails, and the
// handshake never follows.  A cheap read every LOOK_RUNS online runs finds
// it.  A companion that answers the look with a fault has no rig.get_name;
// it is not looked at again until the next handshake, which would otherwise
// follow every look.
int look_count = LOOK_RUNS;
bool looking = true;
// A look found a companion that was not told: the next run shakes hands.
bool handshake_owed = false;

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

// The one place that calls the client.  Only an answered call brings the
// link online: without a client (an unusable port) every call fails.
void execute(const char *method, const XmlRpcValue &params, XmlRpcValue &result) {
  if (!client || !client->execute(method, params, result, TIMEOUT)) {
    sonvek_online = false;
    throw XmlRpcException(method, -1);
  }
  sonvek_online = true;
}

void call(const char *method, const XmlRpcValue &params) {
  XmlRpcValue result;
  execute(method, params, result);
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

// What the companion program behind this client was told is forgotten: the
// entry last acknowledged, and a frequency sent for an entry whose mode is
// still owed, so that the entry is sent whole again.
void forget_what_was_told() {
  have_acknowledged = false;
  xml_queue.restart_front();
}

// The handshake.  rig.take_control is not gated by sonvek_online: it is the
// call that brings the link online.
void xml_put_info() {
  // Whatever comes back may have lost what it was told before: tell it the
  // current frequency and mode again.
  forget_what_was_told();
  handshake_owed = false;
  looking = true;
  look_count = LOOK_RUNS;
  call(rig_take_control, XmlRpcValue());
  xml_put_name();
  xml_put_modes();
  Fl::awake(set_sonvek_connect, reinterpret_cast<void *>(1));
}

// Due every LOOK_RUNS online runs, and made only in a run that made no other
// call: the look is then the run's one call, which the drain's time budget
// always allows, and a run that just reached the companion need not block
// the window longer to look as well.  A failed look fails as any call does:
// the link goes offline and the handshake is tried again.
void get_sonvek_status(bool run_called) {
  if (!looking)
    return;
  if (look_count > 0)
    --look_count;
  if (look_count > 0 || run_called)
    return;
  look_count = LOOK_RUNS;
  XmlRpcValue name;
  execute(rig_get_name, XmlRpcValue(), name);
  // Only an answered call gets here, so the client is there to ask whether
  // the answer was a fault.
  if (client->isFault())
    looking = false;
  else if (name.getType() != XmlRpcValue::TypeString || std::string(name) != rig_name)
    handshake_owed = true;
}

bool same(const FREQMODE &a, const FREQMODE &b) { return a.freq == b.freq && a.mode == b.mode; }

// An entry is popped only after both of its calls were answered: after a
// failure it is sent again whole, frequency first, after the next handshake.
// An entry that repeats what the companion program last acknowledged is
// popped unsent: the poll queues the same frequency every second, and a
// companion told it again and again is only kept busy.
//
// Every call blocks the GUI thread, so a run makes no call that would likely
// take its calls past TIMEOUT, judged by the slowest call of the run so far;
// the first call is always made.  What is left goes on the next runs, oldest
// first.  A slow companion then holds up a click or the radio's poll for
// about one call, never for the whole backlog; a prompt one still gets the
// whole queue at once.  Whether any call was made.
bool send_queue() {
  if (!sonvek_online)
    return false;
  const double start = monotonic_seconds();
  double slowest = 0;
  bool called = false;
  while (!xml_queue.empty()) {
    const FREQMODE entry = xml_queue.front();
    if (!xml_queue.front_begun() && have_acknowledged && same(entry, acknowledged)) {
      xml_queue.pop();
      continue;
    }
    const double before = monotonic_seconds();
    if (called && before - start + slowest > TIMEOUT)
      return true;
    if (!xml_queue.front_begun()) {
      xml_put_freq(entry.freq);
      xml_queue.begin_front();
    } else {
      xml_put_mode(entry.mode);
      xml_queue.pop();
      acknowledged = entry;
      have_acknowledged = true;
    }
    called = true;
    slowest = std::max(slowest, monotonic_seconds() - before);
  }
  return called;
}

void went_offline() {
  try_count = HANDSHAKE_RUNS;
  Fl::awake(set_sonvek_connect, nullptr);
}

} // namespace

void open_rig_xmlrpc() {
  int port = companion_port(progstatus.server_port);
  client = port ? new XmlRpc::XmlRpcClient(progstatus.server_addr.c_str(), port, nullptr)
                : nullptr;
  status_query = build_status_query();
}

void close_rig_xmlrpc() {
  guard_lock lock(&mutex_xmlrpc, 0);
  // The next client may reach another companion program, which has been
  // told nothing yet and may well answer a look.
  forget_what_was_told();
  looking = true;
  delete client;
  client = nullptr;
  delete status_query;
  status_query = nullptr;
}

void digi_loop(void *) {
  const double start = monotonic_seconds();
  try {
    if (sonvek_online) {
      guard_lock lock(&mutex_xmlrpc, 0);
      if (handshake_owed)
        xml_put_info();
      else
        get_sonvek_status(send_queue());
    } else if (--try_count == 0) {
      guard_lock lock(&mutex_xmlrpc, 0);
      xml_put_info();
    }
  } catch (const XmlRpcException &) {
    went_offline();
  }
  // After a run whose calls outlasted its period, a repeated timeout would be
  // overdue at once, and FLTK calls an overdue timeout again within the same
  // pass of its loop, before it reads any window event: runs would follow
  // back to back while clicks wait.  Counting the pause from now lets the
  // loop handle what came meanwhile first.
  if (monotonic_seconds() - start >= RUN_PERIOD)
    Fl::add_timeout(RUN_PERIOD, digi_loop);
  else
    Fl::repeat_timeout(RUN_PERIOD, digi_loop);
}

void xml_put_ptt(bool on) {
  if (!sonvek_online)
    return;
  try {
    call(on ? main_set_tx : main_set_rx, XmlRpcValue());
  } catch (const XmlRpcException &) {
    went_offline();
  }
}

void xml_put_sideband() {
  if (!sonvek_online)
    return;
  const char *shown = Mode_Choice->value();
  call(main_set_wf_sideband, XmlRpcValue(std::strstr("USB CWR SWU", shown) ? "USB" : "LSB"));
}

void set_sonvek_connect(void *on) {
  box_online->color(on ? FL_GREEN : FL_BACKGROUND2_COLOR);
  box_online->redraw();
}
