// talvoKestrix: the host's entry point.
//
// Arguments (an expression sequence): 1 the clauses, a list of lists of
// nonzero integers; 2 the number of variables n, an integer (low 32 bits);
// 3 whether a model is wanted, read with the host's boolean conversion;
// 4 optional parameters, either a list whose elements 5 to 16 replace the
// solver's option defaults, or a name whose boolean value sets rnd_init.
//
// Answers: the names true, false or FAIL; with a model wanted, a list of
// true/false per variable, NULL when unsatisfiable, or FAIL.
//
// A host error may not return here (the host can unwind to its own caller),
// so the work is ordered to leave nothing behind in that case: every
// argument, parameter and clause element is read and checked first, before
// the solver exists or anything is allocated; only then is the solver built
// and loaded.  A count that is not an integer, clauses or a clause that is
// not a list, a clause element that is not an integer, a literal whose
// variable is not in 1..n, or one whose literal code would not fit in 32
// bits is invalid input: a malformed argument is never read as a formula.
#include "binding/entry.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "binding/host.h"
#include "solver/conversions.h"
#include "solver/solver.h"

using namespace Kestrix;

namespace {

const char invalid_input[] = "SAT: invalid input";

// Literal codes are 2 * (v - 1) + sign in 32 bits, so no literal may name a
// variable beyond 2^30.
const int64_t largest_literal_variable = (int64_t)1 << 30;

// The per-literal arrays are sized by the largest code plus one, an int:
// this many variables is the most a solver can hold.  A larger count could
// never be met with memory and answers as memory exhaustion does.
const int largest_variable_count = (1 << 30) - 1;

// The x87 unit computes at double precision (53-bit significand) from here
// on; the long double arithmetic of the branching scores then rounds the
// same way whatever precision the host had set.  Deliberately not restored.
void set_double_precision() {
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = (uint16_t)((control & ~0x300u) | 0x200u);
    __asm__ volatile("fldcw %0" : : "m"(control));
}

// The parameter list: elements 5 to 16, each converted as its row says and
// stored into its solver field, replacing the option default.
enum Conversion { as_float, as_int, as_bool };

struct ParameterField {
    int element;
    Conversion conversion;
    double Solver::*real;
    int Solver::*integer;
    bool Solver::*flag;
};

const ParameterField parameter_table[] = {
    {5, as_float, &Solver::rnd_freq, nullptr, nullptr},
    {6, as_float, &Solver::rnd_seed, nullptr, nullptr},
    {7, as_int, nullptr, &Solver::ccmin_mode, nullptr},
    {8, as_int, nullptr, &Solver::phase_saving, nullptr},
    {9, as_bool, nullptr, nullptr, &Solver::rnd_init},
    {10, as_bool, nullptr, nullptr, &Solver::use_luby},
    {11, as_int, nullptr, &Solver::rfirst, nullptr},
    {12, as_float, &Solver::rinc, nullptr, nullptr},
    {13, as_float, &Solver::gc_frac, nullptr, nullptr},
    {14, as_float, &Solver::step_size, nullptr, nullptr},
    {15, as_float, &Solver::step_size_dec, nullptr, nullptr},
    {16, as_float, &Solver::min_step_size, nullptr, nullptr},
};
const int parameter_count = sizeof parameter_table / sizeof parameter_table[0];

// Argument 4, read before the solver exists.
struct Parameters {
    enum Source { none, list, name } source = none;
    bool rnd_init = false;  // from a name
    struct Value {
        double real;
        int integer;
        bool flag;
    } values[parameter_count] = {};
};

// Elements 1 to 4 of a parameter list are not read, nor is its length; the
// twelve are all converted, in order, before any is stored.
Parameters read_parameters(const HostInterface& host, TalvoKernelVector kernel, HostValue arg) {
    Parameters p;
    if (host.IsTalvoList(kernel, arg)) {
        p.source = Parameters::list;
        for (int i = 0; i < parameter_count; i++) {
            HostValue element = host.TalvoListSelect(kernel, arg, parameter_table[i].element);
            Parameters::Value& v = p.values[i];
            switch (parameter_table[i].conversion) {
            case as_float: v.real = host.TalvoToFloat64(kernel, element); break;
            case as_int: v.integer = low32((uint64_t)host.TalvoToMachineInt(kernel, element)); break;
            case as_bool: v.flag = host.TalvoToMachineBool(kernel, element) != 0; break;
            }
        }
    } else if (host.IsTalvoName(kernel, arg)) {
        p.source = Parameters::name;
        p.rnd_init = host.TalvoToMachineBool(kernel, arg) != 0;
    }
    return p;
}

void apply_parameters(Solver& s, const Parameters& p) {
    if (p.source == Parameters::name) {
        s.rnd_init = p.rnd_init;
    } else if (p.source == Parameters::list) {
        for (int i = 0; i < parameter_count; i++) {
            const ParameterField& f = parameter_table[i];
            switch (f.conversion) {
            case as_float: s.*f.real = p.values[i].real; break;
            case as_int: s.*f.integer = p.values[i].integer; break;
            case as_bool: s.*f.flag = p.values[i].flag; break;
            }
        }
    }
}

HostValue host_name(const HostInterface& host, TalvoKernelVector kernel, const char* text) {
    return host.ToTalvoName(kernel, text, 1);
}

// Raises the host error for an argument that cannot be read at all; should
// the raise return, the call answers FAIL.
HostValue malformed(const HostInterface& host, TalvoKernelVector kernel) {
    host.TalvoRaiseError(kernel, invalid_input);
    return host_name(host, kernel, "FAIL");
}

// Examines the clauses in the order the loader reads them (each clause up to
// its first 0).  The clauses argument and every clause must be lists: an
// integer or a name in their place (a flat list of integers, say) would read
// as no clauses or as empty ones, so it raises the host error and ends the
// examination, as a literal outside 1..n (or beyond the 32-bit codes) does;
// the answer is then FAIL.  An element that is not an integer raises the
// error too, and a raise that returns lets it be read as an integer, like
// the loader will.  Allocates nothing.
bool clauses_valid(const HostInterface& host, TalvoKernelVector kernel, HostValue clauses, int n) {
    int64_t limit = n <= 0 ? 0 : (n < largest_literal_variable ? n : largest_literal_variable);
    if (!host.IsTalvoList(kernel, clauses)) {
        host.TalvoRaiseError(kernel, invalid_input);
        return false;
    }
    int64_t clause_count = 0;
    HostValue* clause = host.TalvoGetElems(kernel, clauses, &clause_count);
    for (int64_t i = 0; i < clause_count; i++) {
        if (!host.IsTalvoList(kernel, clause[i])) {
            host.TalvoRaiseError(kernel, invalid_input);
            return false;
        }
        int64_t element_count = 0;
        HostValue* element = host.TalvoGetElems(kernel, clause[i], &element_count);
        for (int64_t j = 0; j < element_count; j++) {
            if (!host.IsTalvoInteger(kernel, element[j])) host.TalvoRaiseError(kernel, invalid_input);
            int64_t v = host.TalvoToMachineInt(kernel, element[j]);
            if (v == 0) break;
            if (v < -limit || v > limit) {
                host.TalvoRaiseError(kernel, invalid_input);
                return false;
            }
        }
    }
    return true;
}

// Hands every clause without a 0 to the solver.  The elements were checked
// by clauses_valid, so every literal names a created variable.
void load_clauses(Solver& s, const HostInterface& host, TalvoKernelVector kernel, HostValue clauses) {
    int64_t clause_count = 0;
    HostValue* clause = host.TalvoGetElems(kernel, clauses, &clause_count);
    for (int64_t i = 0; i < clause_count; i++) {
        vec<Lit> lits;
        int64_t element_count = 0;
        HostValue* element = host.TalvoGetElems(kernel, clause[i], &element_count);
        bool dropped = false;
        for (int64_t j = 0; j < element_count; j++) {
            int64_t v = host.TalvoToMachineInt(kernel, element[j]);
            if (v == 0) {
                dropped = true;
                break;
            }
            Var var = (Var)(v > 0 ? v - 1 : -v - 1);
            lits.push(make_lit(var, v < 0));
        }
        // Once the formula is unsatisfiable the solver ignores further
        // clauses itself, so the result is not looked at.
        if (!dropped) s.addClause_(lits);
    }
}

HostValue model_list(const HostInterface& host, TalvoKernelVector kernel, const Solver& s) {
    HostValue yes = host_name(host, kernel, "true");
    HostValue no = host_name(host, kernel, "false");
    int count = s.num_vars();
    HostValue list = host.TalvoListAlloc(kernel, count);
    for (int i = 0; i < count; i++) {
        uint8_t code = s.model[i].code();
        if (code == value_true.code())
            host.TalvoListAssign(kernel, list, i + 1, yes);
        else if (code == value_false.code())
            host.TalvoListAssign(kernel, list, i + 1, no);
        else
            return host_name(host, kernel, "FAIL");
    }
    return list;
}

}  // namespace

extern "C" HostValue talvoKestrix(TalvoKernelVector kernel, HostValue args) {
    // First, so that the precision is set on every way out, including a host
    // error that does not return.
    set_double_precision();
    const HostInterface& host = host_interface();

    HostValue clauses = host.TalvoExpseqSelect(kernel, args, 1);
    HostValue count = host.TalvoExpseqSelect(kernel, args, 2);
    HostValue model_flag = host.TalvoExpseqSelect(kernel, args, 3);
    HostValue options = host.TalvoExpseqSelect(kernel, args, 4);
    // A float count would be truncated and a name or a missing one read as 0.
    if (!host.IsTalvoInteger(kernel, count)) return malformed(host, kernel);
    int n = low32((uint64_t)host.TalvoToMachineInt(kernel, count));
    bool want_model = host.TalvoToMachineBool(kernel, model_flag) != 0;
    Parameters parameters = read_parameters(host, kernel, options);

    if (!clauses_valid(host, kernel, clauses, n)) return host_name(host, kernel, "FAIL");
    if (n > largest_variable_count) return host_name(host, kernel, "FAIL");

    try {
        Solver s;
        s.verbosity = 0;
        apply_parameters(s, parameters);
        for (int v = 0; v < n; v++) s.newVar(true, true);
        load_clauses(s, host, kernel, clauses);

        if (!s.simplify()) return want_model ? host.ToTalvoNULL(kernel) : host_name(host, kernel, "false");
        s.assumptions.clear();
        lbool answer = s.solve_(kernel);
        if (answer == value_true) return want_model ? model_list(host, kernel, s) : host_name(host, kernel, "true");
        if (answer == value_false) return want_model ? host.ToTalvoNULL(kernel) : host_name(host, kernel, "false");
        return host_name(host, kernel, "FAIL");
    } catch (const OutOfMemoryException&) {
        return host_name(host, kernel, "FAIL");
    }
}
