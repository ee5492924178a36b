// Runs the built kestrix binary as a child process: feeds it standard input,
// collects standard output and standard error, and can send it a signal once
// its output shows a given text.  Also an independent reader of DIMACS text
// and of the answer lines, so that answers are checked without the
// command's own parser.
#ifndef KESTRIX_TESTS_CLI_RUN_H
#define KESTRIX_TESTS_CLI_RUN_H

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cli_test {

struct RunOptions {
    std::string input;            // written to standard input, then closed
    double timeout = 300;         // seconds before the child is killed
    int signal = 0;               // sent once `signal_after` shows on stdout
    std::string signal_after;
    rlim_t address_limit = 0;     // RLIMIT_AS of the child when non-zero
};

struct RunResult {
    int exit_code = -1;           // -1 when the child did not exit normally
    int term_signal = 0;
    bool timed_out = false;
    std::string out;
    std::string err;
};

inline double monotonic_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

inline RunResult run(const std::vector<std::string>& args, const RunOptions& opt = RunOptions()) {
    signal(SIGPIPE, SIG_IGN);  // a child that stops reading early must not end the test
    std::vector<std::string> all;
    all.push_back(KESTRIX_BIN);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (opt.address_limit != 0) {
            struct rlimit r = {opt.address_limit, opt.address_limit};
            setrlimit(RLIMIT_AS, &r);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    RunResult r;
    size_t written = 0;
    bool in_open = true, out_open = true, err_open = true, signalled = false;
    if (opt.input.empty()) {
        close(in[1]);
        in_open = false;
    }
    const double deadline = monotonic_seconds() + opt.timeout;
    while (out_open || err_open) {
        struct pollfd fds[3];
        int n = 0, io = -1, oo = -1, eo = -1;
        if (in_open) { io = n; fds[n++] = {in[1], POLLOUT, 0}; }
        if (out_open) { oo = n; fds[n++] = {out[0], POLLIN, 0}; }
        if (err_open) { eo = n; fds[n++] = {err[0], POLLIN, 0}; }
        double left = deadline - monotonic_seconds();
        if (left <= 0) {
            kill(pid, SIGKILL);
            r.timed_out = true;
            break;
        }
        int k = poll(fds, n, (int)(left * 1000) + 1);
        if (k < 0 && errno == EINTR) continue;
        char buf[65536];
        if (io >= 0 && fds[io].revents) {
            ssize_t w = write(in[1], opt.input.data() + written, opt.input.size() - written);
            if (w > 0) written += (size_t)w;
            if (w < 0 && errno != EAGAIN) written = opt.input.size();
            if (written == opt.input.size()) { close(in[1]); in_open = false; }
        }
        if (oo >= 0 && fds[oo].revents) {
            ssize_t m = read(out[0], buf, sizeof buf);
            if (m > 0) r.out.append(buf, (size_t)m); else { close(out[0]); out_open = false; }
        }
        if (eo >= 0 && fds[eo].revents) {
            ssize_t m = read(err[0], buf, sizeof buf);
            if (m > 0) r.err.append(buf, (size_t)m); else { close(err[0]); err_open = false; }
        }
        if (opt.signal != 0 && !signalled && r.out.find(opt.signal_after) != std::string::npos) {
            kill(pid, opt.signal);
            signalled = true;
        }
    }
    if (in_open) close(in[1]);
    if (out_open) close(out[0]);
    if (err_open) close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.term_signal = WTERMSIG(status);
    return r;
}

// ---- DIMACS and answers, read independently of the command

struct Cnf {
    int vars = 0;
    std::vector<std::vector<int>> clauses;
};

inline Cnf parse_cnf(const std::string& text) {
    Cnf f;
    std::istringstream in(text);
    std::string line;
    std::vector<int> cur;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tok;
        if (!(ls >> tok) || tok[0] == 'c') continue;
        if (tok == "p") {
            std::string cnf;
            long long n;
            ls >> cnf >> f.vars >> n;
            continue;
        }
        do {
            int l = std::stoi(tok);
            if (l == 0) { f.clauses.push_back(cur); cur.clear(); }
            else cur.push_back(l);
        } while (ls >> tok);
    }
    return f;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The text after "s " of the single status line ("" when there is none or
// more than one).
inline std::string status_of(const std::string& out) {
    std::string s;
    int count = 0;
    for (auto& l : lines_of(out))
        if (l.compare(0, 2, "s ") == 0) { s = l.substr(2); count++; }
    return count == 1 ? s : "";
}

// Checks the "v" lines of `out` against `f`: every variable of the header
// exactly once, lines of moderate length, a final "v 0", and every clause
// satisfied.  Returns "" when all holds, otherwise what failed.
inline std::string check_model(const std::string& out, const Cnf& f) {
    std::vector<int> value(f.vars + 1, 0);
    bool ended = false;
    for (auto& l : lines_of(out)) {
        if (l.compare(0, 2, "v ") != 0) continue;
        if (ended) return "v line after the final 0";
        if (l.size() > 100) return "v line of " + std::to_string(l.size()) + " characters";
        std::istringstream ls(l.substr(2));
        int x;
        while (ls >> x) {
            if (x == 0) { ended = true; continue; }
            if (ended) return "literal after 0";
            int v = abs(x);
            if (v > f.vars) return "variable " + std::to_string(v) + " beyond the header";
            if (value[v] != 0) return "variable " + std::to_string(v) + " twice";
            value[v] = x > 0 ? 1 : -1;
        }
    }
    if (!ended) return "no final v 0";
    for (int v = 1; v <= f.vars; v++)
        if (value[v] == 0) return "variable " + std::to_string(v) + " missing";
    for (size_t i = 0; i < f.clauses.size(); i++) {
        bool sat = false;
        for (int l : f.clauses[i]) sat |= value[abs(l)] == (l > 0 ? 1 : -1);
        if (!sat) return "clause " + std::to_string(i + 1) + " falsified";
    }
    return "";
}

}  // namespace cli_test

#endif
