// Fuzz target: the proof writer together with the independent checker.
//
// An input decodes to a small formula (at most 12 variables), solver
// settings that restart, forget and collect often, a proof format, and a
// few solves: some under assumptions, with clauses added between them in
// the DRAT formats (an LRAT proof numbers the input clauses once, so there
// all clauses come first), and a last solve without assumptions.
//
// Every answer is checked against an exhaustive search: a model must
// satisfy the clauses and the assumptions, the failed assumptions of an
// answer under assumptions must be unsatisfiable with the formula.  The
// proof must be written without error and must check: with the empty
// clause when the formula is unsatisfiable, and every step sound when it
// is not.
#include "fuzz/common.h"
#include "proof/checker.h"
#include "proof/proof.h"
#include "solver/hooks.h"
#include "solver/solver.h"

using namespace Kestrix;

namespace {

const int max_vars = 12;

// At every restart, now and then, reduces the learnt clauses and collects
// the arena, which small formulas would otherwise never reach: both write
// deletions into the proof.
struct Churn : SearchHooks {
    uint32_t pattern = 0;
    uint32_t restarts = 0;
    void restarted(Solver& s) override {
        restarts++;
        if ((pattern >> (restarts % 32)) & 1) {
            s.reduceDB();
            if (restarts % 3 == 0) s.garbageCollect();
        }
    }
};

void add(Solver& s, const std::vector<int>& c) {
    vec<Lit> lits;
    for (int l : c) lits.push(make_lit(abs(l) - 1, l < 0));
    s.addClause_(lits);
}

std::vector<int> random_clause(fuzz::Bytes& in, int n) {
    std::vector<int> c(in.below(6));
    for (int& l : c) l = (int)(1 + in.below((uint32_t)n)) * (in.flag() ? -1 : 1);
    return c;
}

void configure(Solver& s, fuzz::Bytes& in) {
    s.use_luby = in.flag();
    s.rfirst = 1 + (int)in.below(20);
    s.rinc = 1.1 + in.below(20) / 10.0;
    s.ccmin_mode = (int)in.below(3);
    s.phase_saving = (int)in.below(3);
    static const double frequencies[] = {0.0, 0.0, 0.1, 0.5};
    s.rnd_freq = frequencies[in.below(4)];
    s.rnd_seed = 1 + in.below(1000);
    s.rnd_init = in.flag();
    s.gc_frac = in.flag() ? 0.01 : 0.2;
}

// One solve under the assumptions, checked against the truth.
lbool solve_checked(Solver& s, const fuzz::Clauses& clauses, const std::vector<int>& assumed) {
    s.assumptions.clear();
    for (int l : assumed) s.assumptions.push(make_lit(abs(l) - 1, l < 0));
    // A formula found unsatisfiable by simplify is never solved, and the
    // conflict of an earlier solve is then no answer.
    const bool solved = s.simplify();
    lbool r = solved ? s.solve_(nullptr) : value_false;
    FUZZ_CHECK(r != value_undef, "no answer without a budget");
    const bool sat = fuzz::brute_force(clauses, assumed);
    FUZZ_CHECK((r == value_true) == sat, "answer %s, the truth is %s, under %zu assumptions",
               r == value_true ? "SAT" : "UNSAT", sat ? "SAT" : "UNSAT", assumed.size());
    if (r == value_true) {
        std::vector<bool> value((size_t)s.num_vars() + 1);
        for (Var v = 0; v < s.num_vars(); v++) {
            FUZZ_CHECK(s.model[v] == value_true || s.model[v] == value_false, "model value of %d undefined", v + 1);
            value[(size_t)v + 1] = s.model[v] == value_true;
        }
        FUZZ_CHECK(fuzz::satisfies(clauses, value), "the model does not satisfy the clauses");
        for (int l : assumed) FUZZ_CHECK(value[(size_t)abs(l)] == (l > 0), "assumption %d false in the model", l);
    } else if (solved && s.conflict.size() > 0) {
        // The conflict holds complements of assumptions; together they are
        // unsatisfiable with the formula.
        std::vector<int> failed;
        for (int i = 0; i < s.conflict.size(); i++) {
            Lit p = s.conflict[i];
            int l = lit_is_negated(p) ? lit_var(p) + 1 : -(lit_var(p) + 1);
            bool assumption = false;
            for (int a : assumed) assumption = assumption || a == l;
            FUZZ_CHECK(assumption, "conflict literal %d is no assumption's complement", -l);
            failed.push_back(l);
        }
        FUZZ_CHECK(!fuzz::brute_force(clauses, failed), "the failed assumptions are satisfiable with the formula");
    } else {
        FUZZ_CHECK(!fuzz::brute_force(clauses), "UNSAT without failed assumptions, but the formula is satisfiable");
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Bytes in(data, size);
    static const Proof::Format formats[] = {Proof::Format::drat_binary, Proof::Format::drat_text,
                                            Proof::Format::lrat};
    const Proof::Format format = formats[in.below(3)];
    const bool lrat = format == Proof::Format::lrat;

    std::string bytes;
    Proof proof(
        [&bytes](const char* b, size_t n) {
            bytes.append(b, n);
            return true;
        },
        format);
    Churn churn;
    Solver s;
    s.proof = &proof;
    s.hooks = &churn;
    configure(s, in);
    churn.pattern = (uint32_t)in.below(1u << 16) * 65537u;

    const int n = 1 + (int)in.below(max_vars);
    for (int v = 0; v < n; v++) s.newVar(true, true);
    fuzz::Clauses clauses;
    const int rounds = 1 + (int)in.below(4);
    for (int round = 0; round < rounds; round++) {
        // LRAT: every clause before the first solve.
        if (round == 0 || !lrat) {
            int count = (int)in.below(round == 0 ? 80 : 12);
            for (int i = 0; i < count; i++) {
                clauses.push_back(random_clause(in, n));
                add(s, clauses.back());
            }
        }
        std::vector<int> assumed;
        if (round + 1 < rounds) {
            assumed.resize(1 + in.below(4));
            for (int& l : assumed) l = (int)(1 + in.below((uint32_t)n)) * (in.flag() ? -1 : 1);
        }
        solve_checked(s, clauses, assumed);
    }
    FUZZ_CHECK(proof.flush(), "the proof was not written: %s", proof.error());

    CheckFormula formula;
    formula.variables = n;
    for (const auto& c : clauses) {
        formula.literals.insert(formula.literals.end(), c.begin(), c.end());
        formula.literals.push_back(0);
        formula.clauses++;
    }
    const bool unsat = !fuzz::brute_force(clauses);
    CheckResult r = lrat ? check_lrat(formula, bytes, unsat) : check_drat(formula, bytes, unsat);
    FUZZ_CHECK(r.valid, "the %s proof does not check (%s): %s", lrat ? "LRAT" : "DRAT", unsat ? "UNSAT" : "SAT",
               r.reason.c_str());
    return 0;
}
