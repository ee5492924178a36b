// Driving Kestrix::Solver from C++: build a small formula, solve it, then
// solve it again under assumptions and read the final conflict.
//
// Build against the library:
//   g++ -std=c++17 -I<kestrix> solve.cpp -L<kestrix>/build -lkestrix -Wl,-rpath,<kestrix>/build
#include <stdio.h>

#include <initializer_list>

#include "solver/solver.h"

using namespace Kestrix;

static void add(Solver& s, std::initializer_list<int> clause) {
    vec<Lit> lits;
    for (int l : clause) lits.push(make_lit(l > 0 ? l - 1 : -l - 1, l < 0));
    s.addClause_(lits);
}

int main() {
    Solver s;
    for (int i = 0; i < 3; i++) s.newVar(true, true);
    add(s, {1, 2});    // x1 or x2
    add(s, {-1, 3});   // x1 implies x3
    add(s, {-2, 3});   // x2 implies x3

    if (!s.simplify() || s.solve_(nullptr) != value_true) return 1;
    printf("model:");
    for (int v = 0; v < s.num_vars(); v++) printf(" %s%d", s.model[v] == value_true ? "" : "-", v + 1);
    printf("\n");

    // Assume -x3: then neither x1 nor x2 can hold.
    s.assumptions.push(make_lit(2, true));
    if (s.solve_(nullptr) != value_false) return 1;
    printf("unsatisfiable under -x3; conflict:");
    for (int i = 0; i < s.conflict.size(); i++)
        printf(" %s%d", lit_is_negated(s.conflict[i]) ? "-" : "", lit_var(s.conflict[i]) + 1);
    printf("\n");
    return s.ok ? 0 : 1;  // a conflict under assumptions leaves the solver usable
}
