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

Walker::Walker() : has_empty_(false), occurrences_built_(false), since_best_overflow_(false),
                   best_falsified_(0), rng_(1), flips_(0), ticks_(0) {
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
    has_empty_ = false;
    occurrences_built_ = false;
    value_.clear();
    value_.grow_to(vars, 0);
    fixed_.clear();
    fixed_.grow_to(vars, 0);
    falsified_.clear();
    since_best_.clear();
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
    state_.clear(true);
    breaks_.clear(true);
    falsified_.clear(true);
    position_.clear(true);
    scratch_.clear(true);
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
    occurrences_built_ = true;
}

void Walker::start(const vec<char>& polarity, uint64_t seed) {
    if (!occurrences_built_) build_occurrences();
    assert(polarity.size() >= numVars());
    for (Var v = 0; v < numVars(); v++)
        if (!fixed_[v]) value_[v] = (char)(polarity[v] == 0);

    // Counters from scratch.
    state_.clear();
    state_.grow_to(numClauses());
    breaks_.clear();
    breaks_.grow_to(numVars() + 1, 0);  // and the spare counter of flip
    falsified_.clear();
    position_.clear();
    position_.grow_to(numClauses(), -1);
    for (int c = 0; c < numClauses(); c++) {
        ClauseState st = {0, 0};
        for (int k = clause_begin_[c]; k < clause_begin_[c + 1]; k++)
            if (lit_true(lits_[k])) {
                st.true_count++;
                st.true_xor ^= (uint32_t)lit_index(lits_[k]);
            }
        state_[c] = st;
        if (st.true_count == 0) {
            position_[c] = falsified_.size();
            falsified_.push(c);
        } else if (st.true_count == 1) {
            breaks_[lit_var(lit_from_code((int32_t)st.true_xor))]++;
        }
    }

    value_.copy_to(best_);
    since_best_.clear();
    since_best_overflow_ = false;
    best_falsified_ = falsified();
    // A zero seed would leave the xorshift state stuck at zero.
    rng_ = seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
    if (rng_ == 0) rng_ = 1;
    flips_ = 0;
    ticks_ = 0;
}

inline uint64_t Walker::next_random() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    return rng_;
}

// Flipping v makes one literal true and its complement false; only the
// clauses of those two literals change.  In each, the true count and the XOR
// move by that literal, and a break count changes where a clause enters or
// leaves the states "falsified" and "exactly one true literal".
//
// Whether a clause has one true literal is close to a coin toss, so that
// case is written without a branch: the update goes to a spare counter past
// the last variable when it does not apply.  Falsified clauses are rarer (a
// walk keeps few), so that case keeps its branch.
void Walker::flip(Var v) {
    assert(!fixed_[v]);
    value_[v] ^= 1;
    Lit made_true = make_lit(v, value_[v] == 0);
    Lit made_false = negate(made_true);
    // The arrays do not overlap; saying so lets the loops keep them in
    // registers across the stores.
    ClauseState* __restrict state = state_.data();
    int* __restrict breaks = breaks_.data();
    const int* __restrict occ = occ_.data();
    const Var spare = numVars();

    uint32_t t = (uint32_t)lit_index(made_true);
    for (int k = occ_begin_[lit_index(made_true)], end = occ_begin_[lit_index(made_true) + 1]; k < end; k++) {
        int c = occ[k];
        ClauseState st = state[c];
        if (st.true_count == 0) {
            // Repaired: v is now its only true literal.
            int last = falsified_.last();
            int at = position_[c];
            falsified_[at] = last;
            position_[last] = at;
            falsified_.pop();
            breaks[v]++;
        }
        // A former critical literal has company now.
        breaks[st.true_count == 1 ? lit_var(lit_from_code((int32_t)st.true_xor)) : spare]--;
        state[c].true_count = st.true_count + 1;
        state[c].true_xor = st.true_xor ^ t;
    }

    uint32_t f = (uint32_t)lit_index(made_false);
    for (int k = occ_begin_[lit_index(made_false)], end = occ_begin_[lit_index(made_false) + 1]; k < end; k++) {
        int c = occ[k];
        ClauseState st = state[c];
        st.true_count--;
        st.true_xor ^= f;
        state[c] = st;
        if (st.true_count == 0) {
            position_[c] = falsified_.size();
            falsified_.push(c);
            breaks[v]--;
        }
        // The one true literal left is critical.
        breaks[st.true_count == 1 ? lit_var(lit_from_code((int32_t)st.true_xor)) : spare]++;
    }
    flips_++;
    ticks_ += (uint64_t)(occ_begin_[lit_index(made_true) + 1] - occ_begin_[lit_index(made_true)] +
                         occ_begin_[lit_index(made_false) + 1] - occ_begin_[lit_index(made_false)]);
}

// A variable of the falsified clause, with probability proportional to the
// weight of its break count.  Fixed variables never occur in the clauses.
inline Var Walker::pick(int clause) {
    const Lit* lits = lits_.data() + clause_begin_[clause];
    int size = clause_begin_[clause + 1] - clause_begin_[clause];
    assert(size > 0);
    const double* row = weight_[size < max_length ? size : max_length];
    ticks_ += (uint64_t)size;
    if (scratch_.size() < size) scratch_.grow_to(size);
    double* w = scratch_.data();
    double sum = 0;
    for (int i = 0; i < size; i++) {
        int b = breaks_[lit_var(lits[i])];
        sum += w[i] = row[b < max_break ? b : max_break];
    }
    double r = (double)(next_random() >> 11) * (1.0 / 9007199254740992.0) * sum;
    for (int i = 0; i < size - 1; i++) {
        r -= w[i];
        if (r < 0) return lit_var(lits[i]);
    }
    return lit_var(lits[size - 1]);
}

// Records the current assignment as the best one.  Only the variables
// flipped since the last record can differ from it; a long list of them is
// given up for one full copy.
void Walker::note_best() {
    best_falsified_ = falsified();
    if (since_best_overflow_) {
        value_.copy_to(best_);
    } else {
        for (int i = 0; i < since_best_.size(); i++) best_[since_best_[i]] = value_[since_best_[i]];
    }
    since_best_.clear();
    since_best_overflow_ = false;
}

bool Walker::run(uint64_t max_flips, const StopFlag* stop) {
    assert(occurrences_built_);
    if (has_empty_) return false;
    const int since_best_cap = numVars() / 4 + 16;
    uint64_t poll = stop_poll_interval;
    for (uint64_t i = 0; i < max_flips && falsified_.size() != 0; i++) {
        if (--poll == 0) {
            poll = stop_poll_interval;
            if (stop != nullptr && *stop) break;
        }
        // A uniform index by multiply and shift rather than a division.
        uint32_t r = (uint32_t)(next_random() >> 32);
        int c = falsified_[(int)(((uint64_t)r * (uint64_t)falsified_.size()) >> 32)];
        Var v = pick(c);
        flip(v);
        if (!since_best_overflow_) {
            if (since_best_.size() < since_best_cap)
                since_best_.push(v);
            else
                since_best_overflow_ = true;
        }
        if (falsified_.size() < best_falsified_) note_best();
    }
    return falsified() == 0;
}

bool Walker::consistent() const {
    vec<int> breaks;
    breaks.grow_to(numVars(), 0);
    int falsified_count = 0;
    for (int c = 0; c < numClauses(); c++) {
        uint32_t count = 0, x = 0;
        for (int k = clause_begin_[c]; k < clause_begin_[c + 1]; k++)
            if (lit_true(lits_[k])) {
                count++;
                x ^= (uint32_t)lit_index(lits_[k]);
            }
        if (count != state_[c].true_count || x != state_[c].true_xor) return false;
        if (count == 1) breaks[lit_var(lit_from_code((int32_t)x))]++;
        if (count == 0) {
            falsified_count++;
            if (position_[c] < 0 || position_[c] >= falsified_.size() || falsified_[position_[c]] != c) return false;
        }
    }
    for (Var v = 0; v < numVars(); v++)
        if (breaks[v] != breaks_[v]) return false;
    return falsified_count == falsified_.size();
}

}  // namespace Kestrix
