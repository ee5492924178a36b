// Reading speed of the DIMACS reader on a generated multi-megabyte formula,
// in MB/s, beside the speed at which the same file can merely be read from
// the page cache, the bound that the reader should come close to; and the
// whole load into a solver, as the command-line solver does it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/micro/fixture.h"
#include "input/dimacs.h"

namespace {

using namespace Kestrix;

// A random 3-SAT formula of about 64 MB in a temporary file, written on
// first use and removed at exit.
class FormulaFile {
public:
    static const FormulaFile& get() {
        static FormulaFile file;
        return file;
    }
    const char* path() const { return path_.c_str(); }
    int64_t bytes() const { return bytes_; }
    int vars() const { return vars_; }

private:
    FormulaFile() {
        const char* dir = getenv("TMPDIR");
        std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/kestrix-parse-XXXXXX";
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back(0);
        int fd = mkstemp(name.data());
        if (fd < 0) {
            perror("mkstemp");
            exit(1);
        }
        path_ = name.data();
        FILE* f = fdopen(fd, "w");
        const int clauses = 2600000;  // about 64 MB
        fprintf(f, "c random 3-SAT for the reading benchmark\np cnf %d %d\n", vars_, clauses);
        kb::Rng rng(17);
        for (int i = 0; i < clauses; i++) {
            for (int k = 0; k < 3; k++) {
                int v = 1 + (int)rng.below((uint32_t)vars_);
                fprintf(f, "%d ", (rng.next() & 1) ? -v : v);
            }
            fputs("0\n", f);
        }
        bytes_ = ftell(f);
        fclose(f);
    }
    ~FormulaFile() { unlink(path_.c_str()); }

    std::string path_;
    int64_t bytes_ = 0;
    const int vars_ = 1000000;
};

// The bound: read() of the whole file in 1 MB blocks.
void BM_ReadFile(benchmark::State& state) {
    const FormulaFile& file = FormulaFile::get();
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        int fd = open(file.path(), O_RDONLY);
        ssize_t n;
        int64_t total = 0;
        while ((n = read(fd, buf.data(), buf.size())) > 0) total += n;
        close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * file.bytes());
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

class CountingHandler : public DimacsHandler {
public:
    int64_t literals = 0;
    void header(int, int64_t) override {}
    void clause(const int* lits, int size) override {
        literals += size;
        benchmark::DoNotOptimize(lits);
    }
};

// The reader alone, handing every clause to a handler that only counts.
void BM_DimacsParse(benchmark::State& state) {
    const FormulaFile& file = FormulaFile::get();
    for (auto _ : state) {
        InputSource in(file.path());
        DimacsParser parser(in);
        CountingHandler h;
        parser.parse(h);
        benchmark::DoNotOptimize(h.literals);
    }
    state.SetBytesProcessed(state.iterations() * file.bytes());
}
BENCHMARK(BM_DimacsParse)->Unit(benchmark::kMillisecond)->UseRealTime();

class SolverLoader : public DimacsHandler {
public:
    explicit SolverLoader(Solver& s) : s_(s) {}
    void header(int variables, int64_t) override {
        for (int i = 0; i < variables; i++) s_.newVar(true, true);
    }
    void clause(const int* lits, int size) override {
        ps_.clear();
        for (int i = 0; i < size; i++) ps_.push(make_lit(abs(lits[i]) - 1, lits[i] < 0));
        s_.addClause_(ps_);
    }

private:
    Solver& s_;
    vec<Lit> ps_;
};

// Reading and loading into a fresh solver (variables, clause arena, watches).
void BM_DimacsLoad(benchmark::State& state) {
    const FormulaFile& file = FormulaFile::get();
    for (auto _ : state) {
        Solver s;
        InputSource in(file.path());
        DimacsParser parser(in);
        SolverLoader loader(s);
        parser.parse(loader);
        benchmark::DoNotOptimize(s.num_clauses());
    }
    state.SetBytesProcessed(state.iterations() * file.bytes());
}
BENCHMARK(BM_DimacsLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
