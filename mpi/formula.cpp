// Sending the formula in chunks, and comparing every process's copy.
#include "mpi/formula.h"

#include <exception>
#include <string>
#include <vector>

#include "cli/output.h"

namespace Kestrix {

namespace {

// Words (int32) per broadcast: 4 MiB.
const int chunk_words = 1 << 20;

// The values rank from best to worst, because the reduction in distribute_formula keeps the
// largest.
enum ReadStatus { read_ok = 0, read_interrupted = 1, read_failed = 2 };

// FNV-1a over the words of the clauses, each clause followed by a 0.
struct Checksum {
    uint64_t h = 1469598103934665603ull;
    void add(int32_t w) {
        uint32_t u = (uint32_t)w;
        // Bytes are taken by shifting, lowest first, so processes of different byte order get the
        // same sum.
        for (int b = 0; b < 4; b++) {
            h ^= (u >> (8 * b)) & 0xff;
            h *= 1099511628211ull;
        }
    }
};

uint64_t checksum_of(const Formula& f) {
    // The order of clauses and of literals counts. The closing 0 keeps the boundaries: (1 2)(3)
    // feeds 1 2 0 3 0, while (1)(2 3) feeds 1 0 2 3 0.
    Checksum c;
    f.clauses.forEachClause([&](const int* lits, int size) {
        for (int i = 0; i < size; i++) c.add(lits[i]);
        c.add(0);
    });
    return c.h;
}

// Process 0 sends, the others receive, the clause words in chunks.
void broadcast_clauses(Job& job, Formula& f, int64_t words) {
    // Both sides must broadcast equally often and with equal sizes. 2500000 words go as two full
    // chunks of 1048576 and one of 402848, on the sender by flushing full chunks and then the
    // rest, on the receiver by counting the words down.
    std::vector<int32_t> chunk;
    chunk.reserve(chunk_words);
    if (job.root()) {
        auto flush = [&] {
            MPI_Bcast(chunk.data(), (int)chunk.size(), MPI_INT32_T, 0, job.comm());
            chunk.clear();
        };
        f.clauses.forEachClause([&](const int* lits, int size) {
            // The extra round adds the closing 0, so an empty clause is a lone 0.
            for (int i = 0; i <= size; i++) {
                chunk.push_back(i < size ? lits[i] : 0);
                if ((int)chunk.size() == chunk_words) flush();
            }
        });
        if (!chunk.empty()) flush();
        return;
    }
    // Kept across chunks, since a clause may begin in one and end in the next.
    std::vector<int> clause;
    for (int64_t left = words; left > 0;) {
        int n = left < chunk_words ? (int)left : chunk_words;
        chunk.resize(n);
        MPI_Bcast(chunk.data(), n, MPI_INT32_T, 0, job.comm());
        left -= n;
        for (int32_t w : chunk) {
            if (w != 0) {
                clause.push_back(w);
                continue;
            }
            f.clauses.add(clause.data(), (int)clause.size());
            clause.clear();
        }
    }
    f.clauses.shrink();
}

int read_here(const Settings& settings, Formula& f, std::exception_ptr& failure) {
    // The exception is held back so that this process still joins the reduction in
    // distribute_formula; leaving here would keep the others waiting there.
    try {
        read_formula(settings, f);
        return f.interrupted ? read_interrupted : read_ok;
    } catch (...) {
        failure = std::current_exception();
        return read_failed;
    }
}

}  // namespace

void distribute_formula(Job& job, const Settings& settings, bool each_reads, Formula& formula) {
    std::exception_ptr failure;
    int status = read_ok;
    if (job.root() || each_reads) {
        status = read_here(settings, formula, failure);
    } else {
        formula.name = settings.input_path != nullptr ? settings.input_path : "<stdin>";
    }

    // The outcome of every read, the worst first.
    struct {
        // MPI_2INT wants two adjacent ints, the value first. On a tie MPI_MAXLOC gives the lowest
        // rank: statuses 0, 2, 1, 2 yield status 2 of rank 1.
        int status, rank;
    } mine = {status, job.rank()}, worst;
    MPI_Allreduce(&mine, &worst, 1, MPI_2INT, MPI_MAXLOC, job.comm());
    if (worst.status == read_failed) {
        if (job.root() && failure) std::rethrow_exception(failure);
        if (job.root())
            throw CommandError("process " + std::to_string(worst.rank) + " could not read " + formula.name);
        throw JobAbandoned();
    }
    if (worst.status == read_interrupted) {
        formula.interrupted = true;
        return;
    }

    // The last count includes one closing 0 per clause: 3 clauses with 7 literals make 10 words.
    // When process 0 sends, the broadcast overwrites the values of the others.
    int64_t shape[3] = {formula.variables, formula.clauses.clauses(),
                        (int64_t)(formula.clauses.literals() + (size_t)formula.clauses.clauses())};
    if (!each_reads) {
        MPI_Bcast(shape, 3, MPI_INT64_T, 0, job.comm());
        formula.variables = (int)shape[0];
        try {
            broadcast_clauses(job, formula, shape[2]);
        } catch (...) {
            // The others wait in the broadcast: the job cannot go on.
            error("process " + std::to_string(job.rank()) + ": out of memory receiving the formula");
            MPI_Abort(job.comm(), 1);
        }
    }

    // Every copy against every other: the smallest and the largest of each
    // count and of the checksum must agree.
    uint64_t sum = checksum_of(formula);
    uint64_t mine_words[4] = {(uint64_t)formula.variables, (uint64_t)formula.clauses.clauses(),
                              (uint64_t)formula.clauses.literals(), sum};
    uint64_t low[4], high[4];
    // Both reductions give every process the same result, so all take the same branch: variable
    // counts of 50, 50 and 49 give 49 and 50 everywhere.
    MPI_Allreduce(mine_words, low, 4, MPI_UINT64_T, MPI_MIN, job.comm());
    MPI_Allreduce(mine_words, high, 4, MPI_UINT64_T, MPI_MAX, job.comm());
    for (int i = 0; i < 4; i++)
        if (low[i] != high[i]) {
            if (job.root())
                throw CommandError("the processes of the job hold different formulas (" + formula.name +
                                   " differs in its " + (i == 0 ? "variables" : i == 1 ? "clauses" : i == 2 ? "literals" : "checksum") + ")");
            throw JobAbandoned();
        }
    if (job.root() && settings.verbosity > 0)
        comment("formula on %d processes (%s), checksum %016llx", job.processes(),
                each_reads ? "each read it" : "sent by process 0", (unsigned long long)sum);
}

}  // namespace Kestrix
