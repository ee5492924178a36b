// Fuzz target: the host entry talvoKestrix, called through the stand-in host
// the way the host calls it.
//
// An input is up to five lines of text in the host's syntax: the clauses,
// the number of variables, the model flag and the parameters (the argument
// sequence ends at the first missing or empty line, so short sequences
// occur), then a control list [raise_jumps, interrupt_poll]: whether a host
// error jumps out of the call instead of returning, and the number of the
// interrupt poll that finds an interrupt pending (0: none).  The values can
// be anything the host has: nested lists, floats, names, huge and zero
// literals, huge counts, short or odd parameter lists.  (The first 200
// interrupts of a process jump out of the call; later ones are met by a
// direct call, where the poll counts them and returns.)
//
// The expected outcome follows from the entry's rules, computed here from
// the host values with the host's own conversions: the host errors raised
// (one per clause element that is not an integer, and one for a literal
// outside 1..n, a count that is not an integer, or clauses or a clause that
// is not a list, each of which answers FAIL), and otherwise the answer, checked
// against an exhaustive search (or, over many variables, a plain solve with
// the default settings), with every model list checked against the clauses.
#include <string.h>

#include "fuzz/common.h"
#include "host/standin.h"
#include "solver/solver.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_HAVE_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_HAVE_LSAN 1
#endif
#ifdef FUZZ_HAVE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

extern "C" HostValue talvoKestrix(TalvoKernelVector kernel, HostValue args);

namespace {

using Standin::Kind;

// Counts whose low 32 bits ask for more variables than this would take
// seconds and gigabytes per call; they are skipped, not run.  Counts of 2^30
// and more answer FAIL without allocating and are run.
const int64_t affordable_variables = 1 << 16;
const int64_t largest_variable_count = (1 << 30) - 1;

std::vector<std::string> lines_of(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size && lines.size() <= 5; i++) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += (char)data[i];
    }
    if (lines.size() > 5) lines.resize(5);
    return lines;
}

HostValue element(TalvoKernelVector kv, HostValue v, int64_t i) {
    Kind k = Standin::kind_of(v);
    if (k != Kind::list && k != Kind::expseq) return Standin::null(kv);
    const auto& e = Standin::elements_of(v);
    return i >= 1 && (size_t)i <= e.size() ? e[(size_t)i - 1] : Standin::null(kv);
}

const std::vector<HostValue>& elements(HostValue v) {
    static const std::vector<HostValue> none;
    Kind k = Standin::kind_of(v);
    return k == Kind::list || k == Kind::expseq ? Standin::elements_of(v) : none;
}

struct Expected {
    int raises = 0;          // host errors raised before the outcome
    bool raised = false;     // a jumping error ends the call
    bool fail = false;       // the answer is FAIL without solving
    fuzz::Clauses clauses;   // the clauses the solver is given
};

// What the entry must do with these arguments, short of solving.
Expected expect(TalvoKernelVector kv, HostValue count, HostValue clauses, int n, bool raise_jumps) {
    Expected x;
    // One host error, then the call is over: left by the raise, or FAIL.
    auto invalid = [&x, raise_jumps]() {
        x.raises++;
        x.raised = raise_jumps;
        x.fail = !raise_jumps;
        return x;
    };
    if (Standin::kind_of(count) != Kind::integer || Standin::kind_of(clauses) != Kind::list) return invalid();
    const int64_t limit = n <= 0 ? 0 : (n < ((int64_t)1 << 30) ? n : (int64_t)1 << 30);
    for (HostValue c : elements(clauses)) {
        if (Standin::kind_of(c) != Kind::list) return invalid();
        std::vector<int> lits;
        bool dropped = false;
        for (HostValue e : elements(c)) {
            if (Standin::kind_of(e) != Kind::integer) {
                x.raises++;
                if (raise_jumps) {
                    x.raised = true;
                    return x;
                }
            }
            int64_t v = TalvoToMachineInt(kv, e);
            if (v == 0) {
                dropped = true;
                break;
            }
            if (v < -limit || v > limit) return invalid();
            lits.push_back((int)v);
        }
        if (!dropped) x.clauses.push_back(lits);
    }
    if (n > largest_variable_count) x.fail = true;
    return x;
}

// Satisfiability of the clauses as the engine's default settings see them,
// for formulas over too many variables to search exhaustively.
bool default_solve(const fuzz::Clauses& f, int n) {
    using namespace Kestrix;
    Solver s;
    for (int v = 0; v < n; v++) s.newVar(true, true);
    for (const auto& c : f) {
        vec<Lit> lits;
        for (int l : c) lits.push(make_lit(abs(l) - 1, l < 0));
        s.addClause_(lits);
    }
    lbool r = s.simplify() ? s.solve_(nullptr) : value_false;
    FUZZ_CHECK(r != value_undef, "the default solve gave no answer");
    return r == value_true;
}

void check_call(TalvoKernelVector kv, const std::vector<std::string>& lines) {
    std::vector<HostValue> args;
    for (size_t i = 0; i < 4 && i < lines.size() && !lines[i].empty(); i++) {
        std::string problem;
        HostValue v = Standin::parse(kv, lines[i], &problem);
        if (v == nullptr) return;  // not a host value: nothing to call with
        args.push_back(v);
    }
    bool raise_jumps = false;
    uint64_t interrupt_poll = 0;
    if (lines.size() > 4 && !lines[4].empty()) {
        std::string problem;
        HostValue control = Standin::parse(kv, lines[4], &problem);
        if (control == nullptr) return;
        raise_jumps = TalvoToMachineBool(kv, element(kv, control, 1)) != 0;
        int64_t poll = TalvoToMachineInt(kv, element(kv, control, 2));
        interrupt_poll = poll > 0 ? (uint64_t)poll : 0;
    }
    HostValue seq = Standin::expseq(kv, args);
    HostValue clauses = element(kv, seq, 1);
    int n = (int)(uint32_t)(uint64_t)TalvoToMachineInt(kv, element(kv, seq, 2));
    bool want_model = TalvoToMachineBool(kv, element(kv, seq, 3)) != 0;
    if (n > affordable_variables && n <= largest_variable_count) return;

    // A call ended by an interrupt leaves its solver to the host by design:
    // what it allocated is not a leak, but it stays.  So that a long
    // campaign does not pile up abandoned solvers, only the first few
    // interrupts of a process jump; after them the call is made directly,
    // outside the host's call mechanism, where a poll counts the interrupt
    // and returns (and an error returns as well).
    static int jumps_left = 200;
    const bool direct = interrupt_poll != 0 && jumps_left == 0;
    if (interrupt_poll != 0 && !direct) jumps_left--;
    if (direct) raise_jumps = false;

    Expected x = expect(kv, element(kv, seq, 2), clauses, n, raise_jumps);
    Standin::set_raise_mode(kv, raise_jumps ? Standin::RaiseMode::jumps : Standin::RaiseMode::returns);
    Standin::interrupt_at_poll(kv, interrupt_poll);

    Standin::Outcome o{Standin::Outcome::answered, nullptr};
    if (direct) {
        o.value = talvoKestrix(kv, seq);
    } else {
#ifdef FUZZ_HAVE_LSAN
        if (interrupt_poll != 0) __lsan_disable();
#endif
        o = Standin::call(kv, talvoKestrix, seq);
#ifdef FUZZ_HAVE_LSAN
        if (interrupt_poll != 0) __lsan_enable();
#endif
    }

    const std::string shown = o.how == Standin::Outcome::answered ? Standin::show(o.value) : "";
    const char* answer = shown.c_str();
    const auto& errors = Standin::errors(kv);
    FUZZ_CHECK((int)errors.size() == x.raises, "%zu host errors, %d expected", errors.size(), x.raises);
    for (const std::string& e : errors) FUZZ_CHECK(e == "SAT: invalid input", "host error '%s'", e.c_str());
    const uint64_t polls = Standin::interrupt_polls(kv);

    if (x.raised) {
        FUZZ_CHECK(o.how == Standin::Outcome::raised, "a jumping host error did not end the call (%s)", answer);
        FUZZ_CHECK(polls == 0, "%llu polls before the error", (unsigned long long)polls);
        return;
    }
    FUZZ_CHECK(o.how != Standin::Outcome::raised, "raised without an invalid element");
    if (x.fail) {
        FUZZ_CHECK(o.how == Standin::Outcome::answered && shown == "FAIL", "answer %s, FAIL expected", answer);
        FUZZ_CHECK(polls == 0, "%llu polls without a search", (unsigned long long)polls);
        return;
    }
    if (o.how == Standin::Outcome::interrupted) {
        FUZZ_CHECK(interrupt_poll != 0 && polls == interrupt_poll, "interrupted at poll %llu of %llu",
                   (unsigned long long)polls, (unsigned long long)interrupt_poll);
        return;
    }
    if (direct)
        FUZZ_CHECK(Standin::interrupts_taken(kv) == (polls >= interrupt_poll ? 1u : 0u),
                   "%llu interrupts taken in %llu polls, pending at poll %llu",
                   (unsigned long long)Standin::interrupts_taken(kv), (unsigned long long)polls,
                   (unsigned long long)interrupt_poll);
    else
        FUZZ_CHECK(interrupt_poll == 0 || polls < interrupt_poll, "poll %llu passed without the interrupt",
                   (unsigned long long)interrupt_poll);

    const int vars = n > 0 ? n : 0;
    const bool sat = fuzz::occurring_variables(x.clauses) <= 16 ? fuzz::brute_force(x.clauses)
                                                                 : default_solve(x.clauses, vars);
    if (!want_model) {
        FUZZ_CHECK(shown == (sat ? "true" : "false"), "answer %s, %s expected", answer, sat ? "true" : "false");
        return;
    }
    if (!sat) {
        FUZZ_CHECK(shown == "NULL", "answer %s, NULL expected", answer);
        return;
    }
    FUZZ_CHECK(Standin::kind_of(o.value) == Kind::list, "answer %s, a model list expected", answer);
    const auto& model = Standin::elements_of(o.value);
    FUZZ_CHECK(model.size() == (size_t)vars, "a model of %zu values for %d variables", model.size(), vars);
    std::vector<bool> value((size_t)vars + 1, false);
    for (int v = 1; v <= vars; v++) {
        HostValue e = model[(size_t)v - 1];
        FUZZ_CHECK(Standin::kind_of(e) == Kind::name &&
                       (Standin::text_of(e) == "true" || Standin::text_of(e) == "false"),
                   "model entry %d is %s", v, Standin::show(e).c_str());
        value[(size_t)v] = Standin::text_of(e) == "true";
    }
    FUZZ_CHECK(fuzz::satisfies(x.clauses, value), "the model does not satisfy the clauses");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (memchr(data, '\0', size) != nullptr) return 0;  // host text has no NUL
    TalvoKernelVector kv = Standin::new_kernel();
    check_call(kv, lines_of(data, size));
    Standin::delete_kernel(kv);
    return 0;
}
