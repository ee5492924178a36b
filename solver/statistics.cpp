// The statistics table's readers: the engine's counters from a solver, the
// sums of a portfolio's records, and lookup by name for the C interface.
#include "solver/statistics.h"

#include <stdio.h>

#include <type_traits>
#include <vector>

#include "solver/solver.h"

namespace Kestrix {

// Expands the header's row lists into name tables and into code that copies a solver's members
// into plain records. Those records can then be summed over workers. Lookup by name and by index
// both go through visit, so they see the same rows in the same order, and the double rows are left
// out of both.
#define KESTRIX_TECHNIQUE_NAME_(t) #t,
const char* const technique_names[technique_count] = {KESTRIX_TECHNIQUES(KESTRIX_TECHNIQUE_NAME_)};
// Adjacent literals join, so units gives "preprocess units"; entries follow the list's order, as
// the technique_ constants do.
#define KESTRIX_PREPROCESS_GROUP_(t) "preprocess " #t,
const char* const Statistics::preprocess_groups[technique_count] = {KESTRIX_TECHNIQUES(KESTRIX_PREPROCESS_GROUP_)};
#define KESTRIX_INPROCESS_GROUP_(t) "inprocess " #t,
const char* const Statistics::inprocess_groups[technique_count] = {KESTRIX_TECHNIQUES(KESTRIX_INPROCESS_GROUP_)};

SearchCounters Statistics::countersOf(const Solver& s) {
    SearchCounters c;
#define KESTRIX_COPY_(type, field, name, unit) c.field = s.field;
    KESTRIX_SEARCH_STATISTICS(KESTRIX_COPY_)
#undef KESTRIX_COPY_
    return c;
}

FormulaGauges Statistics::formulaOf(const Solver& s) {
    FormulaGauges g;
// The row expressions mention s literally, so the parameter must keep that name.
#define KESTRIX_READ_(field, name, unit, expression) g.field = (expression);
    KESTRIX_FORMULA_STATISTICS(KESTRIX_READ_)
#undef KESTRIX_READ_
    return g;
}

void Statistics::add(const Statistics& other) {
    parts |= other.parts;
    engine.add(other.engine);
    for (int t = 0; t < technique_count; t++) {
        preprocess[t].add(other.preprocess[t]);
        inprocess_techniques[t].add(other.inprocess_techniques[t]);
    }
    inprocess.add(other.inprocess);
    drive.add(other.drive);
    exchange.add(other.exchange);
    pipeline.add(other.pipeline);
}

bool Statistics::find(const std::string& name, uint64_t& value) const {
    bool found = false;
    // The visit cannot stop early, so found keeps the first match. The body is compiled for double
    // rows too, hence the cast; value stays untouched when nothing matches.
    visit([&](Part, const char*, const std::string& row, const char*, auto v) {
        if (std::is_same<decltype(v), uint64_t>::value && !found && row == name) {
            value = (uint64_t)v;
            found = true;
        }
    });
    return found;
}

std::string statisticLabel(const std::string& name) {
    std::string label = name;
    for (char& c : label)
        if (c == '_') c = ' ';
    return label;
}

void appendStatistic(std::string& list, const std::string& name, uint64_t value) {
    if (!list.empty()) list += ", ";
    list += std::to_string((unsigned long long)value) + " " + statisticLabel(name);
}

// Chosen by the value's type; an int argument would be ambiguous between the two overloads.
void appendStatistic(std::string& list, const std::string&, double seconds) {
    char text[64];
    snprintf(text, sizeof text, "%.3f s", seconds);
    if (!list.empty()) list += ", ";
    list += text;
}

const char* Statistics::counterName(int i) {
    // Built once, on the first call, from an empty record, since names do not depend on values.
    // The vector never changes afterwards, so returned pointers stay valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        Statistics().visit([&](Part, const char*, const std::string& row, const char*, auto v) {
            if (std::is_same<decltype(v), uint64_t>::value) all.push_back(row);
        });
        return all;
    }();
    return i >= 0 && i < (int)names.size() ? names[(size_t)i].c_str() : nullptr;
}

}  // namespace Kestrix
