// Shared by the proof tests: a formula of the test toolkit as the checker
// reads it, and a solve that writes its proof into a string.
#ifndef KESTRIX_TESTS_PROOF_PROOF_SUPPORT_H
#define KESTRIX_TESTS_PROOF_PROOF_SUPPORT_H

#include <functional>
#include <string>

#include "proof/checker.h"
#include "proof/proof.h"
#include "tests/support/formulas.h"

namespace kt {

inline Kestrix::CheckFormula to_check(const Formula& f) {
    Kestrix::CheckFormula c;
    c.variables = f.vars;
    for (const Clause& clause : f.clauses) {
        c.literals.insert(c.literals.end(), clause.begin(), clause.end());
        c.literals.push_back(0);
        c.clauses++;
    }
    return c;
}

const Kestrix::Proof::Format all_formats[] = {Kestrix::Proof::Format::drat_binary, Kestrix::Proof::Format::drat_text,
                                              Kestrix::Proof::Format::lrat};

inline const char* format_name(Kestrix::Proof::Format f) {
    return f == Kestrix::Proof::Format::drat_binary ? "binary DRAT"
           : f == Kestrix::Proof::Format::drat_text ? "text DRAT"
                                                    : "LRAT";
}

// A proof sink that appends every byte written to `out`.
inline std::function<bool(const char*, size_t)> append_to(std::string& out) {
    return [&out](const char* bytes, size_t n) {
        out.append(bytes, n);
        return true;
    };
}

struct ProofRun {
    Kestrix::lbool answer;
    std::string proof;
    uint64_t conflicts, decisions, propagations;
};

// Solves f with a proof in the given format attached (or none when
// with_proof is false), after setup has adjusted the solver.
inline ProofRun solve_with_proof(const Formula& f, Kestrix::Proof::Format format, bool with_proof = true,
                                 const std::function<void(Kestrix::Solver&)>& setup = nullptr) {
    ProofRun run;
    Kestrix::Proof proof(append_to(run.proof), format);
    Kestrix::Solver s;
    if (with_proof) s.proof = &proof;
    if (setup) setup(s);
    load(s, f);
    run.answer = solve(s);
    proof.flush();
    run.conflicts = s.conflicts;
    run.decisions = s.decisions;
    run.propagations = s.propagations;
    return run;
}

inline Kestrix::CheckResult check(const Formula& f, const ProofRun& run, Kestrix::Proof::Format format,
                                  bool require_empty = true) {
    return format == Kestrix::Proof::Format::lrat ? Kestrix::check_lrat(to_check(f), run.proof, require_empty)
                                                  : Kestrix::check_drat(to_check(f), run.proof, require_empty);
}

}  // namespace kt

#endif
