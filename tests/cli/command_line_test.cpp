// The kestrix command's command line as users of other SAT solvers type it
// (long and short forms, --seed, --relaxed, --version), and its behaviour at
// the edges of a run: memory exhausted before the formula is read, and an
// interrupt while the input pipe stays silent.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "tests/cli/run.h"
#include "tests/support/formulas.h"
#include "tests/support/temp_dir.h"

using namespace cli_test;

namespace {

using CommandLine = kestrix_support::TempDirTest;

std::string pigeonhole(int holes) { return kt::dimacs_text(kt::pigeonhole(holes + 1, holes)); }

std::string random_3sat(int vars, int clauses, uint64_t seed) {
    kt::Rng rng(seed);
    return kt::dimacs_text(kt::random_ksat(rng, vars, clauses, 3));
}

// The statistics lines that describe the search (not times or rates).
std::string search_counters(const std::string& out) {
    std::string s;
    for (auto& l : lines_of(out))
        for (const char* k : {"c restarts:", "c conflicts:", "c decisions:", "c learnt literals:"})
            if (l.rfind(k, 0) == 0) s += l.substr(0, l.find(" (")) + "\n";
    return s;
}

bool only_answer_lines(const std::string& out) {
    for (auto& l : lines_of(out))
        if (l.empty() || (l[0] != 's' && l[0] != 'v')) return false;
    return true;
}

// Each long or short form does what its single-dash form does.
TEST_F(CommandLine, LongAndShortFormsMatchTheRegistryForms) {
    const std::string text = pigeonhole(7);
    const std::string path = file("php.cnf", text);
    struct Case {
        std::vector<std::string> a, b;  // two spellings of one setting
    };
    const std::vector<Case> cases = {
        {{"--no-luby", "--rfirst=50", "--ccmin-mode=1"}, {"-no-luby", "-rfirst=50", "-ccmin-mode=1"}},
        {{"--luby=false", "--phase-saving=0"}, {"-no-luby", "-phase-saving=0"}},
        {{"--rnd-init=true", "--rnd-freq=0.05"}, {"-rnd-init", "-rnd-freq=0.05"}},
        {{"--conflict-limit=300"}, {"-conflict-limit=300"}},
        {{"-v"}, {"-verb=2"}},
        {{"-verb=0", "-vv"}, {"-v", "--verbose"}},
        // Every long form also with one dash, the command's own included.
        {{"--verbose", "--no-witness", "--time=20"}, {"-verbose", "-no-witness", "-time=20"}},
        {{"--decisions=700", "--conflicts=300"}, {"-decisions=700", "-conflicts=300"}},
        {{"--decision-limit=700"}, {"-decisions=700"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.a[0]);
        std::vector<std::string> a = c.a, b = c.b;
        a.push_back(path);
        b.push_back(path);
        RunResult ra = run(a), rb = run(b);
        EXPECT_EQ(ra.err, "");
        EXPECT_EQ(ra.exit_code, rb.exit_code);
        EXPECT_EQ(search_counters(ra.out), search_counters(rb.out));
        EXPECT_NE(search_counters(ra.out), "");
    }

    const std::string sat = random_3sat(200, 600, 5);
    const std::string sat_path = file("sat.cnf", sat);
    // -q: the answer lines alone; -n and --no-witness: no 'v' lines.
    for (const char* flag : {"-q", "--quiet", "-quiet"}) {
        RunResult quiet = run({flag, sat_path});
        EXPECT_EQ(quiet.exit_code, 10) << flag;
        EXPECT_TRUE(only_answer_lines(quiet.out)) << quiet.out;
        EXPECT_EQ(check_model(quiet.out, parse_cnf(sat)), "") << flag;
    }
    for (const char* flag : {"-n", "--no-witness", "--model=false", "--no-model"}) {
        RunResult r = run({flag, "-q", sat_path});
        EXPECT_EQ(r.exit_code, 10) << flag;
        EXPECT_EQ(r.out, "s SATISFIABLE\n") << flag;
    }
    // -t N and --time=N: a time limit, here on a formula far too hard for it.
    const std::string hard = file("php12.cnf", pigeonhole(12));
    for (std::vector<std::string> args : {std::vector<std::string>{"-t", "0.3", hard},
                                          std::vector<std::string>{"--time=0.3", hard}}) {
        RunOptions bounded;
        bounded.timeout = 60;
        RunResult r = run(args, bounded);
        EXPECT_EQ(r.exit_code, 0) << args[0];
        EXPECT_EQ(status_of(r.out), "UNKNOWN");
        EXPECT_NE(r.out.find("c time limit reached\n"), std::string::npos);
    }
    // Options after the file, and "--" before a file named like an option.
    std::string dashed = file("-odd.cnf", sat);
    RunResult r = run({sat_path, "-q", "-n"});
    EXPECT_EQ(r.out, "s SATISFIABLE\n");
    r = run({"-q", "-n", "--", dashed});
    EXPECT_EQ(r.out, "s SATISFIABLE\n");
}

TEST_F(CommandLine, RefusalsNameTheOptionAsTyped) {
    const std::string path = file("f.cnf", "p cnf 1 1\n1 0\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--frobnicate", path}, "kestrix: unknown option '--frobnicate' (see 'kestrix --help')\n"},
        {{"-x", path}, "kestrix: unknown option '-x' (see 'kestrix --help')\n"},
        {{"--no-verb", path}, "kestrix: unknown option '--no-verb' (see 'kestrix --help')\n"},
        {{"--luby=maybe", path}, "kestrix: invalid option '--luby=maybe' (expected 'true' or 'false'; see 'kestrix --help')\n"},
        {{"--quiet=1", path}, "kestrix: invalid option '--quiet=1' (expected no value; see 'kestrix --help')\n"},
        {{"--ccmin-mode=abc", path}, "kestrix: invalid option '--ccmin-mode=abc' (expected an integer in 0..2; see 'kestrix --help')\n"},
        {{path, "-t"}, "kestrix: invalid option '-t' (expected '-t N'; see 'kestrix --help')\n"},
        // Numbers: the whole text, in range, the range given as help gives it.
        {{"--verb=7", path}, "kestrix: invalid option '--verb=7' (out of range: expected an integer in 0..2; see 'kestrix --help')\n"},
        {{"--verb=1.5", path}, "kestrix: invalid option '--verb=1.5' (expected an integer in 0..2; see 'kestrix --help')\n"},
        {{"-rfirst=5abc", path}, "kestrix: invalid option '-rfirst=5abc' (expected an integer in 1..2147483647; see 'kestrix --help')\n"},
        {{"--rfirst= 5", path}, "kestrix: invalid option '--rfirst= 5' (expected an integer in 1..2147483647; see 'kestrix --help')\n"},
        {{"--threads=1025", path}, "kestrix: invalid option '--threads=1025' (out of range: expected an integer in 0..1024; see 'kestrix --help')\n"},
        {{"--seed=4294967396", path}, "kestrix: invalid option '--seed=4294967396' (out of range: expected an integer in 0..2147483647; see 'kestrix --help')\n"},
        {{"--time=-2", path}, "kestrix: invalid option '--time=-2' (out of range: expected a real number in [0..inf); see 'kestrix --help')\n"},
        {{"-t", "5abc", path}, "kestrix: invalid option '-t 5abc' (expected a real number in [0..inf); see 'kestrix --help')\n"},
        {{"--rinc=nan", path}, "kestrix: invalid option '--rinc=nan' (not a number: expected a real number in (1..inf); see 'kestrix --help')\n"},
        {{"-step-size=1", path}, "kestrix: invalid option '-step-size=1' (out of range: expected a real number in (0..1); see 'kestrix --help')\n"},
        {{"--gc-frac=0.5x", path}, "kestrix: invalid option '--gc-frac=0.5x' (expected a real number in (0..inf); see 'kestrix --help')\n"},
        {{"--decisions=-1", path}, "kestrix: invalid option '--decisions=-1' (out of range: expected an integer in 0..2147483647; see 'kestrix --help')\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        RunResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CommandLine, VersionIsOneLine) {
    for (const char* flag : {"--version", "-version"}) {
        RunResult r = run({flag});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(lines_of(r.out).size(), 1u) << r.out;
        EXPECT_EQ(r.out.rfind("kestrix ", 0), 0u) << r.out;
    }
}

// A value that the syntax of a help entry allows: "N" a count, "<lo..hi>"
// its lower end, "<real in (a..b)>" a number inside, "<text>" a word.
std::string value_for(const std::string& syntax) {
    if (syntax == "N") return "1";
    if (syntax == "<text>") return "x";
    if (syntax.compare(0, 9, "<real in ") == 0) {
        double a = atof(syntax.c_str() + 10), b = atof(syntax.c_str() + syntax.find("..") + 2);
        if (syntax[9] == '[') return std::to_string(a);
        if (syntax[syntax.size() - 2] == ']') return std::to_string(b);
        return std::to_string(std::isinf(b) ? a + 1 : (a + b) / 2);
    }
    return syntax.substr(1, syntax.find("..") - 1);
}

// Help says that every long option has a single-dash form: every "--name"
// it lists is accepted as "-name" (parsing ends before --version answers).
TEST_F(CommandLine, EveryLongFormHasItsSingleDashForm) {
    RunResult help = run({"--help"});
    ASSERT_NE(help.out.find("Every long option also has the form -name=value"), std::string::npos);
    int checked = 0;
    for (auto& line : lines_of(help.out)) {
        if (line.compare(0, 3, "  -") != 0) continue;
        std::istringstream words(line);
        for (std::string w; words >> w && w[0] == '-';) {
            // "--name=<real in [0..1]>" is one syntax of three words.
            for (std::string more; w.find("=<") != std::string::npos && w.back() != '>' && words >> more;)
                w += " " + more;
            if (w.back() == ',') w.pop_back();
            if (w.compare(0, 2, "--") != 0) continue;
            size_t eq = w.find('=');
            std::string arg = w.substr(1, eq) + (eq == std::string::npos ? "" : value_for(w.substr(eq + 1)));
            SCOPED_TRACE(arg);
            RunResult r = run({arg, "--version"});
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.exit_code, 0);
            checked++;
        }
    }
    EXPECT_GT(checked, 40);
    for (const char* flag : {"-help", "-help-verb"}) EXPECT_EQ(run({flag}).out, help.out);
}

// kestrix-host --help names the sixteen parameter elements, and the example
// list it prints is one the entry answers with.
TEST_F(CommandLine, HostHelpNamesTheParameterElements) {
    RunResult r = kestrix_support::run_program(KESTRIX_HOST, {"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("usage: kestrix-host CLAUSES VARIABLES MODEL [PARAMETERS]\n", 0), 0u) << r.out;
    const char* names[] = {"rnd-freq", "rnd-seed", "ccmin-mode", "phase-saving", "rnd-init", "luby",
                           "rfirst", "rinc", "gc-frac", "step-size", "step-size-dec", "min-step-size"};
    for (int i = 0; i < 12; i++)
        EXPECT_NE(r.out.find(" " + std::to_string(i + 5) + " " + names[i] + " "), std::string::npos) << names[i];
    size_t open = r.out.find("'[0,0,0,0"), close = r.out.find("]'", open);
    ASSERT_NE(close, std::string::npos);
    std::string list = r.out.substr(open + 1, close - open);
    for (size_t at; (at = list.find('\n')) != std::string::npos;) list.erase(at, list.find_first_not_of(" \n", at) - at);
    RunResult answer = kestrix_support::run_program(KESTRIX_HOST, {"[[1,-2],[2]]", "2", "true", list});
    EXPECT_EQ(answer.out, "[true, true]\n") << list << answer.err;
}

// The same seed gives the same run, another seed another run; every run
// answers correctly.
TEST_F(CommandLine, SeedChoosesARun) {
    const std::string text = pigeonhole(7);
    const std::string path = file("php.cnf", text);
    RunResult plain = run({path});
    RunResult one = run({"--seed=1", path}), again = run({"--seed=1", path}), two = run({"--seed=2", path});
    for (const RunResult* r : {&plain, &one, &again, &two}) {
        EXPECT_EQ(r->exit_code, 20);
        EXPECT_EQ(status_of(r->out), "UNSATISFIABLE");
    }
    EXPECT_EQ(search_counters(one.out), search_counters(again.out));
    EXPECT_NE(search_counters(one.out), search_counters(two.out));
    EXPECT_NE(search_counters(one.out), search_counters(plain.out));

    const std::string sat = random_3sat(300, 1200, 8);
    const std::string sat_path = file("sat.cnf", sat);
    for (int seed : {0, 1, 7, 2147483647}) {
        RunResult r = run({"-q", "--seed=" + std::to_string(seed), sat_path});
        EXPECT_EQ(r.exit_code, 10) << seed;
        EXPECT_EQ(check_model(r.out, parse_cnf(sat)), "") << seed;
    }
}

// Relaxed reading accepts what strict reading refuses, with one warning.
TEST_F(CommandLine, RelaxedReading) {
    struct Case {
        std::string text;
        const char* status;
        std::string warning;  // after "kestrix: warning: <path>:"
    };
    const std::vector<Case> cases = {
        {"p cnf 2 3\n1 0\n-1 2 0\n", "SATISFIABLE", "3: read 2 clauses, but the header declares 3 (accepted as relaxed input)"},
        {"p cnf 2 1\n1 0\n-1 0\n", "UNSATISFIABLE", "3: read 2 clauses, but the header declares 1 (accepted as relaxed input)"},
        {"p cnf 2 2\n1 0\n-1 2", "SATISFIABLE", "3: the last clause is not terminated by 0 (accepted as relaxed input)"},
        {"p cnf 2 1\n1 0\n2", "SATISFIABLE",
         "3: read 2 clauses, but the header declares 1; the last clause is not terminated by 0 (accepted as relaxed input)"},
        {"p cnf 2 1\n1 2 0\n", "SATISFIABLE", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = file("r.cnf", c.text);
        RunResult strict = run({"-q", path});
        EXPECT_EQ(strict.exit_code, c.warning.empty() ? 10 : 1);
        RunResult r = run({"-q", "--relaxed", path});
        EXPECT_EQ(status_of(r.out), c.status);
        EXPECT_EQ(r.err, c.warning.empty() ? "" : "kestrix: warning: " + path + ":" + c.warning + "\n");
        if (std::string(c.status) == "SATISFIABLE") {
            bool unterminated = c.text.back() != '\n';
            EXPECT_EQ(check_model(r.out, parse_cnf(unterminated ? c.text + " 0\n" : c.text)), "");
        }
    }
    // Relaxed reading is still strict about everything else.
    std::string bad = file("b.cnf", "p cnf 2 1\n1 3 0\n");
    RunResult r = run({"--relaxed", bad});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kestrix: " + bad + ":2: literal 3 exceeds maximum variable 2\n");
}

// Under an address-space limit that leaves room for the program but not for
// its first buffers or the solver's first arena, the command says so and
// exits with status 1, never with an uncaught exception.
TEST_F(CommandLine, OutOfMemoryBeforeReadingIsAnError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit cannot be combined with AddressSanitizer";
#else
    const std::string path = file("f.cnf", "p cnf 2 1\n1 2 0\n");
    int out_of_memory = 0, answered = 0;
    for (rlim_t kb = 4000; kb <= 40000 && answered < 3; kb += 250) {
        RunOptions limited;
        limited.address_limit = kb * 1024;
        RunResult r = run({path}, limited);
        if (r.exit_code == 127) continue;  // the loader itself had no room
        SCOPED_TRACE(kb);
        if (r.exit_code == 10) {
            answered++;
            continue;
        }
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(r.err.rfind("kestrix: out of memory", 0), 0u) << r.err;
        EXPECT_EQ(status_of(r.out), "");
        out_of_memory++;
    }
    EXPECT_GT(out_of_memory, 0);
    EXPECT_EQ(answered, 3);
#endif
}

// The first SIGINT ends a read that waits on a pipe whose writer neither
// writes nor closes it: the command answers UNKNOWN at once.
TEST_F(CommandLine, InterruptEndsAWaitingRead) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        execl(KESTRIX_BIN, KESTRIX_BIN, (char*)nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    const char partial[] = "p cnf 3 2\n1 -2 0\n3 ";
    ASSERT_EQ(write(in[1], partial, sizeof partial - 1), (ssize_t)(sizeof partial - 1));

    // Reads what the command prints until `until` shows or `seconds` pass.
    std::string text;
    auto read_until = [&](const char* until, double seconds) {
        double end = monotonic_seconds() + seconds;
        while (text.find(until) == std::string::npos && monotonic_seconds() < end) {
            struct pollfd p = {out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, (size_t)n);
        }
    };
    read_until("Kestrix", 20);  // the banner: the handlers are in place
    ASSERT_NE(text.find("Kestrix"), std::string::npos) << text;
    usleep(200000);  // into the blocking read
    kill(pid, SIGINT);
    read_until("\ns UNKNOWN\n", 20);
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_NE(text.find("c reading <stdin>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("c interrupted while reading\n"), std::string::npos) << text;
    EXPECT_EQ(status_of(text), "UNKNOWN") << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(out[0]);
}

}  // namespace
