#include "xml_io.h"

// Statically initialised so that it is usable before any constructor runs.
// Test builds use an error-checking mutex: a second lock on the same thread
// then fails at once (guard_lock aborts) instead of hanging the test run.
#ifdef TAVIK_CHECKED_MUTEX
pthread_mutex_t mutex_xmlrpc = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;
#else
pthread_mutex_t mutex_xmlrpc = PTHREAD_MUTEX_INITIALIZER;
#endif

FREQMODE_queue xml_queue;

void FREQMODE_queue::push(const FREQMODE &entry) {
  if (entries.size() >= bound)
    entries.pop_front();
  entries.push_back(entry);
}
