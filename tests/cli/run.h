// Runs the built kestrix binary as a child process, and reads DIMACS text and
// the answer lines independently, so that answers are checked without the
// command's own parser.
#ifndef KESTRIX_TESTS_CLI_RUN_H
#define KESTRIX_TESTS_CLI_RUN_H

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace cli_test {

using kestrix_support::RunOptions;
using kestrix_support::RunResult;
using kestrix_support::monotonic_seconds;

// The kestrix command under test.
inline RunResult run(const std::vector<std::string>& args, const RunOptions& opt = RunOptions()) {
    return kestrix_support::run_program(KESTRIX_BIN, args, opt);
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
