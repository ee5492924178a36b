// Microbenchmarks of the variable order heap against a score array, in the
// patterns the solver uses: filling and emptying it (rebuilds and decisions),
// and repairing one variable after its score rose or fell (rewards and
// decay).
#include <benchmark/benchmark.h>

#include <vector>

#include "base/heap.h"
#include "bench/micro/fixture.h"

namespace {

using namespace Kestrix;

struct HeapFixture {
    vec<double> activity;
    Heap<VarOrderLt> heap;
    std::vector<int> order;  // the variables in a random order

    explicit HeapFixture(int n) : heap(VarOrderLt(activity)) {
        kb::Rng rng(11);
        for (int v = 0; v < n; v++) {
            activity.push(rng.fraction());
            order.push_back(v);
        }
        for (int i = n - 1; i > 0; i--) std::swap(order[i], order[rng.below((uint32_t)i + 1)]);
    }
    void fill() {
        for (int v : order) heap.insert(v);
    }
};

// Every variable inserted in random order, then every one taken from the top.
void BM_HeapInsertRemoveTop(benchmark::State& state) {
    HeapFixture f((int)state.range(0));
    for (auto _ : state) {
        f.fill();
        while (!f.heap.empty()) benchmark::DoNotOptimize(f.heap.remove_top());
    }
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}
BENCHMARK(BM_HeapInsertRemoveTop)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// A full heap; one random variable's score rises (move_up) or falls
// (move_down) per step by a random amount.  The scores drift apart without
// bound, so the order keeps changing however long the benchmark runs.
void heap_repair(benchmark::State& state, bool up) {
    const int n = (int)state.range(0);
    HeapFixture f(n);
    f.fill();
    kb::Rng rng(13);
    std::vector<int> picks(1 << 16);
    std::vector<double> amounts(picks.size());
    for (size_t k = 0; k < picks.size(); k++) {
        picks[k] = (int)rng.below((uint32_t)n);
        amounts[k] = rng.fraction();
    }
    size_t i = 0;
    for (auto _ : state) {
        size_t k = i++ & (picks.size() - 1);
        int v = picks[k];
        if (up) {
            f.activity[v] += amounts[k];
            f.heap.move_up(v);
        } else {
            f.activity[v] -= amounts[k];
            f.heap.move_down(v);
        }
    }
    benchmark::DoNotOptimize(f.heap[0]);
    state.SetItemsProcessed(state.iterations());
}
void BM_HeapMoveUp(benchmark::State& state) { heap_repair(state, true); }
void BM_HeapMoveDown(benchmark::State& state) { heap_repair(state, false); }
BENCHMARK(BM_HeapMoveUp)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_HeapMoveDown)->Arg(10000)->Arg(1000000);

}  // namespace
