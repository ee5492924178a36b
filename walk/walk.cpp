// Probability-distribution local search (see walk.h for the method).
#include "walk/walk.h"

#include <math.h>

#include "base/sort.h"
#include "solver/solver.h"

namespace Kestrix {

namespace {

// The shape of the selection weight by length of the picked clause: for
// three literals or fewer a polynomial (eps + break)^-cb, for longer clauses
// an exponential cb^-break whose base grows with the length, as fitted for
// uniform random k-SAT in the literature on this method.
struct Shape {
    bool polynomial;
    double cb;
};
const Shape shapes[] = {
    {true, 2.38},   // 0 (never picked: an empty clause has nothing to flip)
    {true, 2.38},   // 1
    {true, 2.38},   // 2
    {true, 2.38},   // 3
    {false, 3.0},   // 4
    {false, 3.7},   // 5
    {false, 5.1},   // 6
    {false, 5.4},   // 7
    {false, 5.4},   // 8 and longer
};
const double polynomial_eps = 1.0;

// Flips between two looks at the stop flag.
const uint64_t stop_poll_interval = 4096;

// Literals from which the clause set of a lean walk is taken not to fit in
// the first-level cache (copies, occurrences and words come to some 40
// bytes per clause of three).
const int far_literals = 1 << 13;


}  // namespace

Walker::Walker()
    : max_size_(0), has_empty_(false), occurrences_built_(false), layout_(state64), lean_(false),
      falsified_count_(0), since_best_count_(0), since_best_overflow_(false), best_falsified_(0), rng_(1), flips_(0),
      ticks_(0) {
    static_assert(sizeof shapes / sizeof shapes[0] == max_length + 1, "one shape per length row");
    for (int len = 0; len <= max_length; len++) {
        const Shape& sh = shapes[len];
        for (int b = 0; b <= max_break; b++)
            weight_[len][b] = sh.polynomial ? pow(polynomial_eps + b, -sh.cb) : pow(sh.cb, -(double)b);
    }
    for (int b = 0; b <= max_break; b++) short_weight_[b] = (uint32_t)lround(weight_[3][b] * (1u << 30));
    reset(0);
}

void Walker::reset(int vars) {
    lits_.clear();
    clause_begin_.clear();
    clause_begin_.push(0);
    max_size_ = 0;
    has_empty_ = false;
    occurrences_built_ = false;
    value_.clear();
    value_.grow_to(vars, 0);
    fixed_.clear();
    fixed_.grow_to(vars, 0);
    falsified_count_ = 0;
    since_best_count_ = 0;
    best_falsified_ = 0;
    flips_ = 0;
    ticks_ = 0;
}

void Walker::release() {
    lits_.clear(true);
    clause_begin_.clear(true);
    occ_begin_.clear(true);
    occ_.clear(true);
    value_.clear(true);
    fixed_.clear(true);
    state32_.clear(true);
    state64_.clear(true);
    breaks_.clear(true);
    lost_.clear(true);
    gained_.clear(true);
    falsified_.clear(true);
    position_.clear(true);
    weights_.clear(true);
    best_.clear(true);
    since_best_.clear(true);
    reset(0);
}

void Walker::fix(Var v, bool value) {
    assert(v >= 0 && v < numVars());
    fixed_[v] = 1;
    value_[v] = (char)value;
}

void Walker::addClause(const Lit* lits, int size) {
    assert(!occurrences_built_);
    int begin = lits_.size();
    for (int i = 0; i < size; i++) {
        Lit p = lits[i];
        assert(lit_var(p) >= 0 && lit_var(p) < numVars());
        if (fixed_[lit_var(p)]) {
            if (lit_true(p)) {
                lits_.shrink_by(lits_.size() - begin);
                return;
            }
            continue;  // a fixed false literal can never help
        }
        lits_.push(p);
    }
    // Sorted, duplicates and tautologies show up as neighbours.
    Lit* first = lits_.data() + begin;
    int n = lits_.size() - begin;
    sort(first, n, LessThan_default<Lit>());
    int j = 0;
    for (int i = 0; i < n; i++) {
        if (j > 0 && first[i] == first[j - 1]) continue;
        if (j > 0 && first[i] == negate(first[j - 1])) {
            lits_.shrink_by(lits_.size() - begin);
            return;
        }
        first[j++] = first[i];
    }
    lits_.shrink_by(n - j);
    if (j == 0) {
        has_empty_ = true;
        return;
    }
    if (j > max_size_) max_size_ = j;
    clause_begin_.push(lits_.size());
}

void Walker::load(const Solver& s, int learnt_size, const vec<Lit>* held) {
    assert(s.decision_level() == 0);
    reset(s.num_vars());
    for (Var v = 0; v < s.num_vars(); v++)
        if (s.var_value(v) != value_undef) fix(v, s.var_value(v) == value_true);
    for (int i = 0; held != nullptr && i < held->size(); i++) {
        Lit p = (*held)[i];
        assert(!fixed_[lit_var(p)] || lit_true(p));
        fix(lit_var(p), !lit_is_negated(p));
    }
    vec<Lit> ps;
    auto add = [this, &ps](const Clause& c) {
        ps.clear();
        for (int k = 0; k < c.size(); k++) ps.push(c[k]);
        addClause(ps.data(), ps.size());
    };
    for (int i = 0; i < s.clauses.size(); i++) add(s.arena[s.clauses[i]]);
    for (int i = 0; i < s.learnts.size(); i++)
        if (s.arena[s.learnts[i]].size() <= learnt_size) add(s.arena[s.learnts[i]]);
}

// Occurrence lists in compressed rows: count, prefix sums, fill.
void Walker::build_occurrences() {
    int codes = 2 * numVars();
    occ_begin_.clear();
    occ_begin_.grow_to(codes + 1, 0);
    for (int i = 0; i < lits_.size(); i++) occ_begin_[lit_index(lits_[i]) + 1]++;
    for (int c = 0; c < codes; c++) occ_begin_[c + 1] += occ_begin_[c];
    occ_.clear();
    occ_.grow_to(lits_.size(), 0);
    vec<int> fill;
    occ_begin_.copy_to(fill);
    for (int c = 0; c < numClauses(); c++)
        for (int k = clause_begin_[c]; k < clause_begin_[c + 1]; k++) occ_[fill[lit_index(lits_[k])]++] = c;
    // A flip of v queues at most one break-count change per occurrence.
    int most = 0;
    for (Var v = 0; v < numVars(); v++) {
        int n = occ_begin_[2 * v + 2] - occ_begin_[2 * v];
        if (n > most) most = n;
    }
    lost_.clear();
    lost_.grow_to(most, 0);
    gained_.clear();
    gained_.grow_to(most, 0);
    occurrences_built_ = true;
}

namespace {

// The word of a clause in each layout: the number of true literals minus
// one, wrapping in its field (no literal true reads as all ones), above the
// XOR of the true literals' variables.  Minus one, so that "exactly one
// true", the test of every occurrence a flip visits, is a word below one;
// additions and subtractions of one carry in and out of the top bits as the
// count moves to and from zero.
template <int L>
struct LayoutWord;
template <>
struct LayoutWord<Walker::state32> {
    typedef uint32_t Word;
    static const int shift = 27;  // counts up to 31, variables below 2^27
};
template <>
struct LayoutWord<Walker::state64> {
    typedef uint64_t Word;
    static const int shift = 32;
};

}  // namespace

// The narrow word halves the memory that flips touch; it fits unless a
// clause is very long or the variables very many.
void Walker::choose_layout() {
    bool fits32 = max_size_ < 1 << (32 - LayoutWord<state32>::shift) &&
                  numVars() <= 1 << LayoutWord<state32>::shift;
    layout_ = fits32 ? state32 : state64;
}

namespace {

inline uint64_t xorshift(uint64_t& rng) {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
}

}  // namespace

void Walker::start(const vec<char>& phases, uint64_t seed) {
    if (!occurrences_built_) build_occurrences();
    assert(phases.size() >= numVars());
    for (Var v = 0; v < numVars(); v++)
        if (!fixed_[v]) value_[v] = (char)(phases[v] != 0);
    choose_layout();

    // Counters from scratch; the words of the other layout are dropped.
    const int n = numClauses();
    state32_.clear(true);
    state64_.clear(true);
    if (layout_ == state32)
        state32_.grow_to(n, 0);
    else
        state64_.grow_to(n, 0);
    // The lean flip adds 0 to the counter that the XOR of a word names
    // whatever its count, so it needs one for every XOR of variables.
    lean_ = lits_.size() <= (int64_t)lean_occurrences * numVars() && numVars() <= 1 << 30;
    int counters = lean_ ? 1 : numVars();
    while (counters < numVars()) counters *= 2;
    breaks_.clear();
    breaks_.grow_to(counters, 0);
    falsified_.clear();
    falsified_.grow_to(n, 0);
    falsified_count_ = 0;
    position_.clear();
    position_.grow_to(n, 0);
    for (int c = 0; c < n; c++) {
        uint32_t count = 0, x = 0;
        for (int k = clause_begin_[c]; k < clause_begin_[c + 1]; k++)
            if (lit_true(lits_[k])) {
                count++;
                x ^= (uint32_t)lit_var(lits_[k]);
            }
        if (layout_ == state32)
            state32_[c] = (count - 1) << LayoutWord<state32>::shift | x;
        else
            state64_[c] = (uint64_t)(count - 1) << LayoutWord<state64>::shift | x;
        if (count == 1) breaks_[x]++;
        if (count == 0) {
            position_[c] = falsified_count_;
            falsified_[falsified_count_++] = c;
        }
    }
    weights_.clear();
    weights_.grow_to(max_size_ > 0 ? max_size_ : 1, 0);

    value_.copy_to(best_);
    since_best_.clear();
    since_best_.grow_to(numVars() / 4 + 16, 0);
    since_best_count_ = 0;
    since_best_overflow_ = false;
    best_falsified_ = falsified();
    // A zero seed would leave the xorshift state stuck at zero.
    rng_ = seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
    if (rng_ == 0) rng_ = 1;
    next_r_ = (uint32_t)(xorshift(rng_) >> 32);
    after_next_r_ = (uint32_t)(xorshift(rng_) >> 32);
    flips_ = 0;
    ticks_ = 0;
}


// ---- The pick: each literal of the picked clause weighed by its break
// count, one drawn from those weights.

// Three literals, unrolled, in 32-bit fixed-point weights: the sum fits, and
// the draw is a multiply and two compares, where doubles would need a
// conversion and a dependent chain of adds.
inline Lit Walker::pick3(const Lit* lits, const int* breaks, uint32_t r32) const {
    auto weight = [&](int k) {
        int b = breaks[lit_var(lits[k])];
        return short_weight_[b < max_break ? b : max_break];
    };
    const uint32_t w0 = weight(0), w01 = w0 + weight(1), sum = w01 + weight(2);
    const uint32_t r = (uint32_t)(((uint64_t)r32 * sum) >> 32);
    return lits[(r >= w0) + (r >= w01)];
}

// Any length, in doubles (the exponential weights of long clauses span more
// than any fixed point).  The running difference r only falls, so the index
// of the first step where it goes negative is the number of steps where it
// stays non-negative, which sums without a branch per literal.
inline Lit Walker::pick(const Lit* lits, int size, const int* breaks, uint32_t r32) {
    assert(size > 0);
    const double* row = weight_[size < max_length ? size : max_length];
    double* w = weights_.data();
    double sum = 0;
    for (int k = 0; k < size; k++) {
        int b = breaks[lit_var(lits[k])];
        sum += w[k] = row[b < max_break ? b : max_break];
    }
    double r = (double)r32 * (1.0 / 4294967296.0) * sum;
    int chosen = 0;
    for (int k = 0; k < size - 1; k++) {
        r -= w[k];
        chosen += r >= 0;
    }
    return lits[chosen];
}

// A new fewest falsified: best_ takes the values of the variables flipped
// since the last record, or all values when that list overflowed.
void Walker::record_best(const Var* since_end) {
    if (since_best_overflow_) {
        value_.copy_to(best_);
        since_best_overflow_ = false;
    } else {
        for (const Var* x = since_best_.data(); x != since_end; x++) best_[*x] = value_[*x];
    }
}

// One walk, its working set in locals: stores through the byte array of
// values may alias any member, so the loops would otherwise reload every
// pointer and size after each of them.
//
// The flip makes v's literal t true and its complement f false; only the
// clauses of those two literals change, and each word moves by one count
// and one XOR with v.  The loops are where a flip spends its time, and
// their branches on random events (a clause repaired or broken, a count
// reaching one) are what a processor mispredicts, so:
//
// - The picked clause c is the one repair known in advance.  It leaves the
//   falsified list before the loop, by the index that picked it, and its
//   word reads "two true" during the loop, so the loop's repair branch is
//   taken only for the other falsified clauses of t, which are rare.
// - A clause of f that breaks joins the list without a branch in the lean
//   flip: its index is written past the end of the list in any case and the
//   end moves when it broke.  Positions are only read for falsified clauses,
//   so writing one for any clause is harmless.
// - Break counts: a clause whose count leaves one (t) or reaches one (f)
//   changes the break count of its critical variable, the XOR in its word.
//   The lean flip applies the change in place, as a decrement by 0 or 1 of
//   the counter the XOR names: when the count is not one the XOR names some
//   variable below the next power of two, whose counter takes +0.  The
//   other flip, for long clauses, notes the words in two lists and moves the
//   counts afterwards: with tens of occurrences per flip, in-place updates
//   at addresses known late make later loads wait on earlier stores.
// - v itself is critical exactly in the clauses it alone makes true: the
//   repaired ones.
//
// The lean flip is for formulas with few occurrences per variable, where
// saved mispredictions outweigh the extra work per occurrence.
template <int L, bool Lean>
void Walker::walk(uint64_t max_flips, const StopFlag* stop, uint64_t max_ticks) {
    typedef typename LayoutWord<L>::Word Word;
    const Lit* const lits_all = lits_.data();
    const int* const clause_begin = clause_begin_.data();
    const int* const occ_begin = occ_begin_.data();
    const int* const occ = occ_.data();
    char* const value = value_.data();
    Word* const state = L == state32 ? (Word*)state32_.data() : (Word*)state64_.data();
    int* const breaks = breaks_.data();
    uint32_t* const lost = lost_.data();      // words whose critical variable's break count falls
    uint32_t* const gained = gained_.data();  // and rises
    int* const falsified = falsified_.data();
    int* const position = position_.data();
    // Words below one have exactly one literal true, words from none up
    // have none.
    const Word one = (Word)((Word)1 << LayoutWord<L>::shift);
    const Word none = (Word)(0 - one);
    const uint32_t var_mask = (uint32_t)(one - 1);
    Var* since_end = since_best_.data() + since_best_count_;
    Var* const since_limit = since_best_.data() + since_best_.size();
    int nf = falsified_count_;
    int best = best_falsified_;
    uint64_t rng = rng_, ticks = ticks_;
    uint32_t next_r = next_r_, after_next_r = after_next_r_;
    uint64_t done = 0;
    // Past the nearest cache, a short flip waits on memory at every step of
    // its chain; within it, fetching ahead only costs instructions, and the
    // long rows of long clauses gain nothing from it.
    const bool far = Lean && lits_.size() > far_literals;

    while (done < max_flips && nf != 0 && ticks < max_ticks && !(stop != nullptr && *stop)) {
        const uint64_t chunk_end = max_flips - done > stop_poll_interval ? done + stop_poll_interval : max_flips;
        for (;;) {
            // A uniform index by multiply and shift rather than a division.
            // The clause picks are drawn two flips ahead; the low half of
            // each draw is this flip's pick.
            const int ci = (int)(((uint64_t)next_r * (uint64_t)nf) >> 32);
            const int c = falsified[ci];
            next_r = after_next_r;
            const uint64_t draw = xorshift(rng);
            after_next_r = (uint32_t)(draw >> 32);
            if (far) {
                // What the next two flips will read comes from memory while
                // this one works: the falsified list changes little in two
                // flips, so the clause at an index now is most often the one
                // that index picks then.  The clause after next: its
                // literals.  The next clause, whose literals came one flip
                // ago: its variables' break counts and row bounds.
                const int later = falsified[(int)(((uint64_t)after_next_r * (uint64_t)nf) >> 32)];
                __builtin_prefetch(lits_all + clause_begin[later]);
                const int* nb = clause_begin + falsified[(int)(((uint64_t)next_r * (uint64_t)nf) >> 32)];
                const int m = nb[1] - nb[0] < 3 ? nb[1] - nb[0] : 3;
                for (int k = 0; k < m; k++) {
                    const Var u = lit_var(lits_all[nb[0] + k]);
                    __builtin_prefetch(breaks + u);
                    __builtin_prefetch(occ_begin + 2 * u);
                }
            }

            // ---- The pick.  Fixed variables never occur in the clauses.
            const Lit* const lits = lits_all + clause_begin[c];
            const int size = clause_begin[c + 1] - clause_begin[c];
            // The picked literal is false in c: it is the one the flip makes
            // true.
            const uint32_t r32 = (uint32_t)draw;
            const Lit picked = size == 3 ? pick3(lits, breaks, r32) : pick(lits, size, breaks, r32);
            const int t = lit_index(picked), f = t ^ 1;
            const Var v = lit_var(picked);
            ticks += (uint64_t)(flip_ticks + size + occ_begin[2 * v + 2] - occ_begin[2 * v]);
            // The clauses that break are the ones v alone makes true now, so
            // the length of the falsified list after the flip is known
            // before the loops, and the next pick need not wait for them.
            const int broken = breaks[v];

            // ---- The flip.
            value[v] ^= 1;
            {
                const int last = falsified[--nf];
                falsified[ci] = last;
                position[last] = ci;
                state[c] = one;  // two true
            }
            int made = 1;
            uint32_t* lp = lost;
            for (const int *k = occ + occ_begin[t], *end = occ + occ_begin[t + 1]; k != end; k++) {
                const int cl = *k;
                const Word before = state[cl];
                state[cl] = (Word)((before + one) ^ (Word)v);
                if (__builtin_expect(before >= none, 0)) {
                    const int p = position[cl], last = falsified[--nf];
                    falsified[p] = last;
                    position[last] = p;
                    made++;
                }
                // A former critical variable has company now.
                if (Lean) {
                    breaks[(uint32_t)before & var_mask] -= before < one;
                } else {
                    *lp = (uint32_t)before;
                    lp += before < one;
                }
            }
            state[c] = (Word)v;  // one true
            breaks[v] = made;
            int tail = nf;
            uint32_t* gp = gained;
            for (const int *k = occ + occ_begin[f], *end = occ + occ_begin[f + 1]; k != end; k++) {
                const int cl = *k;
                const Word after = (Word)((state[cl] - one) ^ (Word)v);
                state[cl] = after;
                if (Lean) {
                    falsified[tail] = cl;
                    position[cl] = tail;
                    tail += after >= none;
                    breaks[(uint32_t)after & var_mask] += after < one;
                } else {
                    if (after >= none) {
                        falsified[tail] = cl;
                        position[cl] = tail++;
                    }
                    *gp = (uint32_t)after;
                    gp += after < one;
                }
            }
            if (!Lean) {
                for (const uint32_t* p = lost; p != lp; p++) breaks[*p & var_mask]--;
                for (const uint32_t* p = gained; p != gp; p++) breaks[*p & var_mask]++;
            }
            nf += broken;
            assert(tail == nf);

            // ---- The best assignment: only the variables flipped since the
            // last record can differ from it; a long list of them is given
            // up for one full copy.
            *since_end++ = v;
            if (__builtin_expect(nf < best, 0)) {
                best = nf;
                record_best(since_end);
                since_end = since_best_.data();
            } else if (__builtin_expect(since_end == since_limit, 0)) {
                since_best_overflow_ = true;
                since_end = since_best_.data();
            }
            done++;
            if (__builtin_expect((nf == 0) | (ticks >= max_ticks) | (done == chunk_end), 0)) break;
        }
    }

    falsified_count_ = nf;
    rng_ = rng;
    next_r_ = next_r;
    after_next_r_ = after_next_r;
    ticks_ = ticks;
    flips_ += done;
    since_best_count_ = (int)(since_end - since_best_.data());
    best_falsified_ = best;
}

bool Walker::run(uint64_t max_flips, const StopFlag* stop, uint64_t max_ticks) {
    assert(occurrences_built_);
    if (has_empty_) return false;
    if (layout_ == state32)
        lean_ ? walk<state32, true>(max_flips, stop, max_ticks) : walk<state32, false>(max_flips, stop, max_ticks);
    else
        lean_ ? walk<state64, true>(max_flips, stop, max_ticks) : walk<state64, false>(max_flips, stop, max_ticks);
    return falsified() == 0;
}

bool Walker::consistent() const {
    vec<int> breaks;
    breaks.grow_to(numVars(), 0);
    const int shift = layout_ == state32 ? LayoutWord<state32>::shift : LayoutWord<state64>::shift;
    int falsified_count = 0;
    for (int c = 0; c < numClauses(); c++) {
        uint64_t count = 0, x = 0;
        for (int k = clause_begin_[c]; k < clause_begin_[c + 1]; k++)
            if (lit_true(lits_[k])) {
                count++;
                x ^= (uint32_t)lit_var(lits_[k]);
            }
        uint64_t word = layout_ == state32 ? state32_[c] : state64_[c];
        uint64_t field = (count - 1) & (layout_ == state32 ? 31 : 0xFFFFFFFFu);
        if (word != (field << shift | x)) return false;
        if (count == 1) breaks[x]++;
        if (count == 0) {
            falsified_count++;
            if (position_[c] < 0 || position_[c] >= falsified_count_ || falsified_[position_[c]] != c) return false;
        }
    }
    for (Var v = 0; v < numVars(); v++)
        if (breaks[v] != breaks_[v]) return false;
    for (int v = numVars(); v < breaks_.size(); v++)
        if (breaks_[v] != 0) return false;
    return falsified_count == falsified_count_;
}

}  // namespace Kestrix
