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


}  // namespace

Walker::Walker()
    : max_size_(0), has_empty_(false), occurrences_built_(false), layout_(state64),
      falsified_count_(0), since_best_count_(0), since_best_overflow_(false), best_falsified_(0), rng_(1), flips_(0),
      ticks_(0) {
    static_assert(sizeof shapes / sizeof shapes[0] == max_length + 1, "one shape per length row");
    for (int len = 0; len <= max_length; len++) {
        const Shape& sh = shapes[len];
        for (int b = 0; b <= max_break; b++)
            weight_[len][b] = sh.polynomial ? pow(polynomial_eps + b, -sh.cb) : pow(sh.cb, -(double)b);
    }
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

void Walker::load(const Solver& s, int learnt_size) {
    assert(s.decision_level() == 0);
    reset(s.num_vars());
    for (Var v = 0; v < s.num_vars(); v++)
        if (s.var_value(v) != value_undef) fix(v, s.var_value(v) == value_true);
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

// The word of a clause in each layout: the true count above the XOR of the
// true literals' codes.
template <int L>
struct LayoutWord;
template <>
struct LayoutWord<Walker::state32> {
    typedef uint32_t Word;
    static const int shift = 27;  // counts up to 31, codes below 2^27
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
                  2ll * numVars() <= 1ll << LayoutWord<state32>::shift;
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

void Walker::start(const vec<char>& polarity, uint64_t seed) {
    if (!occurrences_built_) build_occurrences();
    assert(polarity.size() >= numVars());
    for (Var v = 0; v < numVars(); v++)
        if (!fixed_[v]) value_[v] = (char)(polarity[v] == 0);
    choose_layout();

    // Counters from scratch; the words of the other layout are dropped.
    const int n = numClauses();
    state32_.clear(true);
    state64_.clear(true);
    if (layout_ == state32)
        state32_.grow_to(n, 0);
    else
        state64_.grow_to(n, 0);
    breaks_.clear();
    breaks_.grow_to(numVars(), 0);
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
                x ^= (uint32_t)lit_index(lits_[k]);
            }
        if (layout_ == state32)
            state32_[c] = count << LayoutWord<state32>::shift | x;
        else
            state64_[c] = (uint64_t)count << LayoutWord<state64>::shift | x;
        if (count == 1) breaks_[lit_var(lit_from_code((int32_t)x))]++;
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


// One walk, its working set in locals: stores through the byte array of
// values may alias any member, so the loops would otherwise reload every
// pointer and size after each of them.
//
// The pick weighs each literal of the picked clause by its break count and
// draws from those weights.  The running difference r only falls, so the
// index of the first step where it goes negative is the number of steps
// where it stays non-negative, which sums without a branch per literal.
//
// The flip: making v's literal t true and its complement f false changes
// only the clauses of those two literals.  A clause of t leaves the
// falsified list when its count rises from zero, a clause of f joins it when
// its count drops to zero; both are rare, so both keep their branch.  Break
// counts change where a clause enters or leaves the state "exactly one true
// literal", close to a coin toss on short clauses.  The loops only note
// those clauses' words in two lists, without a branch, and the counts move
// afterwards: read-modify-writes of counters inside the loops, at addresses
// known only late, make the processor wait on the stores before them (this
// took a third off the cost of a flip on 5- and 7-SAT).  v itself is
// critical exactly in the clauses it alone makes true.
template <int L>
void Walker::walk(uint64_t max_flips, const StopFlag* stop, uint64_t max_ticks) {
    typedef typename LayoutWord<L>::Word Word;
    const Lit* const lits_all = lits_.data();
    const int* const clause_begin = clause_begin_.data();
    const int* const occ_begin = occ_begin_.data();
    const int* const occ = occ_.data();
    char* const value = value_.data();
    Word* const state = L == state32 ? (Word*)state32_.data() : (Word*)state64_.data();
    int* const breaks = breaks_.data();
    uint32_t* const lost = lost_.data();      // words whose critical literal's break count falls
    uint32_t* const gained = gained_.data();  // and rises
    int* const falsified = falsified_.data();
    int* const position = position_.data();
    double* const w = weights_.data();
    const int shift = LayoutWord<L>::shift;
    const Word one = (Word)((Word)1 << shift);  // one true literal, in the count
    const uint32_t code_mask = (uint32_t)(one - 1);
    Var* const since = since_best_.data();
    const int since_cap = since_best_.size();
    int since_count = since_best_count_;
    bool overflow = since_best_overflow_;
    int nfalsified = falsified_count_;
    int best = best_falsified_;
    uint64_t rng = rng_, ticks = ticks_;

    uint64_t poll = stop_poll_interval;
    uint64_t i = 0;
    uint32_t next_r = next_r_, after_next_r = after_next_r_;
    for (; i < max_flips && nfalsified != 0 && ticks < max_ticks; i++) {
        if (--poll == 0) {
            poll = stop_poll_interval;
            if (stop != nullptr && *stop) break;
        }
        // A uniform index by multiply and shift rather than a division.
        const int c = falsified[(int)(((uint64_t)next_r * (uint64_t)nfalsified) >> 32)];
        // The random numbers of the next two flips are drawn ahead, so that
        // the clause after next comes from memory while this flip and the
        // next work: the falsified list changes little in two flips, so the
        // clause at an index now is most often the one that index picks
        // then.  (A third off the cost of a flip when the clauses do not fit
        // in the caches.)
        next_r = after_next_r;
        after_next_r = (uint32_t)(xorshift(rng) >> 32);
        __builtin_prefetch(lits_all + clause_begin[falsified[(int)(((uint64_t)after_next_r * (uint64_t)nfalsified) >> 32)]]);

        // ---- The pick.  Fixed variables never occur in the clauses.
        const Lit* lits = lits_all + clause_begin[c];
        const int size = clause_begin[c + 1] - clause_begin[c];
        assert(size > 0);
        ticks += (uint64_t)(flip_ticks + size);
        const double* row = weight_[size < max_length ? size : max_length];
        double sum = 0;
        for (int k = 0; k < size; k++) {
            int b = breaks[lit_var(lits[k])];
            sum += w[k] = row[b < max_break ? b : max_break];
        }
        double rr = (double)(xorshift(rng) >> 11) * (1.0 / 9007199254740992.0) * sum;
        int chosen = 0;
        for (int k = 0; k < size - 1; k++) {
            rr -= w[k];
            chosen += rr >= 0;
        }
        const Var v = lit_var(lits[chosen]);

        // ---- The flip.
        value[v] ^= 1;
        const int t = lit_index(make_lit(v, value[v] == 0)), f = t ^ 1;
        int made_critical = 0, nl = 0, ng = 0;
        for (int k = occ_begin[t], end = occ_begin[t + 1]; k < end; k++) {
            int cl = occ[k];
            Word before = state[cl];
            if (before < one) {
                // Repaired: it leaves the falsified list, and v is now its
                // only true literal.
                int last = falsified[--nfalsified];
                falsified[position[cl]] = last;
                position[last] = position[cl];
                made_critical++;
            }
            // A former critical literal has company now.  The count is one
            // when before - one, unsigned, falls below one.
            lost[nl] = (uint32_t)before;
            nl += (Word)(before - one) < one;
            state[cl] = (Word)((before + one) ^ (Word)t);
        }
        for (int k = occ_begin[f], end = occ_begin[f + 1]; k < end; k++) {
            int cl = occ[k];
            Word after = (Word)((state[cl] - one) ^ (Word)f);
            state[cl] = after;
            if (after < one) {
                falsified[nfalsified] = cl;
                position[cl] = nfalsified++;
            }
            // The one true literal left is critical.
            gained[ng] = (uint32_t)after;
            ng += (Word)(after - one) < one;
        }
        // The lists hold the low half of each clause's word: the critical
        // literal's code, below the count in the narrow layout.
        for (int k = 0; k < nl; k++) breaks[(lost[k] & code_mask) >> 1]--;
        for (int k = 0; k < ng; k++) breaks[(gained[k] & code_mask) >> 1]++;
        breaks[v] = made_critical;
        ticks += (uint64_t)(occ_begin[t + 1] - occ_begin[t] + occ_begin[f + 1] - occ_begin[f]);

        // ---- The best assignment: only the variables flipped since the
        // last record can differ from it; a long list of them is given up
        // for one full copy.
        if (!overflow) {
            if (since_count < since_cap)
                since[since_count++] = v;
            else
                overflow = true;
        }
        if (nfalsified < best) {
            best = nfalsified;
            if (overflow) {
                value_.copy_to(best_);
            } else {
                char* bv = best_.data();
                for (int k = 0; k < since_count; k++) bv[since[k]] = value[since[k]];
            }
            since_count = 0;
            overflow = false;
        }
    }

    falsified_count_ = nfalsified;
    rng_ = rng;
    next_r_ = next_r;
    after_next_r_ = after_next_r;
    ticks_ = ticks;
    flips_ += i;
    since_best_count_ = since_count;
    since_best_overflow_ = overflow;
    best_falsified_ = best;
}

bool Walker::run(uint64_t max_flips, const StopFlag* stop, uint64_t max_ticks) {
    assert(occurrences_built_);
    if (has_empty_) return false;
    if (layout_ == state32)
        walk<state32>(max_flips, stop, max_ticks);
    else
        walk<state64>(max_flips, stop, max_ticks);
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
                x ^= (uint32_t)lit_index(lits_[k]);
            }
        uint64_t word = layout_ == state32 ? state32_[c] : state64_[c];
        if (word != (count << shift | x)) return false;
        if (count == 1) breaks[lit_var(lit_from_code((int32_t)x))]++;
        if (count == 0) {
            falsified_count++;
            if (position_[c] < 0 || position_[c] >= falsified_count_ || falsified_[position_[c]] != c) return false;
        }
    }
    for (Var v = 0; v < numVars(); v++)
        if (breaks[v] != breaks_[v]) return false;
    return falsified_count == falsified_count_;
}

}  // namespace Kestrix
