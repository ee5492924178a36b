// Runs a piece of code in a forked child and reports how the child ended and
// what it wrote, so that code which ends the process (option errors, help
// output, unreadable memory statistics) can be checked for its exact exit
// status and message.
#ifndef KESTRIX_TESTS_SUPPORT_CHILD_H
#define KESTRIX_TESTS_SUPPORT_CHILD_H

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <type_traits>

namespace kt {

struct ChildResult {
    // The exit status; 128 + signal number when a signal ended the child;
    // returned_status when the code returned nothing instead of ending the
    // process, or the number it returned.
    int status;
    std::string out;
    std::string err;
};

const int returned_status = 222;

inline std::string slurp(FILE* f) {
    std::string s;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

template <class F>
ChildResult run_in_child(F body) {
    fflush(nullptr);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    ChildResult r{-1, "", ""};
    if (out == nullptr || err == nullptr) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        // The child leaves with _exit, so nothing of the parent's test state
        // (nor an exit-time leak check) runs in it.
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            fflush(nullptr);
            _exit(returned_status);
        } else {
            int status = body();
            fflush(nullptr);
            _exit(status);
        }
    }
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid) {
        if (WIFEXITED(st))
            r.status = WEXITSTATUS(st);
        else if (WIFSIGNALED(st))
            r.status = 128 + WTERMSIG(st);
    }
    r.out = slurp(out);
    r.err = slurp(err);
    fclose(out);
    fclose(err);
    return r;
}

// argv as the option parser takes it: writable pointers to the argument texts.
struct Argv {
    std::string storage[16];
    char* argv[16];
    int argc;

    Argv(std::initializer_list<const char*> args) : argc(0) {
        for (const char* a : args) {
            storage[argc] = a;
            argv[argc] = &storage[argc][0];
            argc++;
        }
    }
};

}  // namespace kt

#endif
