// Microbenchmark of local search: flips per second on uniform random k-SAT
// at the threshold, where the walk never settles.  The walker is loaded and
// started untimed; each iteration times a fixed number of flips from where
// the last one stopped, so every run of the same code times the same flips.
#include <benchmark/benchmark.h>

#include "bench/micro/fixture.h"
#include "walk/walk.h"

namespace {

using namespace Kestrix;

// Arguments: variables and clause length (ratio near the threshold for it).
void BM_WalkFlips(benchmark::State& state) {
    const int vars = (int)state.range(0);
    const int k = (int)state.range(1);
    const double ratio = k == 3 ? 4.26 : k == 5 ? 21.1 : 88.0;
    Solver s;
    if (!kb::load_random_ksat(s, vars, ratio, k, 1)) {
        state.SkipWithError("the formula was settled during set-up");
        return;
    }
    Walker w;
    w.load(s, 0);
    vec<char> phases;
    s.savedPhases(phases);
    w.start(phases, 1);
    const uint64_t flips_per_iteration = 1000000;
    uint64_t flips = 0, ticks = 0;
    double timed = 0;
    for (auto _ : state) {
        uint64_t before = w.flips(), ticks_before = w.ticks();
        auto t0 = kb::Clock::now();
        bool done = w.run(flips_per_iteration);
        double t = kb::seconds_since(t0);
        if (done) {
            state.SkipWithError("the walk found a model");
            break;
        }
        flips += w.flips() - before;
        ticks += w.ticks() - ticks_before;
        state.SetIterationTime(t);
        timed += t;
    }
    state.counters["ns/flip"] = flips ? timed * 1e9 / (double)flips : 0;
    state.counters["Mflips/s"] = timed > 0 ? (double)flips / timed * 1e-6 : 0;
    state.counters["ticks/flip"] = flips ? (double)ticks / (double)flips : 0;
    state.counters["falsified"] = w.falsified();
}
BENCHMARK(BM_WalkFlips)
    ->ArgNames({"vars", "k"})
    ->Args({500, 3})
    ->Args({100000, 3})
    ->Args({200, 5})
    ->Args({100, 7})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
