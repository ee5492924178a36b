// The statistics table: every counter has one name, every name reads its
// counter, and a portfolio's sums are the sums of its records.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "solver/solver.h"
#include "solver/statistics.h"
#include "tests/support/formulas.h"

using namespace Kestrix;

// Two tests fill Statistics records by hand from solvers that have just refuted pigeonhole
// formulas, then compare what the record reports with the solvers' own fields. The first goes
// through lookup by name, the second through add, which merges one record into another.
TEST(Statistics, NamesAreUniqueAndReadTheirCounters) {
    Solver s;
    kt::load(s, kt::pigeonhole(6, 5));
    ASSERT_EQ(kt::solve(s), value_false);
    Statistics st;
    st.engine = Statistics::countersOf(s);
    st.formula = Statistics::formulaOf(s);
    // Set by hand to distinct nonzero values, so the lookups below can tell these counters from
    // untouched ones.
    st.drive.walk_flips = 17;
    st.preprocess[technique_elimination].clauses_added = 5;

    std::set<std::string> names;
    int rows = 0;
    // Rows are numbered from 0 and a null name ends the table, so rows finishes as the row count.
    for (const char* name; (name = Statistics::counterName(rows)) != nullptr; rows++) {
        EXPECT_TRUE(names.insert(name).second) << "two rows named " << name;
        uint64_t value = 0;
        EXPECT_TRUE(st.find(name, value)) << name;
    }
    EXPECT_GT(rows, 60);
    uint64_t value = 0;
    EXPECT_FALSE(st.find("walk_seconds", value));  // seconds are not counters
    EXPECT_FALSE(st.find("no_such_counter", value));

    // The 5 and 0 rows read the same field for two techniques, so a lookup that ignored the
    // technique would fail one of them.
    const struct {
        const char* name;
        uint64_t expected;
    } reads[] = {
        {"solves", s.solves},
        {"restarts", s.starts},
        {"conflicts", s.conflicts},
        {"learnt_clauses", s.learnt_clauses},
        {"reductions", s.reductions},
        {"garbage_collections", s.collections},
        {"variables", (uint64_t)s.num_vars()},
        {"learnt_literals", s.learnt_literals},
        {"fixed_variables", (uint64_t)s.num_assigns()},
        {"walk_flips", 17},
        {"preprocess_elimination_clauses_added", 5},
        {"preprocess_units_clauses_added", 0},
    };
    // A failed lookup stops the test, since value may still hold the previous row's number.
    for (const auto& r : reads) {
        ASSERT_TRUE(st.find(r.name, value)) << r.name;
        EXPECT_EQ(value, r.expected) << r.name;
    }
}

TEST(Statistics, SumsAddEveryCounterButTheFormulaSize) {
    Solver a, b;
    kt::load(a, kt::pigeonhole(5, 4));
    kt::load(b, kt::pigeonhole(6, 5));
    ASSERT_EQ(kt::solve(a), value_false);
    ASSERT_EQ(kt::solve(b), value_false);
    Statistics x, y;
    x.engine = Statistics::countersOf(a);
    x.formula = Statistics::formulaOf(a);
    y.engine = Statistics::countersOf(b);
    y.formula = Statistics::formulaOf(b);
    y.exchange.imported = 3;
    // Only y carries this bit, so finding it in x afterwards shows that add merges parts.
    y.parts |= Statistics::exchanging;
    x.add(y);
    EXPECT_EQ(x.engine.conflicts, a.conflicts + b.conflicts);
    EXPECT_EQ(x.engine.propagations, a.propagations + b.propagations);
    EXPECT_EQ(x.exchange.imported, 3u);
    // The two formulas differ in size, so either summing or taking y's count would fail here.
    EXPECT_EQ(x.formula.variables, (uint64_t)a.num_vars());
    EXPECT_NE(x.parts & Statistics::exchanging, 0u);
}
