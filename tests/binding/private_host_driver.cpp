// A host that loads its interface library privately.  This module carries
// the stand-in host library as its own dependency: loaded with RTLD_LOCAL,
// the interface library is in the process but invisible to libraries loaded
// later, so libkestrix.so's weak references to the host operations stay
// null.  private_host_calls then loads libkestrix.so and calls the entry the
// way the host does, through every kind of host operation: argument reading,
// a raised error, model lists and the solve driver's interrupt polls.
#include <dlfcn.h>
#include <stdio.h>

#include <string>

#include "host/standin.h"

namespace {

// Pigeons into holes, one fewer hole than pigeons: unsatisfiable, and hard
// enough that the search restarts (and so polls) several times.
std::string pigeonhole(int holes) {
    auto var = [holes](int p, int h) { return std::to_string(p * holes + h + 1); };
    std::string s = "[";
    for (int p = 0; p <= holes; p++) {
        s += p > 0 ? ", [" : "[";
        for (int h = 0; h < holes; h++) s += (h > 0 ? ", " : "") + var(p, h);
        s += "]";
    }
    for (int h = 0; h < holes; h++)
        for (int p = 0; p <= holes; p++)
            for (int q = p + 1; q <= holes; q++) s += ", [-" + var(p, h) + ", -" + var(q, h) + "]";
    return s + "]";
}

struct Call {
    std::string clauses, count, model;
    const char* expected;  // as the host shows it, or <raised> / <interrupted>
    size_t errors;         // host errors raised
    bool jumps;            // errors and interrupts leave the call
    uint64_t interrupt_poll;
};

std::string outcome_text(const Standin::Outcome& o) {
    if (o.how == Standin::Outcome::raised) return "<raised>";
    if (o.how == Standin::Outcome::interrupted) return "<interrupted>";
    return Standin::show(o.value);
}

// Returns the number of calls that went wrong, each described on stderr.
int run_calls(Standin::ExternalFunction entry) {
    const std::string php = pigeonhole(6);
    const Call calls[] = {
        {"[[1, -2], [2]]", "2", "true", "[true, true]", 0, false, 0},
        {"[[1, -2], [2]]", "2", "false", "true", 0, false, 0},
        {"[[1], [-1]]", "1", "true", "NULL", 0, false, 0},
        {"[[1], 3]", "1", "false", "FAIL", 1, false, 0},
        {"[[1.5], [-1]]", "1", "false", "<raised>", 1, true, 0},
        {php, "42", "false", "false", 0, false, 0},
        {php, "42", "true", "<interrupted>", 0, true, 2},
    };
    int failures = 0;
    for (const Call& c : calls) {
        TalvoKernelVector kv = Standin::new_kernel();
        std::string problem;
        HostValue args = Standin::expseq(kv, {Standin::parse(kv, c.clauses, &problem),
                                              Standin::parse(kv, c.count, &problem),
                                              Standin::parse(kv, c.model, &problem)});
        if (c.jumps) Standin::set_raise_mode(kv, Standin::RaiseMode::jumps);
        Standin::interrupt_at_poll(kv, c.interrupt_poll);
        std::string got = outcome_text(Standin::call(kv, entry, args));
        const std::string shown = c.clauses.substr(0, 30);
        const char* what = shown.c_str();
        if (got != c.expected) {
            fprintf(stderr, "%s: answered %s, %s expected\n", what, got.c_str(), c.expected);
            failures++;
        }
        if (Standin::errors(kv).size() != c.errors) {
            fprintf(stderr, "%s: %zu host errors, %zu expected\n", what, Standin::errors(kv).size(), c.errors);
            failures++;
        }
        bool searched = c.clauses == php;
        if (searched && Standin::interrupt_polls(kv) < 2) {
            fprintf(stderr, "%s: %llu interrupt polls\n", what, (unsigned long long)Standin::interrupt_polls(kv));
            failures++;
        }
        // A call left by an interrupt leaves its solver to the host, and
        // its kernel stays with it.
        if (got != "<interrupted>") Standin::delete_kernel(kv);
    }
    return failures;
}

}  // namespace

// Loads the library at `library` (privately too) and makes the calls;
// returns the number of failures, or -1 when the entry cannot be found.
extern "C" __attribute__((visibility("default"))) int private_host_calls(const char* library) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        fprintf(stderr, "cannot load %s: %s\n", library, dlerror());
        return -1;
    }
    auto entry = (Standin::ExternalFunction)dlsym(handle, "talvoKestrix");
    if (entry == nullptr) {
        fprintf(stderr, "%s has no talvoKestrix\n", library);
        return -1;
    }
    return run_calls(entry);
}
