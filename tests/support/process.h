// Runs a built program as a child process: feeds it standard input,
// collects standard output and standard error (polling both, so neither pipe
// can fill while the other is read), can send it a signal once its output
// shows a given text, and kills it after a timeout.
#ifndef KESTRIX_TESTS_SUPPORT_PROCESS_H
#define KESTRIX_TESTS_SUPPORT_PROCESS_H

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

#include <string>
#include <vector>

namespace kestrix_support {

struct RunOptions {
    std::string input;            // written to standard input, then closed
    double timeout = 300;         // seconds before the child is killed
    int signal = 0;               // sent once `signal_after` shows on stdout
    std::string signal_after;
    double resend_after = -1;     // when >= 0, sent once more this many seconds later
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

inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& opt = RunOptions()) {
    signal(SIGPIPE, SIG_IGN);  // a child that stops reading early must not end the test
    std::vector<std::string> all;
    all.push_back(program);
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
            if (opt.resend_after >= 0) {
                if (opt.resend_after > 0) usleep((useconds_t)(opt.resend_after * 1e6));
                kill(pid, opt.signal);
            }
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

}  // namespace kestrix_support

#endif
