// kestrix-check FORMULA PROOF [--lrat]
//
// Checks a proof of unsatisfiability of a DIMACS formula: DRAT (binary or
// text, recognised by its first bytes) by default, LRAT with --lrat.  Both
// files may be compressed with gzip, xz, bzip2 or zstd.  Prints "s VERIFIED" and exits
// 0 when the proof is valid; prints "s NOT VERIFIED" and one line saying
// why and exits 1 when it is not; exits 2 on a usage or input error, which
// includes a proof that fails in the format asked for and looks like
// another (LRAT without --lrat, DRAT with it, a formula given as the proof).
#include <stdio.h>
#include <string.h>

#include <string>

#include "input/dimacs.h"
#include "proof/checker.h"

using namespace Kestrix;

namespace {

const char* const usage = "usage: kestrix-check FORMULA PROOF [--lrat]\n";

size_t read_source(void* context, char* buf, size_t n) { return static_cast<InputSource*>(context)->read(buf, n); }

// What to tell a user whose proof is another kind of file than the one read.
const char* format_advice(ProofFormat looks_like) {
    switch (looks_like) {
    case ProofFormat::lrat: return "this looks like an LRAT proof, not DRAT (check it with --lrat)";
    case ProofFormat::drat_text: return "this looks like a text DRAT proof, not LRAT (check it without --lrat)";
    case ProofFormat::drat_binary: return "this looks like a binary DRAT proof, not LRAT (check it without --lrat)";
    case ProofFormat::dimacs: return "this looks like a DIMACS formula, not a proof (the formula comes first)";
    case ProofFormat::unknown: break;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const char* paths[2] = {nullptr, nullptr};
    int count = 0;
    bool lrat = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--lrat") == 0) {
            lrat = true;
        } else if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            fputs(usage, stdout);
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            fprintf(stderr, "kestrix-check: unknown option '%s'\n%s", argv[i], usage);
            return 2;
        } else if (count < 2) {
            paths[count++] = argv[i];
        } else {
            fprintf(stderr, "kestrix-check: too many arguments\n%s", usage);
            return 2;
        }
    }
    if (count != 2) {
        fputs(usage, stderr);
        return 2;
    }
    try {
        CheckFormula formula = read_check_formula(paths[0]);
        InputSource in(paths[1]);
        ProofBytes proof(read_source, &in);
        CheckResult r = lrat ? check_lrat(formula, proof) : check_drat(formula, proof);
        const char* advice = r.valid ? nullptr : format_advice(r.looks_like);
        if (advice != nullptr) {
            fprintf(stderr, "kestrix-check: %s: %s\n", paths[1], advice);
            return 2;
        }
        if (!r.valid) {
            printf("s NOT VERIFIED\n");
            fprintf(stderr, "kestrix-check: %s: %s\n", paths[1], r.reason.c_str());
            return 1;
        }
        printf("c %llu additions, %llu deletions checked\ns VERIFIED\n", (unsigned long long)r.additions,
               (unsigned long long)r.deletions);
        return 0;
    } catch (const DimacsError& e) {
        // A read error of the proof itself comes here too: the proof could
        // not be examined, which is not a verdict on it.
        fprintf(stderr, "kestrix-check: %s\n", e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "kestrix-check: out of memory\n");
        return 2;
    }
}
