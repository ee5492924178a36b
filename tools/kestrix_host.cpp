// kestrix-host: plays the host on a terminal.
//
//   kestrix-host CLAUSES VARIABLES MODEL [PARAMETERS]
//   kestrix-host --help
//
// CLAUSES is a list of lists, e.g. '[[1,-2],[2]]'; VARIABLES an integer;
// MODEL true or false; PARAMETERS either true/false (sets random initial
// activities) or a list of sixteen values whose elements 5 to 16 are the
// solver parameters.  The answer is printed as the host shows it.  A host
// error prints "Error, <message>" on standard error and exits with status 1;
// malformed arguments exit with status 2; a library or entry that cannot be
// loaded exits with status 3; Ctrl-C interrupts the search at its next
// restart, prints "Interrupted" and exits with status 130.
//
// The library is loaded from this command's own directory and its entry is
// looked up by name, as the host does.
#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/standin.h"

namespace {

const char usage_text[] =
    "usage: kestrix-host CLAUSES VARIABLES MODEL [PARAMETERS]\n"
    "       kestrix-host --help\n";

const char help_text[] =
    "Calls the solver's host entry talvoKestrix the way the host does, and\n"
    "prints its answer as the host shows it.\n"
    "\n"
    "  CLAUSES     a list of lists of nonzero integers, e.g. '[[1,-2],[2]]'\n"
    "  VARIABLES   the number of variables\n"
    "  MODEL       true or false: whether a satisfying assignment is wanted\n"
    "  PARAMETERS  true or false (random initial activities), or a list of\n"
    "              sixteen values; elements 1 to 4 are not read, 5 to 16 set\n"
    "              the solver's parameters without range checks:\n"
    "                 5 rnd-freq       (float)   11 rfirst         (integer)\n"
    "                 6 rnd-seed       (float)   12 rinc           (float)\n"
    "                 7 ccmin-mode     (integer) 13 gc-frac        (float)\n"
    "                 8 phase-saving   (integer) 14 step-size      (float)\n"
    "                 9 rnd-init       (bool)    15 step-size-dec  (float)\n"
    "                10 luby           (bool)    16 min-step-size  (float)\n"
    "              e.g. '[0,0,0,0, 0.0,91648253.0, 2,2, false,true, 100,2.0,\n"
    "              0.2, 0.4,0.000001,0.06]' (the defaults)\n"
    "\n"
    "Answers: true, false or FAIL; with MODEL true, a list of true/false per\n"
    "variable, or NULL when unsatisfiable.\n"
    "Exit status: 0 after an answer; 1 after a host error (\"Error, ...\" on\n"
    "standard error); 2 for malformed arguments; 3 when libkestrix.so (from\n"
    "this program's folder) cannot be loaded; 130 after Ctrl-C, which\n"
    "interrupts the search at its next restart.\n";

[[noreturn]] void usage(const std::string& problem) {
    fprintf(stderr, "kestrix-host: %s\n%s", problem.c_str(), usage_text);
    exit(2);
}

// One argument in the host's syntax; malformed text is a usage error.
HostValue read_argument(TalvoKernelVector kv, const char* text, const char* what) {
    std::string problem;
    HostValue v = Standin::parse(kv, text, &problem);
    if (v == nullptr) usage(std::string(what) + ": " + problem);
    return v;
}

bool is_boolean_name(HostValue v) {
    return Standin::kind_of(v) == Standin::Kind::name &&
           (Standin::text_of(v) == "true" || Standin::text_of(v) == "false");
}

std::string own_directory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    char* slash = strrchr(path, '/');
    if (slash == nullptr) return ".";
    *slash = '\0';
    return path;
}

TalvoKernelVector interrupt_kernel = nullptr;

// Ctrl-C reaches the solver at its next restart, as a host interrupt.
void on_interrupt(int) {
    if (interrupt_kernel != nullptr) Standin::request_interrupt(interrupt_kernel);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printf("%s\n%s", usage_text, help_text);
        return fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc < 4 || argc > 5) usage(argc < 4 ? "too few arguments" : "too many arguments");
    TalvoKernelVector kv = Standin::new_kernel();

    HostValue clauses = read_argument(kv, argv[1], "clauses");
    if (Standin::kind_of(clauses) != Standin::Kind::list) usage("clauses: not a list");
    for (HostValue c : Standin::elements_of(clauses))
        if (Standin::kind_of(c) != Standin::Kind::list) usage("clauses: every clause must be a list");

    HostValue count = read_argument(kv, argv[2], "variables");
    if (Standin::kind_of(count) != Standin::Kind::integer) usage("variables: not an integer");

    HostValue model = read_argument(kv, argv[3], "model");
    if (!is_boolean_name(model)) usage("model: must be true or false");

    std::vector<HostValue> args = {clauses, count, model};
    if (argc == 5) {
        HostValue parameters = read_argument(kv, argv[4], "parameters");
        bool list16 = Standin::kind_of(parameters) == Standin::Kind::list &&
                      Standin::elements_of(parameters).size() == 16;
        if (!list16 && !is_boolean_name(parameters))
            usage("parameters: must be true, false or a list of sixteen values");
        args.push_back(parameters);
    }

    std::string library = own_directory() + "/libkestrix.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        fprintf(stderr, "kestrix-host: cannot load %s: %s\n", library.c_str(), dlerror());
        return 3;
    }
    auto entry = (Standin::ExternalFunction)dlsym(handle, "talvoKestrix");
    if (entry == nullptr) {
        fprintf(stderr, "kestrix-host: %s has no talvoKestrix\n", library.c_str());
        return 3;
    }

    // Like a real host, an error or interrupt unwinds the call.
    Standin::set_raise_mode(kv, Standin::RaiseMode::jumps);
    interrupt_kernel = kv;
    signal(SIGINT, on_interrupt);

    Standin::Outcome outcome = Standin::call(kv, entry, Standin::expseq(kv, args));
    int status = 0;
    switch (outcome.how) {
        case Standin::Outcome::answered:
            printf("%s\n", Standin::show(outcome.value).c_str());
            break;
        case Standin::Outcome::raised:
            fprintf(stderr, "Error, %s\n", Standin::errors(kv).back().c_str());
            status = 1;
            break;
        case Standin::Outcome::interrupted:
            // The interrupted call's storage is left behind, as with a real
            // host; end at once rather than tidy up around it.
            fprintf(stderr, "Interrupted\n");
            fflush(stdout);
            _exit(130);
    }
    signal(SIGINT, SIG_DFL);
    interrupt_kernel = nullptr;
    Standin::delete_kernel(kv);
    return status;
}
