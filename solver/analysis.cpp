// Conflict analysis: first-UIP learning with clause minimisation.
//
// analyze resolves backwards along the trail from the conflicting clause
// until one literal of the conflict level remains (the first unique
// implication point), then removes literals implied by the rest (basic or
// recursive minimisation) and, with shrinking, replaces the literals of a
// lower level by the one literal that implies them (solver/shrinking.cpp).  On the way it feeds the branching heuristic:
// every variable met in the resolution counts as having participated, and
// every variable met only in the reasons of the learnt clause's literals
// counts as having almost participated (with reason_bump the exponential
// scores and the queue bump those too).  Learnt clauses passed through get
// their LBD recounted, unless it is already 2 or less.
//
// analyzeFinal expresses a failed assumption in terms of the assumptions that
// imply it.
#include "solver/solver.h"

namespace Kestrix {

// The number of distinct decision levels among a clause's literals, by the
// levels recorded in vardata.  Stamping the levels with a fresh counter value
// makes this one pass with nothing to clear afterwards.
int Solver::count_levels(const Clause& c) {
    lbd_stamp++;
    int n = 0;
    for (int k = 0; k < c.size(); k++) {
        int lvl = level(lit_var(c[k]));
        if (level_stamp[lvl] != lbd_stamp) {
            level_stamp[lvl] = lbd_stamp;
            n++;
        }
    }
    return n;
}

void Solver::analyze(ClauseRef confl, vec<Lit>& out_learnt, int& out_btlevel) {
    int pathC = 0;
    Lit p = no_lit;
    int index = trail.size() - 1;
    out_learnt.push(lit_from_code(0));  // the asserting literal goes here

    do {
        assert(confl != no_clause);
        Clause& c = arena[confl];

        if (c.learnt()) {
            if (arena.tier_words)
                use_learnt(confl);
            else if (c.lbd() > 2)
                c.set_lbd(count_levels(c));
        }

        for (int k = (p == no_lit) ? 0 : 1; k < c.size(); k++) {
            Lit q = c[k];
            Var x = lit_var(q);
            if (!seen[x] && level(x) > 0) {
                participated[x]++;
                if (vsids_bumping) bumpScore(x);
                if (queue_bumping) queue_bumped.push(x);
                seen[x] = 1;
                if (level(x) >= decision_level())
                    pathC++;
                else
                    out_learnt.push(q);
            }
        }

        while (!seen[lit_var(trail[index])]) index--;
        p = trail[index];
        index--;
        confl = reason(lit_var(p));
        seen[lit_var(p)] = 0;
        pathC--;
    } while (pathC > 0);
    out_learnt[0] = negate(p);

    // Every literal marked so far is unmarked at the end.
    out_learnt.copy_to(to_clear);

    int i, j;
    if (ccmin_mode == 2) {
        uint32_t abstract_levels = 0;
        for (i = 1; i < out_learnt.size(); i++) abstract_levels |= abstract_level(lit_var(out_learnt[i]));
        for (i = j = 1; i < out_learnt.size(); i++)
            if (reason(lit_var(out_learnt[i])) == no_clause || !litRedundant(out_learnt[i], abstract_levels))
                out_learnt[j++] = out_learnt[i];
    } else if (ccmin_mode == 1) {
        for (i = j = 1; i < out_learnt.size(); i++) {
            ClauseRef r = reason(lit_var(out_learnt[i]));
            if (r == no_clause) {
                out_learnt[j++] = out_learnt[i];
                continue;
            }
            const Clause& c = arena[r];
            for (int k = 1; k < c.size(); k++) {
                Var v = lit_var(c[k]);
                if (!seen[v] && level(v) > 0) {
                    out_learnt[j++] = out_learnt[i];
                    break;
                }
            }
        }
    } else {
        i = j = out_learnt.size();
    }
    analyzed_literals += out_learnt.size();
    out_learnt.shrink_by(i - j);
    minimized_literals += out_learnt.size();
    if (tech.shrink) shrinkLearnt(out_learnt);

    // Backjump to the highest level among the other literals; the first
    // literal of that level goes to position 1 so that it is watched.
    if (out_learnt.size() == 1) {
        out_btlevel = 0;
    } else {
        int max_i = 1;
        for (int k = 2; k < out_learnt.size(); k++)
            if (level(lit_var(out_learnt[k])) > level(lit_var(out_learnt[max_i]))) max_i = k;
        Lit tmp = out_learnt[max_i];
        out_learnt[max_i] = out_learnt[1];
        out_learnt[1] = tmp;
        out_btlevel = level(lit_var(tmp));
    }

    // Almost conflict: variables in the reasons of the learnt clause's
    // literals that took no part in the resolution.  No level test here:
    // level-0 variables count too.
    const int first_almost = to_clear.size();
    seen[lit_var(p)] = 1;
    for (int k = out_learnt.size() - 1; k >= 0; k--) {
        ClauseRef r = reason(lit_var(out_learnt[k]));
        if (r == no_clause) continue;
        const Clause& c = arena[r];
        for (int m = 0; m < c.size(); m++) {
            Lit l = c[m];
            if (!seen[lit_var(l)]) {
                seen[lit_var(l)] = 1;
                almost_participated[lit_var(l)]++;
                to_clear.push(l);
            }
        }
    }
    // With reason_bump the exponential scores and the queue bump them as
    // well (those above level 0), in the order they were met: where the
    // clause's literals were set false by binary clauses, as by the
    // at-most-one constraints of a direct encoding, the variables of the
    // reasons are the true assignments behind them: decided again by their
    // saved phases they set what the conflict rested on, where a decision
    // on a clause variable would only set one more value false.  A pass of
    // its own, so that the loop above stays as it is without the option.
    if (tech.reason_bump)
        for (int k = first_almost; k < to_clear.size(); k++) {
            Var x = lit_var(to_clear[k]);
            if (level(x) == 0) continue;
            if (vsids_bumping) bumpScore(x);
            if (queue_bumping) queue_bumped.push(x);
        }

    for (int k = 0; k < to_clear.size(); k++) seen[lit_var(to_clear[k])] = 0;
}

// Is p implied by the other literals of the learnt clause?  Depth-first over
// reasons; a literal whose level cannot occur in the clause (by the
// abstraction of its levels) or that is a decision ends the search at once.
bool Solver::litRedundant(Lit p, uint32_t abstract_levels) {
    minimize_stack.clear();
    minimize_stack.push(p);
    int top = to_clear.size();
    while (minimize_stack.size() > 0) {
        Lit q = minimize_stack.last();
        minimize_stack.pop();
        assert(reason(lit_var(q)) != no_clause);
        const Clause& c = arena[reason(lit_var(q))];
        for (int i = 1; i < c.size(); i++) {
            Lit l = c[i];
            Var v = lit_var(l);
            if (seen[v] || level(v) == 0) continue;
            if (reason(v) != no_clause && (abstract_level(v) & abstract_levels) != 0) {
                seen[v] = 1;
                minimize_stack.push(l);
                to_clear.push(l);
            } else {
                for (int j = top; j < to_clear.size(); j++) seen[lit_var(to_clear[j])] = 0;
                to_clear.shrink_by(to_clear.size() - top);
                return false;
            }
        }
    }
    return true;
}

void Solver::analyzeFinal(Lit p, vec<Lit>& out_conflict) {
    out_conflict.clear();
    out_conflict.push(p);
    if (decision_level() == 0) return;

    seen[lit_var(p)] = 1;
    for (int i = trail.size() - 1; i >= level_begin[0]; i--) {
        Var x = lit_var(trail[i]);
        if (!seen[x]) continue;
        if (reason(x) == no_clause) {
            assert(level(x) > 0);
            out_conflict.push(negate(trail[i]));
        } else {
            const Clause& c = arena[reason(x)];
            for (int j = 1; j < c.size(); j++)
                if (level(lit_var(c[j])) > 0) seen[lit_var(c[j])] = 1;
        }
        seen[x] = 0;
    }
    seen[lit_var(p)] = 0;
}

}  // namespace Kestrix
