// The frequency display is refreshed after every reply from the radio (both
// VFOs once a second, more while tuning); a refresh must only re-point the
// digit labels, never format text or allocate.  Run under an X display:
//   xvfb-run -a build/bench/bench/widgets/bench_widgets
// The allocation counter replaces operator new with malloc; GCC then sees
// library code free what "new" returned and warns, wrongly: both sides are ours.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "FreqControl.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n)
{
    allocations++;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

static void BM_DisplayRefresh(benchmark::State& state)
{
    Fl_Double_Window win(510, 210);
    cFreqControl fc(262, 118, 243, 47, "7.2");
    win.end();
    fc.max_val(30000000);
    long hz = 7040000;
    long before = allocations;
    for (auto _ : state) {
        fc.value(hz);
        hz = hz == 7040000 ? 14060010 : 7040000;
        benchmark::ClobberMemory();
    }
    state.counters["allocations_per_refresh"] =
        benchmark::Counter(double(allocations - before) / double(state.iterations()));
}
BENCHMARK(BM_DisplayRefresh);

static void BM_DisplayStep(benchmark::State& state)
{
    Fl_Double_Window win(510, 210);
    cFreqControl fc(262, 118, 243, 47, "7.2");
    win.end();
    fc.max_val(30000000);
    fc.value(14060000);
    int i = 0;
    for (auto _ : state) {
        if (i++ & 1)
            fc.DecFreq(2);
        else
            fc.IncFreq(2);
    }
}
BENCHMARK(BM_DisplayStep);
