// Kestrix::Preprocessor: simplifies a formula before the exact engine sees it.
//
// The formula's clauses go in (in file order, so that they carry the input
// ids of a proof), run() applies a sequence of satisfiability-preserving
// simplifications, load() hands the simplified formula to a Solver, and
// extend() turns the Solver's model of the simplified formula into a model of
// the original one.  The techniques, each bounded by a work budget
// proportional to the formula's size:
//   - top-level unit propagation (units.cpp);
//   - backward subsumption and self-subsuming strengthening over occurrence
//     lists (subsumption.cpp);
//   - bounded variable elimination by clause distribution, with AND,
//     equivalence and if-then-else gates (elimination.cpp);
//   - equivalent-literal substitution from the strongly connected components
//     of the binary implication graph (equivalence.cpp);
//   - failed-literal probing on the roots of that graph (probing.cpp);
//   - congruence closure: gates of one kind over equivalent inputs have
//     equivalent outputs (congruence.cpp);
//   - Gaussian elimination, bounded, over the XOR constraints that clause
//     sets encode, for the units and equivalences it implies (parity.cpp);
//   - bounded variable addition: products of clauses replaced by fewer
//     clauses over a new variable, once after the rounds (addition.cpp).
// Eliminated and substituted variables vanish from the simplified formula;
// the clauses that defined them go onto an extension stack from which
// extend() reconstructs their values.
//
// With a proof attached every step is written to it: strengthened clauses and
// resolvents as additions with their LRAT hints, removed clauses as deletions,
// and the surviving clauses are loaded into the Solver under their ids.
//
// Incremental use: a variable that will appear in assumptions or in clauses
// added after load() must be frozen before run(); a frozen variable is never
// eliminated or substituted (it may still be fixed by a unit).  Clauses added
// to the Solver later must mention only frozen variables or variables the
// preprocessor never saw, unless the variables they mention are first given
// back with restore(), which takes their clauses off the extension stack.
//
//   Kestrix::Preprocessor pre;
//   pre.newVar(); ...  pre.addClause(lits); ...
//   Kestrix::Solver s;
//   pre.run();  pre.load(s);
//   if (s.simplify() && s.solve_(nullptr) == Kestrix::value_true) pre.extend(s.model);
#ifndef KESTRIX_PREPROCESS_PREPROCESSOR_H
#define KESTRIX_PREPROCESS_PREPROCESSOR_H

#include <stdint.h>

#include <string>
#include <vector>

#include "base/stop_flag.h"
#include "base/types.h"
#include "base/vec.h"
#include "solver/statistics.h"

namespace KESTRIX_API Kestrix {

class Solver;
class Proof;

class Preprocessor {
public:
    // The techniques, in the order of their statistics.
    enum Technique { units, subsumption, elimination, equivalence, probing, congruence, parity, addition, technique_count };

    // Its counters: rows of the statistics table.
    using TechniqueStats = TechniqueCounters;

    explicit Preprocessor(Proof* proof = nullptr);
    ~Preprocessor();
    Preprocessor(const Preprocessor&) = delete;
    Preprocessor& operator=(const Preprocessor&) = delete;

    // ---- Settings
    bool use_subsumption;
    bool use_elimination;
    bool use_equivalence;
    bool use_probing;
    bool use_gates;
    bool use_congruence;
    bool use_parity;
    // Bounded variable addition (addition.cpp) creates variables of its own,
    // after the caller's: only for a formula that gets no variables after
    // run().  Off unless set (the option pre-addition is the command's).
    bool use_addition;
    int rounds;              // passes over all techniques (at most)
    double effort;           // scales every budget below
    // Budgets, in steps per literal of the formula at the start of run(),
    // for all rounds together.
    double subsumption_effort;
    double elimination_effort;
    double equivalence_effort;
    double probing_effort;
    double congruence_effort;
    double parity_effort;
    double addition_effort;
    // Variable addition replaces nothing unless a first count, without
    // replacing, finds products that together would remove at least this
    // share of the clauses (0: always).
    double addition_share;
    int parity_size;          // XOR constraints of more variables are neither extracted nor derived
    int64_t min_budget;       // steps every technique may take whatever the size
    int64_t max_budget;       // steps no technique exceeds whatever the size
    int64_t elimination_max_budget;  // the same for elimination, which pays for the backward
                                     // subsumption of its resolvents
    int elim_occurrence_limit; // variables with more occurrences on both sides stay
    int elim_clause_limit;     // resolvents longer than this block an elimination
    int elim_growth;           // resolvents allowed beyond the number of clauses removed (8), while
                               // the formula has fewer clauses than at the start; with
                               // elim_queue reached by rounds of no growth, then 1, 2, 4, ...
    bool elim_structured_growth;  // no allowance for a link of a binary chain: a full product of
                                  // clauses (no gate, no tautology) with binary clauses on both sides
    bool elim_queue;           // the queue by occurrences with rounds of growing allowance (off:
                               // passes at the full allowance)
    int elim_dense_limit;      // after the others, variables over elim_occurrence_limit but with at
                               // most this many occurrences on one side are tried from a queue,
                               // with no growth (0: never)
    int64_t elim_dense_max_budget;  // steps those tries never exceed whatever the size of the formula
    int elim_xor_size;         // XOR gates over up to this many variables are found (3 and less: none
                               // beyond the if-then-else form of a two-input XOR)
    // With a proof: the clauses that go onto the extension stack (and the
    // binary clauses that define a substituted variable) stay in the proof
    // instead of being deleted, so that restore() may hand them back to a
    // solver without a step a checker could refuse.  Off by default.
    bool keep_extension_in_proof;
    // Polled during run(); when it becomes true the techniques stop at once
    // (the formula stays equisatisfiable).  Not owned; nullptr: none.  A
    // solver's interrupt_requested, which another thread may raise.
    const StopFlag* interrupt;

    // ---- The formula
    Var newVar();
    void reserveVars(int n);  // room for n variables in all, so that creating them allocates once
    int num_vars() const { return (int)value_.size(); }
    // Adds an input clause (its variables must exist), before run();
    // registered with the proof as the next input clause.  Answers false
    // once the formula is known to be unsatisfiable.
    bool addClause(const vec<Lit>& lits);
    // Adds a clause the proof holds already under `id` (a clause of a
    // solver's formula, or a unit it derived), instead of registering it as
    // an input clause.
    bool addClause(const vec<Lit>& lits, uint64_t id);
    void freeze(Var v);
    bool frozen(Var v) const { return frozen_[v] != 0; }
    bool eliminated(Var v) const { return status_[v] == var_eliminated || status_[v] == var_substituted; }

    // ---- Simplification, loading, reconstruction
    // Answers false when the formula was found unsatisfiable (the empty
    // clause is then in the proof).
    bool run();
    bool okay() const { return ok_; }
    // Creates missing variables in s and adds the simplified formula; the
    // eliminated variables become non-decision variables of s.  Units that
    // s has already are not added again.
    void load(Solver& s) const;
    // Frees the clause store, the occurrence lists and the scratch arrays
    // once the formula is loaded; extend(), eliminated(), fixedValue() and
    // the statistics still work, run() and load() no longer do.
    void releaseFormula();
    // model: the Solver's model (one value per variable, at least num_vars());
    // on return it satisfies every clause given to addClause.
    void extend(vec<lbool>& model) const;

    // Gives eliminated and substituted variables back.  `restoring`, one flag
    // per variable (at least num_vars() of them), names the variables wanted;
    // every extension entry whose clause mentions a flagged variable leaves
    // the stack, its clause is appended to `out`, and the variables of that
    // clause are flagged in turn, until no entry left mentions one.  Flagged
    // variables that this preprocessor had removed count as active again.
    // Answers whether any entry left the stack.  The clauses are implied by
    // the formula given to addClause, and with them the remaining stack
    // still extends every model (no entry left mentions their variables).
    // `ids` receives the proof id each clause had (with
    // keep_extension_in_proof, still a clause of the proof).
    bool restore(std::vector<char>& restoring, std::vector<std::vector<Lit>>& out, std::vector<uint64_t>& ids);

    // ---- Results
    int num_clauses() const { return live_clauses_ + (int)pending_.size(); }  // surviving clauses of two or more literals
    int num_fixed() const { return (int)trail_.size(); }
    lbool fixedValue(Var v) const { return value_[v]; }  // value_undef unless fixed by a unit
    int num_eliminated() const;
    const TechniqueStats& stats(Technique t) const { return stats_[t]; }
    static const char* name(Technique t);

private:
    enum VarStatus : uint8_t { var_active, var_fixed, var_eliminated, var_substituted };

    struct Clause {
        uint64_t id;
        // One bit per variable (modulo 64): a clause whose variables are not
        // all among another's can neither subsume nor strengthen it.
        uint64_t signature;
        bool removed;
        bool queued;  // waiting for backward subsumption
        std::vector<Lit> lits;
    };
    static uint64_t signature_of(const std::vector<Lit>& lits) {
        uint64_t s = 0;
        for (Lit l : lits) s |= (uint64_t)1 << (lit_var(l) & 63);
        return s;
    }

    // ---- State
    Proof* proof_;
    bool ok_;
    uint64_t next_id_;  // ids when no proof is attached
    std::vector<Clause> clauses_;
    std::vector<std::vector<int>> occs_;  // per literal code: indices of clauses (possibly removed)
    std::vector<lbool> value_;            // per variable: the top-level value
    std::vector<uint64_t> unit_id_;       // per variable: the id of its unit clause
    std::vector<Lit> trail_;              // fixed literals in order
    // Input clauses wait here, back to back, until run() propagates the
    // units over them and stores the rest (units.cpp): most clauses of a
    // formula with many units are satisfied at once, and would otherwise be
    // stored with their occurrences only to be deleted again.
    struct Pending {
        size_t start;
        int size;
        uint64_t id;
    };
    std::vector<Lit> pending_lits_;
    std::vector<Pending> pending_;
    std::vector<Lit> input_original_, input_sorted_;  // addClause's scratch
    std::vector<uint64_t> input_hints_;
    int trail_head_;
    std::vector<char> frozen_;
    std::vector<uint8_t> status_;
    std::vector<char> mark_;              // per literal code: scratch marks
    std::vector<char> seen_;              // per literal code (or variable): more scratch marks
    std::vector<int> stamp_;              // per clause: scratch stamps
    int stamp_now_;
    // Extension stack: entries of a witness literal followed by the clause,
    // each entry preceded by its length (as a literal code).
    std::vector<Lit> extension_;
    std::vector<uint64_t> extension_ids_;  // per entry, bottom up: the proof id of its clause
    std::vector<int> subsume_queue_;
    std::vector<char> touched_;           // per variable: occurrences changed since its last look
    TechniqueStats stats_[technique_count];
    Technique current_;
    int64_t budget_;                      // of the running technique
    int64_t remaining_[technique_count];  // per technique, for the rest of run()
    int64_t dense_remaining_;             // elimination's tries over the occurrence limit, the same
    int64_t formula_size_;
    uint64_t empty_id_;                   // the empty clause, once derived
    int live_clauses_;                    // stored and not removed
    int clauses_at_start_;                // live clauses when run() started

    // ---- Proof and clause store (preprocessor.cpp)
    uint64_t proofInput();
    uint64_t proofAdd(const std::vector<Lit>& lits, const std::vector<uint64_t>& hints);
    void proofRemove(uint64_t id, const std::vector<Lit>& lits);
    int storeClause(std::vector<Lit>& lits, uint64_t id);
    void removeClause(int ci);
    // Removes a clause that goes onto the extension stack.
    void removeToExtension(int ci);
    void replaceClause(int ci, std::vector<Lit>& lits, const std::vector<uint64_t>& hints);
    void deriveEmpty(const std::vector<uint64_t>& hints);
    void pushExtension(Lit witness, const std::vector<Lit>& lits, uint64_t id);
    void activeOccurrences(Lit p, std::vector<int>& out);
    void compactOccurrences();
    void touchClause(const std::vector<Lit>& lits);
    // Charges steps to the running technique; false once its budget is
    // spent or an interrupt arrived.
    bool spend(int64_t steps) {
        stats_[current_].steps += (uint64_t)steps;
        budget_ -= steps;
        return budget_ >= 0 && !interrupted();
    }
    bool interrupted() const { return interrupt != nullptr && *interrupt; }
    void startTechnique(Technique t);
    void stopTechnique(double started);

    // ---- Units (units.cpp)
    lbool litValue(Lit p) const { return value_[lit_var(p)] ^ lit_is_negated(p); }
    void assign(Lit p, uint64_t id);
    bool propagateUnits();
    bool storePending();
    // Splits `c` by the top-level assignment: its unassigned literals into
    // `lits`, the unit ids of its false ones into `hints` (the start of an
    // LRAT chain for the shortened clause).  True when a literal is true.
    bool reduceByUnits(const std::vector<Lit>& c, std::vector<Lit>& lits, std::vector<uint64_t>& hints) const;

    // ---- Subsumption (subsumption.cpp)
    void queueAllForSubsumption();
    bool subsumeAll();
    bool subsumeQueued();
    bool backwardSubsume(int ci);
    bool started_;             // run() has begun: later input clauses are stored at once
    bool full_passes_useful_;  // the last full pass removed something
    std::vector<Lit> subsume_clause_;
    std::vector<int> subsume_list_;

    // ---- Elimination (elimination.cpp)
    // Why an attempt left its variable: eliminated (or the formula found
    // unsatisfiable), never tried (no occurrences, too many on both sides),
    // a resolvent too long, too many resolvents, the budget spent.
    enum ElimOutcome { elim_done, elim_kept, elim_too_long, elim_too_many, elim_out_of_budget };
    bool eliminateVariables();
    bool eliminateInPasses();
    bool eliminateFromQueue();
    bool eliminateDense();
    void startQueue();
    bool eliminationRound(size_t allowance, std::vector<Var>& blocked);
    ElimOutcome tryEliminate(Var v, size_t allowance);
    bool hasBinary(const std::vector<int>& occurrences) const;  // a binary clause among them
    uint64_t elimCost(Var v);
    void queueForElimination(Var v);
    void replaceByResolvents(Var v, size_t count);
    bool findGate(Lit x, const std::vector<int>& pos, const std::vector<int>& neg, std::vector<char>& gate_pos,
                  std::vector<char>& gate_neg);
    bool findIte(Lit x, const std::vector<int>& pos, const std::vector<int>& neg, std::vector<char>& gate_pos,
                 std::vector<char>& gate_neg);
    bool findXor(Lit x, const std::vector<int>& pos, const std::vector<int>& neg, std::vector<char>& gate_pos,
                 std::vector<char>& gate_neg);
    std::vector<int> elim_pos_, elim_neg_;
    std::vector<std::vector<Lit>> elim_resolvents_;
    std::vector<std::pair<int, int>> elim_antecedents_;
    std::vector<int> bin_of_;  // per literal: scratch of gate detection
    std::vector<Lit> gate_marked_, elim_scratch_;
    std::vector<char> gate_pos_, gate_neg_;
    std::vector<const std::vector<Lit>*> gate_pos_view_, gate_neg_view_;
    std::vector<std::pair<int, bool>> xor_members_;   // (index, among pos) of an XOR gate's clauses
    std::vector<std::pair<uint64_t, Var>> elim_heap_;  // (occurrences when queued, variable), fewest on top
    std::vector<char> elim_queued_;                    // per variable: in elim_heap_
    std::vector<uint64_t> elim_key_;                   // per variable: its newest entry's count
    std::vector<Var> elim_neighbours_;

    // ---- Equivalences (equivalence.cpp)
    bool substituteEquivalences();
    void substitute(const std::vector<Lit>& map, const std::vector<uint64_t>& id_pos,
                    const std::vector<uint64_t>& id_neg);

    // ---- Congruence closure (congruence.cpp)
    friend class Congruence;
    bool closeCongruences();

    // ---- Parity (parity.cpp)
    // An XOR constraint: the variables (ascending) sum to `parity` modulo 2.
    // clauses[a], for every assignment a of the variables (bit i: the value
    // of vars[i]) that violates it, is the stored clause that forbids a; -1
    // for the assignments that satisfy it.
    struct Xor {
        std::vector<Var> vars;
        bool parity;
        std::vector<int> clauses;
    };
    // The XOR constraints of 3 to max_size variables that the stored
    // clauses encode completely, one clause per violating assignment.
    void findXors(int max_size, std::vector<Xor>& out);
    friend class ParityElimination;
    bool eliminateParities();

    // ---- Variable addition (addition.cpp)
    bool addVariables();
    int64_t replaceProducts(bool count_only, int64_t enough);
    int64_t growProduct(Lit l, std::vector<int>& rests, std::vector<Lit>& literals,
                        std::vector<std::vector<int>>& partner);
    Var replaceProduct(Lit l, const std::vector<int>& rests, const std::vector<Lit>& literals,
                       const std::vector<std::vector<int>>& partner);
    void additionMatches(Lit l, int ci, std::vector<std::pair<int32_t, int>>& matches);
    std::vector<int> addition_count_;   // per literal: scratch counts
    std::vector<char> addition_used_;   // per clause, while counting: in a product counted already

    // ---- Probing (probing.cpp)
    bool probeFailedLiterals();
    bool probe(Lit root, std::vector<uint64_t>& hints);
    std::vector<Lit> probe_trail_;
    std::vector<int> probe_reason_;
    std::vector<lbool> probe_value_;
};

}  // namespace Kestrix

#endif
