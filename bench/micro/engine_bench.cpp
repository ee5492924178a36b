// Microbenchmarks of the engine's hot paths, each timed alone: propagate,
// analyze and cancelUntil.  Every benchmark keeps one solver on a fixed
// random formula and brings it, untimed, into the state that the timed call
// sees during a search; only that call is on the clock (manual timing).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/micro/fixture.h"

namespace {

using namespace Kestrix;

// Propagation: random decisions, each followed by a timed propagate(), until
// a conflict or a full assignment; then an untimed restart.  Arguments: the
// number of variables, and the conflicts searched beforehand (0 leaves only
// the problem clauses in the watch lists; more adds learnt clauses and makes
// the watch lists those of a running search).
void BM_Propagate(benchmark::State& state) {
    const int vars = (int)state.range(0);
    Solver s;
    if (!kb::load_random_ksat(s, vars, 4.0, 3, 1) || !kb::warm_up(s, state.range(1))) {
        state.SkipWithError("the formula was settled during set-up");
        return;
    }
    kb::Rng rng(7);
    double timed = 0;
    uint64_t props0 = s.propagations, calls = 0;
    for (auto _ : state) {
        double t = 0;
        for (;;) {
            Lit p = kb::random_unassigned(s, rng);
            if (p == no_lit) break;
            kb::decide(s, p);
            auto t0 = kb::Clock::now();
            ClauseRef confl = s.propagate();
            t += kb::seconds_since(t0);
            calls++;
            if (confl != no_clause) break;
        }
        s.cancelUntil(0);
        state.SetIterationTime(t);
        timed += t;
    }
    double props = (double)(s.propagations - props0);
    state.counters["Mprops/s"] = timed > 0 ? props / timed * 1e-6 : 0;
    state.counters["props/call"] = calls ? props / (double)calls : 0;
    state.counters["learnts"] = s.num_learnts();
}
BENCHMARK(BM_Propagate)
    ->ArgNames({"vars", "warmup"})
    ->Args({20000, 0})
    ->Args({20000, 20000})
    ->Args({1000000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Conflict analysis on real conflicts: after a short search, the solver's own
// decisions are propagated to a conflict (untimed), which is analysed
// (timed), as the search loop would, without learning the clause; then an
// untimed restart.  Arguments: variables and ccmin_mode.
void BM_Analyze(benchmark::State& state) {
    Solver s;
    s.ccmin_mode = (int)state.range(1);
    if (!kb::load_random_ksat(s, (int)state.range(0), 4.26, 3, 3) || !kb::warm_up(s, 5000)) {
        state.SkipWithError("the formula was settled during set-up");
        return;
    }
    vec<Lit> learnt;
    int bt = 0;
    uint64_t analyses = 0, lits = 0, trail = 0;
    double timed = 0;
    for (auto _ : state) {
        ClauseRef confl = kb::descend_to_conflict(s);
        if (confl == no_clause || s.decision_level() == 0) {
            state.SkipWithError("the descent found no conflict above level 0");
            break;
        }
        s.conflicts++;
        trail += (uint64_t)s.num_assigns();
        learnt.clear();
        auto t0 = kb::Clock::now();
        s.analyze(confl, learnt, bt);
        double t = kb::seconds_since(t0);
        state.SetIterationTime(t);
        timed += t;
        analyses++;
        lits += (uint64_t)learnt.size();
        benchmark::DoNotOptimize(bt);
        s.cancelUntil(0);
    }
    if (analyses > 0) {
        state.counters["learnt size"] = (double)lits / (double)analyses;
        state.counters["trail"] = (double)trail / (double)analyses;
        state.counters["ns/trail lit"] = timed * 1e9 / (double)trail;
    }
}
BENCHMARK(BM_Analyze)
    ->ArgNames({"vars", "ccmin"})
    ->Args({5000, 2})
    ->Args({5000, 1})
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Analyze)
    ->ArgNames({"vars", "ccmin"})
    ->Args({50000, 2})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Backtracking: the solver's own decisions are propagated to a conflict
// (untimed); with rewards the conflict is counted and analysed (untimed), so
// that every undone variable has an age and participation counts and is
// paid a reward; without, no conflict is counted and no score changes.  The
// timed cancelUntil(0) undoes the whole trail, heap repairs and phase saving
// included.  Arguments: variables, rewards (1) or not (0).
void BM_CancelUntil(benchmark::State& state) {
    Solver s;
    const bool rewards = state.range(1) != 0;
    if (!kb::load_random_ksat(s, (int)state.range(0), 4.26, 3, 5) || !kb::warm_up(s, 5000)) {
        state.SkipWithError("the formula was settled during set-up");
        return;
    }
    vec<Lit> learnt;
    int bt = 0;
    uint64_t undone = 0;
    double timed = 0;
    for (auto _ : state) {
        ClauseRef confl = kb::descend_to_conflict(s);
        if (rewards && confl != no_clause && s.decision_level() > 0) {
            s.conflicts++;
            learnt.clear();
            s.analyze(confl, learnt, bt);
        }
        undone += (uint64_t)s.num_assigns();
        auto t0 = kb::Clock::now();
        s.cancelUntil(0);
        double t = kb::seconds_since(t0);
        state.SetIterationTime(t);
        timed += t;
    }
    state.counters["ns/literal"] = undone ? timed * 1e9 / (double)undone : 0;
    state.counters["literals"] = benchmark::Counter((double)undone, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CancelUntil)
    ->ArgNames({"vars", "rewards"})
    ->Args({5000, 1})
    ->Args({5000, 0})
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CancelUntil)
    ->ArgNames({"vars", "rewards"})
    ->Args({50000, 1})
    ->Args({50000, 0})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// Decisions: the solver's own decisions, each timed, propagated (untimed)
// down to a conflict or a full assignment; then an untimed restart.  The
// timed pickBranchLit settles the idle decay of the heap's root and skips
// assigned variables, as in a search.  Argument: variables.
void BM_PickBranchLit(benchmark::State& state) {
    Solver s;
    if (!kb::load_random_ksat(s, (int)state.range(0), 4.26, 3, 9) || !kb::warm_up(s, 5000)) {
        state.SkipWithError("the formula was settled during set-up");
        return;
    }
    uint64_t picks = 0;
    double timed = 0;
    for (auto _ : state) {
        double t = 0;
        while (s.propagate() == no_clause) {
            auto t0 = kb::Clock::now();
            Lit p = s.pickBranchLit();
            t += kb::seconds_since(t0);
            if (p == no_lit) break;
            picks++;
            kb::decide(s, p);
        }
        s.cancelUntil(0);
        state.SetIterationTime(t);
        timed += t;
    }
    state.counters["ns/decision"] = picks ? timed * 1e9 / (double)picks : 0;
}
BENCHMARK(BM_PickBranchLit)->Arg(5000)->Arg(50000)->Iterations(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole search loop: a fresh solver on the same formula (set up
// untimed) searches for a fixed number of conflicts, all of it timed:
// propagation, analysis, learning, backjumps, decisions, restarts,
// reductions and the schedule between them.  The counters are the steps it
// took, which must not change from one build to the next.  Arguments:
// variables, conflicts.
void BM_Search(benchmark::State& state) {
    const int vars = (int)state.range(0);
    const int64_t conflicts = state.range(1);
    double timed = 0;
    uint64_t decisions = 0, props = 0, starts = 0;
    for (auto _ : state) {
        std::unique_ptr<Solver> s(new Solver);
        if (!kb::load_random_ksat(*s, vars, 4.26, 3, 11) || !s->simplify()) {
            state.SkipWithError("the formula was settled during set-up");
            return;
        }
        s->conflict_budget = conflicts;
        auto t0 = kb::Clock::now();
        lbool r = s->solve_(nullptr);
        double t = kb::seconds_since(t0);
        if (r != value_undef) {
            state.SkipWithError("the search settled the formula");
            return;
        }
        state.SetIterationTime(t);
        timed += t;
        decisions = s->decisions;
        props = s->propagations;
        starts = s->starts;
    }
    state.counters["us/conflict"] = timed * 1e6 / ((double)conflicts * (double)state.iterations());
    state.counters["decisions"] = (double)decisions;
    state.counters["propagations"] = (double)props;
    state.counters["restarts"] = (double)starts;
}
BENCHMARK(BM_Search)
    ->ArgNames({"vars", "conflicts"})
    ->Args({5000, 10000})
    ->Args({50000, 2000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
