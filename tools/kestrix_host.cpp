// kestrix-host: plays the host on a terminal.
//
//   kestrix-host CLAUSES VARIABLES MODEL [PARAMETERS]
//
// CLAUSES is a list of lists, e.g. '[[1,-2],[2]]'; VARIABLES an integer;
// MODEL true or false; PARAMETERS either true/false (sets random initial
// activities) or a list of sixteen values whose elements 5 to 16 are the
// solver parameters.  The answer is printed as the host shows it.  A host
// error prints "Error, <message>" on standard error and exits with status 1;
// malformed arguments exit with status 2.
//
// The library is loaded from this command's own directory and its entry is
// looked up by name, as the host does.
#include <dlfcn.h>
#include <errno.h>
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
    "  CLAUSES     a list of lists of integers, e.g. '[[1,-2],[2]]'\n"
    "  VARIABLES   the number of variables\n"
    "  MODEL       true or false: whether a satisfying assignment is wanted\n"
    "  PARAMETERS  true or false (random initial activities), or a list of\n"
    "              sixteen values whose elements 5 to 16 are the parameters\n";

[[noreturn]] void usage(const std::string& problem) {
    fprintf(stderr, "kestrix-host: %s\n%s", problem.c_str(), usage_text);
    exit(2);
}

// Reads the host's value syntax: integers, floats, names and bracketed,
// comma-separated lists of these.
class Reader {
public:
    Reader(TalvoKernelVector kv, const char* text, const char* what) : kv_(kv), p_(text), what_(what) {}

    HostValue whole() {
        HostValue v = value();
        skip_space();
        if (*p_ != '\0') fail("unexpected '" + std::string(1, *p_) + "'");
        return v;
    }

private:
    TalvoKernelVector kv_;
    const char* p_;
    const char* what_;

    [[noreturn]] void fail(const std::string& problem) { usage(std::string(what_) + ": " + problem); }

    void skip_space() {
        while (*p_ == ' ' || *p_ == '\t' || *p_ == '\n') p_++;
    }

    HostValue value() {
        skip_space();
        if (*p_ == '[') return list();
        if (*p_ == '\0') fail("a value is missing");
        if (*p_ == ']' || *p_ == ',') fail("a value is missing before '" + std::string(1, *p_) + "'");
        return atom();
    }

    HostValue list() {
        p_++;
        std::vector<HostValue> elements;
        skip_space();
        if (*p_ == ']') {
            p_++;
            return Standin::list(kv_, elements);
        }
        for (;;) {
            elements.push_back(value());
            skip_space();
            if (*p_ == ',') {
                p_++;
                continue;
            }
            if (*p_ == ']') {
                p_++;
                return Standin::list(kv_, elements);
            }
            if (*p_ == '\0') fail("unbalanced brackets");
            fail("expected ',' or ']' before '" + std::string(1, *p_) + "'");
        }
    }

    static bool name_char(char c, bool first) {
        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
    }

    HostValue atom() {
        const char* start = p_;
        if (name_char(*p_, true)) {
            while (name_char(*p_, false)) p_++;
            return Standin::name(kv_, std::string(start, p_));
        }
        const char* q = p_;
        if (*q == '-' || *q == '+') q++;
        bool digits = false, real = false;
        while (*q >= '0' && *q <= '9') q++, digits = true;
        if (*q == '.') {
            real = true;
            q++;
            while (*q >= '0' && *q <= '9') q++, digits = true;
        }
        if (!digits) fail("cannot read '" + std::string(start) + "'");
        if (*q == 'e' || *q == 'E') {
            real = true;
            q++;
            if (*q == '-' || *q == '+') q++;
            if (!(*q >= '0' && *q <= '9')) fail("cannot read '" + std::string(start) + "'");
            while (*q >= '0' && *q <= '9') q++;
        }
        std::string token(start, q);
        p_ = q;
        errno = 0;
        if (real) return Standin::real(kv_, strtod(token.c_str(), nullptr));
        long long v = strtoll(token.c_str(), nullptr, 10);
        if (errno == ERANGE) fail("integer " + token + " is out of range");
        return Standin::integer(kv_, (int64_t)v);
    }
};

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
    if (argc < 4 || argc > 5) usage(argc < 4 ? "too few arguments" : "too many arguments");
    TalvoKernelVector kv = Standin::new_kernel();

    HostValue clauses = Reader(kv, argv[1], "clauses").whole();
    if (Standin::kind_of(clauses) != Standin::Kind::list) usage("clauses: not a list");
    for (HostValue c : Standin::elements_of(clauses))
        if (Standin::kind_of(c) != Standin::Kind::list) usage("clauses: every clause must be a list");

    HostValue count = Reader(kv, argv[2], "variables").whole();
    if (Standin::kind_of(count) != Standin::Kind::integer) usage("variables: not an integer");

    HostValue model = Reader(kv, argv[3], "model").whole();
    if (!is_boolean_name(model)) usage("model: must be true or false");

    std::vector<HostValue> args = {clauses, count, model};
    if (argc == 5) {
        HostValue parameters = Reader(kv, argv[4], "parameters").whole();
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
