// DIMACS export of the current problem, simplified by the current assignment:
// satisfied clauses are left out, false literals are dropped, and the
// variables still present are renumbered densely from 1 in order of first
// appearance.  Assumptions are written as unit clauses before the clauses.
#include <stdio.h>
#include <stdlib.h>

#include "solver/solver.h"

namespace Kestrix {

static Var map_var(Var x, vec<Var>& var_map, Var& next_number) {
    if (var_map.size() <= x) var_map.grow_to(x + 1, -1);
    if (var_map[x] == -1) var_map[x] = next_number++;
    return var_map[x];
}

void Solver::toDimacs(FILE* out, Clause& c, vec<Var>& var_map, Var& next_number) {
    if (satisfied(c)) return;
    for (int i = 0; i < c.size(); i++)
        if (lit_value(c[i]) != value_false)
            fprintf(out, "%s%d ", lit_is_negated(c[i]) ? "-" : "", map_var(lit_var(c[i]), var_map, next_number) + 1);
    fprintf(out, "0\n");
}

void Solver::toDimacs(const char* file_name, const vec<Lit>& assumption_lits) {
    FILE* out = fopen(file_name, "w");
    if (out == nullptr) {
        fprintf(stderr, "could not open file %s\n", file_name);
        exit(1);
    }
    toDimacs(out, assumption_lits);
    fclose(out);
}

void Solver::toDimacs(FILE* out, const vec<Lit>& assumption_lits) {
    if (!ok) {
        fprintf(out, "p cnf 1 2\n1 0\n-1 0\n");
        return;
    }
    vec<Var> var_map;
    Var next_number = 0;

    // Assumption literals that name no variable (such as no_lit) have no
    // place in a formula and are left out.
    int assumption_count = 0;
    for (int i = 0; i < assumption_lits.size(); i++)
        if (lit_var(assumption_lits[i]) >= 0) assumption_count++;

    int count = 0;
    for (int i = 0; i < clauses.size(); i++)
        if (!satisfied(arena[clauses[i]])) count++;

    for (int i = 0; i < clauses.size(); i++) {
        const Clause& c = arena[clauses[i]];
        if (satisfied(c)) continue;
        for (int j = 0; j < c.size(); j++)
            if (lit_value(c[j]) != value_false) map_var(lit_var(c[j]), var_map, next_number);
    }
    for (int i = 0; i < assumption_lits.size(); i++)
        if (lit_var(assumption_lits[i]) >= 0) map_var(lit_var(assumption_lits[i]), var_map, next_number);

    count += assumption_count;
    fprintf(out, "p cnf %d %d\n", next_number, count);
    for (int i = 0; i < assumption_lits.size(); i++) {
        Lit a = assumption_lits[i];
        if (lit_var(a) < 0) continue;
        fprintf(out, "%s%d 0\n", lit_is_negated(a) ? "-" : "", map_var(lit_var(a), var_map, next_number) + 1);
    }
    for (int i = 0; i < clauses.size(); i++) toDimacs(out, arena[clauses[i]], var_map, next_number);

    if (verbosity > 0) printf("Wrote %d clauses with %d variables.\n", count, next_number);
}

}  // namespace Kestrix
