// Gives a preprocessor the variables and clauses of a test formula, in order.
#ifndef KESTRIX_TESTS_PREPROCESS_FEED_H
#define KESTRIX_TESTS_PREPROCESS_FEED_H

#include "preprocess/preprocessor.h"
#include "tests/support/formulas.h"

namespace kt {

inline void feed(Kestrix::Preprocessor& pre, const Formula& f) {
    for (int i = 0; i < f.vars; i++) pre.newVar();
    for (const Clause& c : f.clauses) {
        Kestrix::vec<Kestrix::Lit> ps;
        for (int l : c) ps.push(to_lit(l));
        pre.addClause(ps);
    }
}

}  // namespace kt

#endif
