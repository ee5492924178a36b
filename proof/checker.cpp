// The proof checkers: readers for the three formats, a forward DRAT checker
// with two watched literals, and a linear LRAT checker.
#include "proof/checker.h"

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <unordered_map>

#include "input/dimacs.h"

namespace Kestrix {

namespace {

// Bytes asked of the reader per refill, 1 MiB. ProofBytes::head tops up within this same block, so
// a look-ahead length has to stay below it.
const size_t block_size = 1 << 20;

// Literal codes: DIMACS literal l is 2 * (|l| - 1) + (l < 0).
inline int code_of(int l) { return 2 * (abs(l) - 1) + (l < 0); }
// Inverse of code_of: -3 has code 2 * 2 + 1 = 5, and 5 is odd, so it comes back as -(2 + 1) = -3.
// A literal and its complement differ in the lowest bit, which is why code ^ 1 negates throughout.
inline int dimacs_of(int code) { return (code & 1) ? -(code / 2 + 1) : code / 2 + 1; }

// An order-independent hash of a clause's literal codes.
inline uint64_t mix(uint64_t x) {
    // Zero maps to zero here, so clause_hash adds an offset to each code before mixing; otherwise
    // literal code 0 would leave no trace in the sum.
    x ^= x >> 31;
    x *= 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    return x;
}

// Thrown by the reader and both checkers at the first thing that makes a proof unacceptable; the
// check template catches it and turns the text into the result's reason.
struct Fault {
    std::string what;
};

// Variables beyond the formula's (extension variables) and gaps between
// LRAT ids are allowed up to a bound, so that one huge number in a damaged
// proof is refused instead of sizing the tables after it.
const int64_t max_extra_variables = 1 << 24;
// Bounds how far one LRAT step can stretch where_, which is indexed directly by clause id.
const uint64_t max_id_gap = 1 << 24;

// Must run before ensure_var, which sizes the tables by the variable number. The sum is taken in
// 64 bits because a large formula count plus the allowance could overflow an int.
void check_variable(int v, int formula_variables) {
    if ((int64_t)v > (int64_t)formula_variables + max_extra_variables)
        throw Fault{"variable " + std::to_string(v) + " is too far beyond the formula's " +
                    std::to_string(formula_variables) + " for this checker"};
}

// ---- Reading proofs

// One step of a proof: an addition or a deletion of the given literals
// (DIMACS numbers); in LRAT also the step's id and hints, and for a
// deletion the ids deleted (in hints).
struct Step {
    // One Step is reused for the whole proof: the readers clear the vectors but keep their
    // capacity. The DRAT readers leave id untouched, so it means something in LRAT alone.
    bool deletion = false;
    uint64_t id = 0;
    std::vector<int> lits;
    std::vector<int64_t> hints;
};

// Turns proof bytes into steps, looking at most one byte ahead. It checks syntax and number
// ranges; whether a clause follows or an id exists is left to the checkers. step_ counts from 1
// and prefixes each fault message.
class StepReader {
public:
    StepReader(ProofBytes& in, bool binary) : in_(in), binary_(binary), step_(0) {}
    uint64_t step() const { return step_; }

    // False at the end of the proof.
    bool drat(Step& s) {
        // Clearing comes before the format branch, since the binary reader appends to the same
        // vectors without clearing them.
        s.lits.clear();
        s.hints.clear();
        if (binary_) return binary(s);
        int c = skip_space_and_comments();
        if (c < 0) return false;
        step_++;
        // A text addition has no marker, so the byte is just peeked at: a digit or minus sign must
        // stay unread for read_lits, while a 'd' is consumed.
        s.deletion = c == 'd';
        if (s.deletion) in_.next();
        read_lits(s.lits);
        return true;
    }

    bool lrat(Step& s) {
        s.lits.clear();
        s.hints.clear();
        int c = skip_space_and_comments();
        if (c < 0) return false;
        step_++;
        // The line "7 1 -2 0 3 5 0" gives id 7, literals 1 and -2, and hints 3 and 5. "9 d 3 4 0"
        // has no literal list, so its ids 3 and 4 land directly in hints.
        int64_t id = number();
        if (id <= 0) fault("a step must begin with a positive id");
        s.id = (uint64_t)id;
        skip_space();
        s.deletion = in_.peek() == 'd';
        if (s.deletion) {
            in_.next();
        } else {
            read_lits(s.lits);
        }
        for (;;) {
            int64_t h = number();
            if (h == 0) break;
            // Negative hints are passed on as read; Lrat::check refuses them with its own message.
            s.hints.push_back(h);
        }
        return true;
    }

    [[noreturn]] void fault(const std::string& what) const { throw Fault{"step " + std::to_string(step_) + ": " + what}; }

private:
    void skip_space() {
        int c = in_.peek();
        while (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            in_.next();
            c = in_.peek();
        }
    }
    // Comments are recognised just where a step may begin. Inside a step a 'c' reaches number()
    // and is a fault. A comment cut off by the end of the input ends the loop, and the next peek
    // reports that end.
    int skip_space_and_comments() {
        for (;;) {
            skip_space();
            int c = in_.peek();
            if (c != 'c') return c;
            while (c >= 0 && c != '\n') c = in_.next();
        }
    }
    // Reads one decimal number and leaves the byte after it unread. The end of the input is a
    // fault before the first digit but a valid terminator after it, so a proof without a final
    // newline is accepted.
    int64_t number() {
        skip_space();
        int c = in_.next();
        bool negative = c == '-';
        if (negative) c = in_.next();
        if (c < '0' || c > '9') {
            if (c < 0) fault("the proof ends inside a step");
            fault(std::string("unexpected character '") + (char)c + "'");
        }
        int64_t x = 0;
        while (c >= '0' && c <= '9') {
            // Tested before multiplying: with x at most (INT64_MAX - 9) / 10, x * 10 + 9 still
            // fits, so the signed product cannot overflow.
            if (x > (INT64_MAX - 9) / 10) fault("number out of range");
            x = x * 10 + (c - '0');
            c = in_.peek();
            if (c >= '0' && c <= '9') in_.next();
        }
        // Digits must be followed by white space or the end, so "12x" is refused rather than read
        // as 12 with something after it.
        if (c >= 0 && c != ' ' && c != '\n' && c != '\r' && c != '\t') fault("malformed number");
        return negative ? -x : x;
    }
    void read_lits(std::vector<int>& lits) {
        for (;;) {
            int64_t l = number();
            if (l == 0) return;
            // The range is checked on the 64-bit value, before the narrowing to int could change
            // it.
            if (l > dimacs_max_var || l < -(int64_t)dimacs_max_var) fault("literal out of range");
            lits.push_back((int)l);
        }
    }
    // Binary steps have no white space or comments: a marker byte, then literals as 2 * |l| + (l <
    // 0) in groups of seven bits, lowest first, ended by a zero. This numbering is not code_of's,
    // which starts at 0 for variable 1.
    bool binary(Step& s) {
        int c = in_.next();
        if (c < 0) return false;
        step_++;
        if (c != 'a' && c != 'd') fault("a binary step must begin with 'a' or 'd'");
        s.deletion = c == 'd';
        for (;;) {
            uint64_t x = 0;
            int shift = 0;
            do {
                c = in_.next();
                if (c < 0) fault("the proof ends inside a step");
                // Shifts 0, 7, 14, 21 and 28 allow five bytes; a sixth is refused, which bounds
                // the value before the range check below.
                if (shift > 28) fault("literal out of range");
                // The high bit of a byte says that another follows. Bytes 129 and 1 give 1 + (1 <<
                // 7) = 129, which is odd, so the literal is -64.
                x |= (uint64_t)(c & 127) << shift;
                shift += 7;
            } while (c & 128);
            if (x == 0) return true;
            // The value 1 would be a negated variable 0, which does not exist, and 0 has already
            // ended the step.
            if (x < 2 || x / 2 > (uint64_t)dimacs_max_var) fault("literal out of range");
            s.lits.push_back((x & 1) ? -(int)(x / 2) : (int)(x / 2));
        }
    }

    ProofBytes& in_;
    bool binary_;
    uint64_t step_;
};

// Sorts the literal codes and drops duplicates; true when the clause holds
// a literal and its complement.
bool normalise(std::vector<int>& codes) {
    // Sorting puts codes 2k and 2k + 1 side by side once duplicates are gone, so comparing
    // neighbours finds a complementary pair: {5, 2, 4, 2} becomes {2, 4, 5}, and 5 ^ 1 == 4. The
    // codes are left sorted whatever is returned.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (size_t i = 1; i < codes.size(); i++)
        if ((codes[i] ^ 1) == codes[i - 1]) return true;
    return false;
}

uint64_t clause_hash(const std::vector<int>& codes) {
    // Sum and exclusive or do not depend on order, but duplicates would change both, so clauses
    // are normalised first. Equal hashes do not prove equal clauses; Drat::remove still compares
    // the literals.
    uint64_t sum = 0, x = 0;
    for (int c : codes) {
        sum += mix((uint64_t)c + 1);
        x ^= mix((uint64_t)c * 0x2545F4914F6CDD1Dull + 7);
    }
    return sum ^ (x << 1) ^ codes.size();
}

// ---- Forward DRAT checking

class Drat {
public:
    explicit Drat(const CheckFormula& f)
        : variables_(f.variables), inconsistent_(false), stale_(false), empties_(0), head_(0) {
        // The formula's clauses are taken as given, without a check. A zero ends each clause in
        // f.literals. Tautologies are stored too, so that a later deletion of one finds it.
        ensure_var(f.variables);
        std::vector<int> codes;
        for (int l : f.literals) {
            if (l != 0) {
                codes.push_back(code_of(l));
                continue;
            }
            normalise(codes);
            add(codes);
            codes.clear();
        }
    }

    // Checks every step; the result says where the first fault is.
    void run(StepReader& reader, CheckResult& result, bool require_empty) {
        // Each addition is checked against the clauses present at that moment and then joins them,
        // so later steps may rely on it. A faulty step leaves through an exception and is not
        // added.
        Step s;
        std::vector<int> codes;
        while (reader.drat(s)) {
            codes.clear();
            for (int l : s.lits) {
                check_variable(abs(l), variables_);
                ensure_var(abs(l));
                codes.push_back(code_of(l));
            }
            if (s.deletion) {
                result.deletions++;
                // Stored clauses were normalised before hashing, so the deleted one must be as
                // well, or a different duplicate count would miss the match.
                normalise(codes);
                if (!remove(codes)) reader.fault("deleted clause " + text(codes) + " is not present");
                continue;
            }
            result.additions++;
            // Has to come before implied, which would otherwise propagate from assignments whose
            // reasons have been deleted.
            if (stale_) reset();
            // The first literal as written is the pivot of a RAT check.
            int pivot = codes.empty() ? -1 : codes[0];
            // Sorting loses the written order, so the pivot was taken beforehand. A tautology
            // holds under every assignment and needs no check.
            bool tautology = normalise(codes);
            if (!tautology && !implied(codes, pivot)) reader.fault("clause " + text(codes) + " does not follow (no RUP, no RAT)");
            add(codes);
            // Once the empty clause is accepted the proof is decided. The remaining steps are read
            // so that malformed ones still fault, but they are neither checked nor counted.
            if (codes.empty()) {
                while (reader.drat(s)) continue;
                result.valid = true;
                return;
            }
        }
        if (require_empty) reader.fault("the proof ends without the empty clause");
        result.valid = true;
    }

private:
    // The clause is an offset into memory_. The blocker is some literal of that clause: when it is
    // true the clause is satisfied, and propagation can move on without touching memory_.
    struct Watch {
        uint32_t clause;
        int blocker;
    };

    static std::string text(const std::vector<int>& codes) {
        std::string s;
        for (int c : codes) s += std::to_string(dimacs_of(c)) + " ";
        return s + "0";
    }

    // Grows the tables together and never shrinks them: reason_ has one entry per variable, the
    // others one per literal code. It must have covered a variable before any of its codes is used
    // as an index.
    void ensure_var(int v) {
        if ((size_t)v <= reason_.size()) return;
        reason_.resize(v, -1);
        values_.resize(2 * (size_t)v, 0);
        watches_.resize(2 * (size_t)v);
        marks_.resize(2 * (size_t)v, 0);
    }

    void assign(int lit, int64_t why) {
        // Both polarities are written, so a lookup by literal code needs no sign handling: 1 is
        // true, -1 false, 0 unassigned. The reason is the offset of the forcing clause, or -1 for
        // an assumption.
        values_[lit] = 1;
        values_[lit ^ 1] = -1;
        reason_[lit >> 1] = why;
        trail_.push_back(lit);
    }

    // Undoes the trail down to the given length. Watches need no repair, as any two unassigned
    // literals may be watched. Setting head_ to the same length assumes that what remains had been
    // propagated, which holds at the points where callers record a length.
    void backtrack(size_t to) {
        while (trail_.size() > to) {
            int lit = trail_.back();
            trail_.pop_back();
            values_[lit] = values_[lit ^ 1] = 0;
            reason_[lit >> 1] = -1;
        }
        head_ = to;
    }

    // Two-watched-literal propagation; true on a conflict.
    bool propagate() {
        while (head_ < trail_.size()) {
            int falsified = trail_[head_++] ^ 1;
            // This reference stays valid while other lists grow: a replacement watch is not false,
            // so it is never the falsified literal, and no push_back reaches this list. Kept
            // watches are compacted from i down to j.
            std::vector<Watch>& ws = watches_[falsified];
            size_t i = 0, j = 0, n = ws.size();
            while (i < n) {
                Watch w = ws[i++];
                if (values_[w.blocker] == 1) {
                    ws[j++] = w;
                    continue;
                }
                int* c = &memory_[w.clause];
                // Deletion just sets a flag, so watches of deleted clauses are dropped here when
                // they are met.
                if (c[1] != 0) continue;  // deleted: the watch goes
                int* lits = c + 2;
                // Places the falsified watch second, so lits[0] is the other watch and the one the
                // clause may force.
                if (lits[0] == falsified) std::swap(lits[0], lits[1]);
                if (values_[lits[0]] == 1) {
                    ws[j++] = Watch{w.clause, lits[0]};
                    continue;
                }
                // Looks for a non-false literal to watch instead. With literals {0, 2, 4}, literal
                // 0 falsified and the rest unassigned, the swap above gives {2, 0, 4}; then 4 is
                // taken, giving {2, 4, 0}, and the watch moves to 4's list.
                bool moved = false;
                for (int k = 2; k < c[0]; k++)
                    if (values_[lits[k]] != -1) {
                        std::swap(lits[1], lits[k]);
                        watches_[lits[1]].push_back(Watch{w.clause, lits[0]});
                        moved = true;
                        break;
                    }
                if (moved) continue;
                ws[j++] = Watch{w.clause, lits[0]};
                // Every other literal is false, so a false lits[0] is a conflict. The watches not
                // yet visited are copied down before the resize, which would otherwise lose them.
                // The trail is left partly propagated, for the caller to backtrack or mark
                // inconsistent.
                if (values_[lits[0]] == -1) {
                    while (i < n) ws[j++] = ws[i++];
                    ws.resize(j);
                    return true;
                }
                assign(lits[0], w.clause);
            }
            ws.resize(j);
        }
        return false;
    }

    // Assumes the complement of every literal and propagates; true on a
    // conflict (or a literal already true).  The assignment stays.
    bool refuted(const std::vector<int>& codes, int skip) {
        // Literals already true are looked for before anything is assumed: assuming their
        // complement would conflict at once. In a RAT check this also covers a resolvent holding a
        // literal and its complement. A skip of -1 matches no code.
        for (int l : codes) {
            if (l == skip) continue;
            if (values_[l] == 1) return true;
        }
        for (int l : codes)
            if (l != skip && values_[l] == 0) assign(l ^ 1, -1);
        return propagate();
    }

    // Tries unit propagation first and the RAT check when that finds no conflict. On failure the
    // propagated assumptions are kept on purpose, because rat builds on them; the backtrack then
    // restores the top-level trail for both outcomes.
    bool implied(const std::vector<int>& codes, int pivot) {
        if (inconsistent_) return true;
        size_t top = trail_.size();
        bool ok = refuted(codes, -1);
        if (!ok && pivot >= 0) ok = rat(pivot);
        backtrack(top);
        return ok;
    }

    // With the clause's complement propagated: every resolvent on the pivot
    // with a clause holding its complement must be refuted too.
    bool rat(int pivot) {
        size_t level1 = trail_.size();
        int complement = pivot ^ 1;
        // All of memory_ is walked, size plus two header entries at a time, because watch lists
        // show just two literals of a clause and would miss other occurrences. If no present
        // clause holds the complement, as with a fresh extension variable, the check succeeds.
        for (size_t off = 0; off < memory_.size(); off += 2 + (size_t)memory_[off]) {
            const int* c = &memory_[off];
            if (c[1] != 0) continue;
            bool has = false;
            for (int k = 0; k < c[0] && !has; k++) has = c[2 + k] == complement;
            if (!has) continue;
            // A copy, because propagation swaps literals inside memory_.
            std::vector<int> other(c + 2, c + 2 + c[0]);
            bool ok = refuted(other, complement);
            backtrack(level1);
            if (!ok) return false;
        }
        return true;
    }

    // Adds a normalised clause and propagates what it implies at the top.
    void add(std::vector<int>& codes) {
        // Watches and the index hold 32-bit offsets, so memory_ may not outgrow them.
        if (memory_.size() + codes.size() + 2 > UINT32_MAX) throw Fault{"the proof is too large for this checker"};
        uint32_t off = (uint32_t)memory_.size();
        // The two best literals to watch go first: true, then unassigned.
        auto rank = [this](int l) { return values_[l] + 1; };
        // Two rounds of selection by rank: true 2, unassigned 1, false 0. A literal already false
        // has had its propagation, so watching it while a better one exists would let the clause
        // become unit unnoticed.
        for (int pos = 0; pos < 2 && pos < (int)codes.size(); pos++)
            for (size_t k = pos + 1; k < codes.size(); k++)
                if (rank(codes[k]) > rank(codes[pos])) std::swap(codes[k], codes[pos]);
        memory_.push_back((int)codes.size());
        memory_.push_back(0);
        memory_.insert(memory_.end(), codes.begin(), codes.end());
        index_.emplace(clause_hash_sorted(codes), off);
        int n = (int)codes.size();
        // Counted rather than just flagged, so that deleting one copy of the empty clause leaves
        // the contradiction standing while another is present.
        if (n == 0) {
            empties_++;
            inconsistent_ = true;
            return;
        }
        if (n == 1) {
            // A unit has no second literal to watch; its offset is kept so that reset can assign
            // it again.
            units_.push_back(off);
        } else {
            watches_[codes[0]].push_back(Watch{off, codes[1]});
            watches_[codes[1]].push_back(Watch{off, codes[0]});
        }
        if (inconsistent_) return;
        int first = codes[0];
        bool second_false = n == 1 || values_[codes[1]] == -1;
        // After the ranking, a false first literal means that all are false. An unassigned first
        // with a false or absent second makes the clause unit, and it is recorded as the reason so
        // that remove can tell when the assignment loses its support.
        if (values_[first] == -1)
            inconsistent_ = true;
        else if (values_[first] == 0 && second_false) {
            assign(first, off);
            if (propagate()) inconsistent_ = true;
        }
    }

    // Takes a copy because the caller's order has the watched literals in front, and sorting in
    // place would disturb it.
    uint64_t clause_hash_sorted(std::vector<int> codes) {
        std::sort(codes.begin(), codes.end());
        return clause_hash(codes);
    }

    // Deletes one present copy of the clause; false when there is none.
    bool remove(const std::vector<int>& codes) {
        auto range = index_.equal_range(clause_hash(codes));
        // The marks compare sets without regard to order, which propagation changes: both sides
        // are free of duplicates, so equal size and every stored literal marked mean the same
        // clause.
        for (int l : codes) marks_[l] = 1;
        auto found = range.second;
        for (auto it = range.first; it != range.second && found == range.second; ++it) {
            const int* c = &memory_[it->second];
            if (c[1] != 0 || c[0] != (int)codes.size()) continue;
            bool same = true;
            for (int k = 0; k < c[0] && same; k++) same = marks_[c[2 + k]] != 0;
            if (same) found = it;
        }
        // Cleared before either return, since the next call expects all marks to be zero.
        for (int l : codes) marks_[l] = 0;
        if (found == range.second) return false;
        uint32_t off = found->second;
        index_.erase(found);
        int* c = &memory_[off];
        // The clause stays in place and is flagged, so offsets held by watches, reasons and units_
        // keep their meaning and the walk in rat still finds the next clause.
        c[1] = 1;
        bool reason = false;
        // Only a true literal can have this clause as its reason, so a match means that a
        // top-level assignment depends on it.
        for (int k = 0; k < c[0]; k++) reason |= values_[c[2 + k]] == 1 && reason_[c[2 + k] >> 1] == (int64_t)off;
        if (c[0] == 0) empties_--;
        // Deletions come in runs: the assignment is rebuilt once, before the
        // next addition.
        if (reason || c[0] == 0) stale_ = true;
        return true;
    }

    // A deleted clause was the reason of a top-level assignment: the
    // assignment is rebuilt from the unit clauses present.
    void reset() {
        stale_ = false;
        // Everything goes, not just the assignment that lost its reason, since later ones may have
        // been derived from it.
        backtrack(0);
        inconsistent_ = empties_ > 0;
        size_t j = 0;
        for (size_t i = 0; i < units_.size(); i++) {
            uint32_t off = units_[i];
            if (memory_[off + 1] != 0) continue;
            // Compacts units_ while reading it, so deleted units are passed over once. Two
            // opposite units present make the formula inconsistent: the second finds its literal
            // false.
            units_[j++] = off;
            int lit = memory_[off + 2];
            if (values_[lit] == -1) inconsistent_ = true;
            if (values_[lit] == 0) assign(lit, off);
        }
        units_.resize(j);
        // head_ is 0 after the backtrack, so propagation covers all the units just assigned.
        if (!inconsistent_ && propagate()) inconsistent_ = true;
    }

    int variables_;  // of the formula
    bool inconsistent_;
    bool stale_;  // the top-level assignment must be rebuilt
    int64_t empties_;
    std::vector<int> memory_;  // clauses: size, deleted flag, literals
    // Hash to offset for the clauses present; a multimap, because copies of one clause are
    // separate entries and a deletion removes one of them.
    std::unordered_multimap<uint64_t, uint32_t> index_;
    std::vector<uint32_t> units_;
    std::vector<std::vector<Watch>> watches_;
    std::vector<signed char> values_;
    std::vector<int64_t> reason_;
    std::vector<char> marks_;
    std::vector<int> trail_;
    // Position of the first trail literal not yet propagated.
    size_t head_;
};

// ---- Linear LRAT checking

class Lrat {
public:
    // Formula clauses get ids 1, 2, 3 and so on in input order, which is how hints refer to them;
    // proof steps must continue above the last.
    explicit Lrat(const CheckFormula& f) : variables_(f.variables), stamp_(0), last_id_(0) {
        ensure_var(f.variables);
        std::vector<int> codes;
        for (int l : f.literals) {
            if (l != 0) {
                codes.push_back(code_of(l));
                continue;
            }
            store(++last_id_, codes);
            codes.clear();
        }
    }

    void run(StepReader& reader, CheckResult& result, bool require_empty) {
        Step s;
        std::vector<int> codes;
        while (reader.lrat(s)) {
            if (s.deletion) {
                result.deletions++;
                for (int64_t h : s.hints) {
                    // Deleting clears the table entry and leaves the literals in memory_. An id
                    // listed twice fails the second time. The deletion step's own id is neither
                    // compared nor recorded.
                    if (h <= 0 || !present((uint64_t)h)) reader.fault("deleted clause " + std::to_string(h) + " is not present");
                    where_[(size_t)h] = -1;
                }
                continue;
            }
            result.additions++;
            // Strictly rising ids mean no clause is ever replaced, even one already deleted. The
            // gap is tested next, before store resizes where_ up to the id.
            if (s.id <= last_id_) reader.fault("clause id " + std::to_string(s.id) + " is not above every earlier id");
            if (s.id > last_id_ + max_id_gap) reader.fault("clause id " + std::to_string(s.id) + " is too far beyond the last one for this checker");
            codes.clear();
            for (int l : s.lits) {
                check_variable(abs(l), variables_);
                ensure_var(abs(l));
                codes.push_back(code_of(l));
            }
            // The clause is checked before it is stored, so a hint naming its own id finds nothing
            // present.
            std::string why = check(codes, s.hints);
            if (!why.empty()) reader.fault("clause " + std::to_string(s.id) + ": " + why);
            last_id_ = s.id;
            store(s.id, codes);
            if (codes.empty()) {
                while (reader.lrat(s)) continue;
                result.valid = true;
                return;
            }
        }
        if (require_empty) reader.fault("the proof ends without the empty clause");
        result.valid = true;
    }

private:
    void ensure_var(int v) {
        if (2 * (size_t)v > assigned_.size()) assigned_.resize(2 * (size_t)v, 0);
    }
    bool present(uint64_t id) const { return id < where_.size() && where_[(size_t)id] >= 0; }
    bool is_true(int l) const { return assigned_[l] == stamp_; }

    void store(uint64_t id, std::vector<int>& codes) {
        // Dropping duplicates matters to check: a clause (3 3) kept as written would count two
        // unassigned literals and not be unit.
        normalise(codes);
        if (where_.size() <= id) where_.resize((size_t)id + 1, -1);
        where_[(size_t)id] = (int64_t)memory_.size();
        memory_.push_back((int)codes.size());
        memory_.insert(memory_.end(), codes.begin(), codes.end());
    }

    // Empty when the hints make the clause follow; else why not.
    std::string check(const std::vector<int>& codes, const std::vector<int64_t>& hints) {
        // A new stamp makes every literal unassigned at once, without clearing the table. Entries
        // start at 0 and the first stamp is 1.
        stamp_++;
        for (int l : codes) {
            if (is_true(l)) return "";  // holds a literal and its complement
            assigned_[l ^ 1] = stamp_;
        }
        // Hints are applied in order and each must become unit or conflict. With clause 1 = (1 2)
        // and clause 2 = (-1 2), deriving (2) by hints 1 2 assumes -2; hint 1 forces 1, and in
        // hint 2 both literals are then false, which proves the clause.
        for (int64_t h : hints) {
            if (h < 0) return "RAT hints are not supported";
            if (!present((uint64_t)h)) return "hint " + std::to_string(h) + " names no present clause";
            const int* c = &memory_[(size_t)where_[(size_t)h]];
            int unassigned = -1, count = 0;
            for (int k = 1; k <= c[0]; k++) {
                int l = c[k];
                if (is_true(l)) return "hint " + std::to_string(h) + " is satisfied";
                if (is_true(l ^ 1)) continue;
                count++;
                unassigned = l;
            }
            // Every literal of the hint is false: that is the conflict, and any hints after it are
            // not looked at.
            if (count == 0) return "";
            if (count > 1) return "hint " + std::to_string(h) + " is not unit";
            assigned_[unassigned] = stamp_;
        }
        return "the hints end without a conflict";
    }

    std::vector<int64_t> where_;  // offset of each present clause, -1 if none
    // Each clause is its size followed by its literals; there is no deleted flag as in Drat,
    // because presence is kept in where_.
    std::vector<int> memory_;
    std::vector<uint32_t> assigned_;  // literal true when it holds the stamp
    int variables_;  // of the formula
    uint32_t stamp_;
    uint64_t last_id_;
};

// Fills the reader slot of an in-memory proof; refill and head test memory_only_ before reading.
size_t read_string(void*, char*, size_t) { return 0; }

// How much of a proof guess_format looks at after a fault.
const size_t guess_size = 1 << 14;

// The kind of file the proof looks like, when that is not the kind read.
ProofFormat other_format(const std::string& head, bool lrat, bool binary) {
    // Names a format just when it differs from the one asked for. The two DRAT kinds count as one,
    // since the choice between them was not the user's; unknown leaves the caller with the plain
    // verdict.
    ProofFormat looks = guess_format(head);
    ProofFormat read = lrat ? ProofFormat::lrat : binary ? ProofFormat::drat_binary : ProofFormat::drat_text;
    bool drat_either = !lrat && (looks == ProofFormat::drat_text || looks == ProofFormat::drat_binary);
    return looks == read || drat_either ? ProofFormat::unknown : looks;
}

// Shared by both formats. The head is taken before reading, without consuming it, and kept for a
// guess after a fault. Building the checker is inside the try because loading the formula can
// throw a Fault or run out of memory. Read errors of other types pass through to the caller.
template <class Checker>
CheckResult check(const CheckFormula& formula, ProofBytes& proof, bool lrat, bool require_empty) {
    CheckResult result;
    std::string head = proof.head(guess_size);
    bool binary = !lrat && looks_binary(head.substr(0, 256));
    try {
        StepReader reader(proof, binary);
        Checker checker(formula);
        checker.run(reader, result, require_empty);
    } catch (const Fault& f) {
        result.valid = false;
        result.reason = f.what;
        result.looks_like = other_format(head, lrat, binary);
    } catch (const std::bad_alloc&) {
        result.valid = false;
        result.reason = "out of memory";
    }
    return result;
}

class FormulaReader : public DimacsHandler {
public:
    explicit FormulaReader(CheckFormula& f) : f_(f) {}
    void header(int variables, int64_t) override { f_.variables = variables; }
    void clause(const int* lits, int size) override {
        // Clauses are stored flat with a closing zero, the form both checker constructors expect;
        // zero is free for this because no literal is 0.
        f_.literals.insert(f_.literals.end(), lits, lits + size);
        f_.literals.push_back(0);
        f_.clauses++;
    }

private:
    CheckFormula& f_;
};

}  // namespace

ProofBytes::ProofBytes(const std::string& bytes)
    : read_(read_string), context_(nullptr), memory_(bytes), pos_(memory_.data()), end_(pos_ + memory_.size()),
      memory_only_(true) {}

// Starts with an empty range, so nothing is read until bytes are first asked for.
ProofBytes::ProofBytes(Reader read, void* context)
    : read_(read), context_(context), pos_(nullptr), end_(nullptr), memory_only_(false) {}

// Overwrites the block from its start, so it may be called only when pos_ has reached end_. False
// means the end of the proof.
bool ProofBytes::refill() {
    if (memory_only_) return false;
    block_.resize(block_size);
    size_t n = read_(context_, block_.data(), block_.size());
    pos_ = block_.data();
    end_ = pos_ + n;
    return n > 0;
}

std::string ProofBytes::head(size_t n) {
    if (pos_ == end_) refill();
    // Top up a short first block, so that the look covers n bytes.
    if (!memory_only_ && (size_t)(end_ - pos_) < n && pos_ == block_.data()) {
        // A reader may return less than asked for, so reads are appended until n bytes are there
        // or one returns nothing. Nothing is consumed: pos_ stays at the block's start and the
        // steps are later read from the same bytes.
        size_t have = (size_t)(end_ - pos_);
        for (;;) {
            size_t got = read_(context_, block_.data() + have, block_.size() - have);
            if (got == 0) break;
            have += got;
            if (have >= n) break;
        }
        pos_ = block_.data();
        end_ = pos_ + have;
    }
    return std::string(pos_, std::min((size_t)(end_ - pos_), n));
}

bool looks_binary(const std::string& head) {
    // No text proof step starts with 'a', but both kinds may start with 'd', so that case needs
    // the scan below.
    if (!head.empty() && head[0] == 'a') return true;
    // Every binary step begins with 'a' or 'd': a file that begins with
    // anything else is text, whatever bytes its comments hold.
    if (head.empty() || head[0] != 'd') return false;
    // A binary step ends in a zero byte and multi-byte literals have bytes of 128 or more; text
    // such as "d 1 -2 0" has neither.
    for (char c : head)
        if (c == 0 || (unsigned char)c >= 128) return true;
    return false;
}

namespace {

bool is_number(const std::string& t) {
    // The token must not be empty; guess_format keeps none that are. A lone minus sign is not a
    // number.
    size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size()) return false;
    for (; i < t.size(); i++)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// Numbers from position `from` on, the last of them 0 and `zeros` zeros in
// all.
bool numbers_ending(const std::vector<std::string>& tokens, size_t from, int zeros) {
    if (from >= tokens.size()) return false;
    int seen = 0;
    for (size_t i = from; i < tokens.size(); i++) {
        if (!is_number(tokens[i])) return false;
        // "-0" counts as a zero because the readers take it as one, though the closing token has
        // to be a plain "0".
        seen += tokens[i] == "0" || tokens[i] == "-0";
    }
    return seen == zeros && tokens.back() == "0";
}

// "[d] lits 0"
bool drat_step(const std::vector<std::string>& tokens) { return numbers_ending(tokens, tokens[0] == "d" ? 1 : 0, 1); }

// "id lits 0 hints 0" or "id d ids 0"
bool lrat_step(const std::vector<std::string>& tokens) {
    // "3 1 0 2 0" has two zeros after its id and passes here, while drat_step wants exactly one.
    // No line satisfies both tests.
    if (!is_number(tokens[0]) || tokens[0][0] == '-' || tokens[0] == "0") return false;
    if (tokens.size() > 1 && tokens[1] == "d") return numbers_ending(tokens, 2, 1);
    return numbers_ending(tokens, 1, 2);
}

}  // namespace

ProofFormat guess_format(const std::string& head) {
    if (looks_binary(head.substr(0, 256))) return ProofFormat::drat_binary;
    // The last line may be cut short by the end of the head.
    size_t end = head.rfind('\n');
    std::string text = head.substr(0, end == std::string::npos ? head.size() : end);
    // Both flags start true and survive only if every step line fits, so one odd line rules a
    // format out. With no step lines at all, any stays false and the answer is unknown.
    bool drat = true, lrat = true, any = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        std::vector<std::string> tokens;
        size_t i = start;
        while (i < stop) {
            size_t j = text.find_first_of(" \t\r", i);
            // The search does not stop at newlines and may run into a later line, so its result is
            // cut back to this line's end.
            if (j == std::string::npos || j > stop) j = stop;
            if (j > i) tokens.push_back(text.substr(i, j - i));
            i = j + 1;
        }
        start = stop + 1;
        if (tokens.empty() || tokens[0][0] == 'c') continue;
        // A "p" line counts as a DIMACS header only ahead of all steps; later it simply fails both
        // step tests.
        if (!any && tokens[0] == "p") return ProofFormat::dimacs;
        any = true;
        drat = drat && drat_step(tokens);
        lrat = lrat && lrat_step(tokens);
    }
    if (any && lrat && !drat) return ProofFormat::lrat;
    if (any && drat && !lrat) return ProofFormat::drat_text;
    return ProofFormat::unknown;
}

// Parses the formula as a stream into the flat form. Parse and read errors are not caught here.
CheckFormula read_check_formula(const char* path) {
    CheckFormula f;
    InputSource in(path);
    DimacsParser parser(in);
    FormulaReader reader(f);
    parser.parse(reader);
    return f;
}

CheckResult check_drat(const CheckFormula& formula, ProofBytes& proof, bool require_empty) {
    return check<Drat>(formula, proof, false, require_empty);
}
CheckResult check_lrat(const CheckFormula& formula, ProofBytes& proof, bool require_empty) {
    return check<Lrat>(formula, proof, true, require_empty);
}

CheckResult check_drat(const CheckFormula& formula, const std::string& proof, bool require_empty) {
    // The string forms wrap the bytes and call the overload for ProofBytes, so both kinds of input
    // take the same path.
    ProofBytes bytes(proof);
    return check_drat(formula, bytes, require_empty);
}
CheckResult check_lrat(const CheckFormula& formula, const std::string& proof, bool require_empty) {
    ProofBytes bytes(proof);
    return check_lrat(formula, bytes, require_empty);
}

}  // namespace Kestrix
