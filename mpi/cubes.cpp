// Cube and conquer over the job: the first split and the server on process
// 0, and every process's communication loop between its cube workers, the
// server and the other processes (see cubes.h).
#include "mpi/cubes.h"

#include <math.h>

#include <chrono>
#include <map>
#include <thread>

#include "cli/answer.h"
#include "cli/signals.h"
#include "mpi/link.h"
#include "mpi/lookahead.h"
#include "mpi/modes.h"
#include "portfolio/portfolio.h"
#include "system/clock.h"

namespace Kestrix {

namespace {

// A cube this long is solved without a budget rather than split again.
const size_t longest_cube = 64;
// Final conflicts kept to refute queued cubes: the short ones.
const size_t longest_core = 16;

// Layout of both message kinds: the id, then the final flag of a cube or the kind of a result,
// then the literal codes. Cube 7 with a budget and the codes 4 and 9 travels as 7, 0, 4, 9.
std::vector<int32_t> encode(int id, int kind, const std::vector<Lit>& lits) {
    std::vector<int32_t> words = {id, kind};
    for (Lit p : lits) words.push_back(p.code);
    return words;
}

std::vector<int32_t> receive_words(const Job& job, const MPI_Status& status) {
    int count = 0;
    MPI_Get_count(&status, MPI_INT32_T, &count);
    // At least one word, so that data() points at real storage even for an empty message; the
    // resize below restores the true count.
    std::vector<int32_t> words(count > 0 ? count : 1);
    MPI_Recv(words.data(), count, MPI_INT32_T, status.MPI_SOURCE, status.MPI_TAG, job.comm(), MPI_STATUS_IGNORE);
    words.resize(count);
    return words;
}

// With 3 variables the codes 0 to 5 pass and any other is dropped.
std::vector<Lit> literals(const std::vector<int32_t>& words, size_t from, int variables) {
    std::vector<Lit> lits;
    for (size_t i = from; i < words.size(); i++)
        if (words[i] >= 0 && words[i] < 2 * variables) lits.push_back(lit_from_code(words[i]));
    return lits;
}

// Process 0's queue of cubes, the cubes out with the workers, and the
// final conflicts that refute queued cubes before anyone solves them.
class CubeServer {
public:
    // The server is used by process 0's communication thread alone, so its queue and counts need
    // no lock.
    CubeServer(Job& job, const Formula& formula, ClauseLink& link, int share_length)
        : job_(job), look_(formula), link_(link), share_length_(share_length), wanting_(job.processes(), 0) {}

    bool firstSplit(int depth, double deadline) {
        const double t0 = wall_seconds();
        std::vector<std::vector<Lit>> leaves;
        if (look_.ok()) look_.split({}, depth, leaves, stop_requested, deadline);
        for (auto& l : leaves) queue(std::move(l), false);
        first_ = leaves.size();
        depth_ = depth;
        split_seconds_ = wall_seconds() - t0;
        return look_.ok();
    }

    void want(int process, int cubes) { wanting_[process] += cubes; }

    // Hands out queued cubes to the processes that want some; local ones
    // through `local`.
    void serve(const std::function<void(Cube)>& local) {
        // Lower ranks are filled first: with 3 open cubes and wants of 2 and 4, process 0 gets 2,
        // process 1 gets 1 and still wants 3.
        for (int r = 0; r < job_.processes(); r++) {
            while (wanting_[r] > 0 && !open_.empty()) {
                Cube c = std::move(open_.front());
                open_.pop_front();
                if (refutedByCore(c)) {
                    by_cores_++;
                    // The want stays as it was, so the process still gets a cube that needs
                    // solving.
                    continue;
                }
                wanting_[r]--;
                // The copy stays here until the result comes, because a hard result brings back
                // only the id and the literals are needed to split the cube.
                out_[c.id] = c;
                if (r == 0) {
                    local(std::move(c));
                } else {
                    std::vector<int32_t> w = encode(c.id, c.final, c.lits);
                    MPI_Send(w.data(), (int)w.size(), MPI_INT32_T, r, tag_cube, job_.comm());
                }
            }
        }
    }

    void result(int kind, int id, const std::vector<Lit>& clause) {
        auto it = out_.find(id);
        if (it == out_.end()) return;
        Cube c = std::move(it->second);
        out_.erase(it);
        solved_++;
        if (kind == CubeResult::refuted) {
            if (clause.size() <= longest_core) cores_.push_back(clause);
            if ((int)clause.size() <= share_length_) {
                vec<Lit> v;
                for (Lit p : clause) v.push(p);
                link_.share(v);
            }
            return;
        }
        // Too hard for its budget: split once more, the halves first in line.
        split_again_++;
        std::vector<std::vector<Lit>> halves;
        if (c.lits.size() < longest_cube) look_.split(c.lits, 1, halves, stop_requested, wall_seconds() + 10);
        else halves.push_back(c.lits);
        for (auto& h : halves) {
            // A cube that comes back no longer than it went in was not split. It is queued as
            // final, since with a budget it could return as hard again and again.
            bool same = h.size() <= c.lits.size();
            queue(std::move(h), same || h.size() >= longest_cube, true);
        }
    }

    // Cubes out with workers count too, as a hard one refills the queue. Before firstSplit both
    // are empty and this is already true, so the split has to come first. A cube whose worker
    // failed stays in out_ and keeps this false.
    bool done() const { return open_.empty() && out_.empty(); }

    std::string report() const {
        char text[300];
        snprintf(text, sizeof text,
                 "%zu from the first split (depth %d, %.2f s of lookahead, %llu nodes); %llu solved, %llu split "
                 "again, %llu refuted by lookahead, %llu by final conflicts",
                 first_, depth_, split_seconds_, (unsigned long long)look_.nodes(), (unsigned long long)solved_,
                 (unsigned long long)split_again_, (unsigned long long)look_.refuted(),
                 (unsigned long long)by_cores_);
        return text;
    }

private:
    void queue(std::vector<Lit> lits, bool final, bool front = false) {
        Cube c;
        c.id = next_id_++;
        c.final = final;
        c.lits = std::move(lits);
        if (front) open_.push_front(std::move(c));
        else open_.push_back(std::move(c));
    }

    // A refuting clause whose every literal the cube falsifies.
    bool refutedByCore(const Cube& c) const {
        // Clause literals are negations of cube literals: the clause (not a or not c) refutes the
        // cube a, b, c, but not the cube a, b, where c is still open.
        for (const auto& clause : cores_) {
            bool all = true;
            for (Lit p : clause) {
                bool found = false;
                for (Lit q : c.lits) found |= q == negate(p);
                if (!found) {
                    all = false;
                    break;
                }
            }
            if (all) return true;
        }
        return false;
    }

    Job& job_;
    Lookahead look_;
    ClauseLink& link_;
    const int share_length_;
    // By rank, the cubes asked for and not yet handed out.
    std::vector<int> wanting_;
    std::deque<Cube> open_;
    std::map<int, Cube> out_;
    std::vector<std::vector<Lit>> cores_;
    int next_id_ = 0;
    size_t first_ = 0;
    int depth_ = 0;
    double split_seconds_ = 0;
    uint64_t solved_ = 0, split_again_ = 0, by_cores_ = 0;
};

// The local results: answers to the job, the rest to the server.
void handle_results(Job& job, const Formula& formula, CubeWorkers& workers, CubeServer* server,
                    ProcessCounters& mine) {
    std::vector<CubeResult> results;
    workers.take(results);
    for (CubeResult& r : results) {
        if (r.kind == CubeResult::failed) {
            SolveResult none;
            // A failure goes to the job and not to the server, and it does not count as a solved
            // cube.
            report_local(job, formula, none, r.failure);
            continue;
        }
        mine.cubes_solved++;
        // Either answer holds for the whole formula, since unsatisfiable here means that no
        // assumption took part; one such cube settles the job, and the server is not involved.
        if (r.kind == CubeResult::satisfiable || r.kind == CubeResult::unsatisfiable) {
            SolveResult local;
            local.answer = r.kind == CubeResult::satisfiable ? value_true : value_false;
            for (lbool v : r.model) local.model.push(v);
            report_local(job, formula, local, nullptr);
            continue;
        }
        if (r.kind == CubeResult::refuted) mine.cubes_refuted++;
        else mine.cubes_split++;
        if (server != nullptr) {
            server->result(r.kind, r.id, r.clause);
        } else {
            std::vector<int32_t> w = encode(r.id, r.kind, r.clause);
            MPI_Send(w.data(), (int)w.size(), MPI_INT32_T, 0, tag_result, job.comm());
        }
    }
}

}  // namespace

namespace {

// One process's side of cube and conquer: its workers, the link, and on
// process 0 the server.
class CubeProcess {
public:
    CubeProcess(Job& job, const Settings& settings, const JobSettings& js, const Formula& formula)
        : job_(job),
          settings_(settings),
          formula_(formula),
          threads_(Portfolio::workersFor(settings.threads)),
          variables_(formula.clauses.maxVariable()),
          link_(job.comm(), tag_clauses, variables_, js.share_length, js.batch_words),
          workers_(settings, formula, threads_, job.rank() * threads_, js.cube_conflicts) {
        // Connected only now because the exchange belongs to workers_, which is built after link_
        // and destroyed before it; run disconnects the two at its end.
        link_.connect(&workers_.exchange(), workers_.linkRing());
        if (job.root()) server_.reset(new CubeServer(job, formula, link_, js.share_length));
    }

    // Process 0: the first split, to a depth that gives the target count.
    void split(int target_option) {
        if (!server_) return;
        // By default 16 cubes per worker thread: 4 processes of 8 threads aim at 512 cubes, which
        // gives depth 9. A target of 1000 rounds up to depth 10, and anything below 2 gives depth
        // 1.
        const int target = target_option > 0 ? target_option : 16 * job_.processes() * threads_;
        const int depth = (int)ceil(log2((double)(target > 1 ? target : 2)));
        const double limit = settings_.time_limit;
        // A tenth of the time limit, at most 30 seconds: 10 s for a limit of 100 s, 30 s for one
        // of 600 s or for none.
        const double budget = limit > 0 ? std::min(30.0, limit / 10) : 30.0;
        if (!server_->firstSplit(depth, wall_seconds() + budget) || server_->done())
            job_.report(outcome_unsat, nullptr, "");
        if (settings_.verbosity > 0) comment("cubes: %s", server_->report().c_str());
    }

    void run(double period) {
        Turns turns(job_, link_, period);
        do {
            // Results go in before done is asked, so that the pieces of a hard cube are back in
            // the queue, and ask runs before serve so that process 0's own want can be filled in
            // the same turn.
            job_.poll(&link_, [&](const MPI_Status& st) { receive(st); });
            handle_results(job_, formula_, workers_, server_.get(), mine_);
            ask();
            if (server_) {
                server_->serve([&](Cube c) { hand(std::move(c)); });
                if (server_->done()) job_.report(outcome_unsat, nullptr, "");
            }
        } while (turns.next());
        request_stop();
        // The workers end here, before finish reads their counters, and the link lets go of the
        // exchange before workers_ is destroyed.
        workers_.stop();
        link_.connect(nullptr, -1);
    }

    // Ends the job's traffic; on process 0 the answer and the lines.
    void finish(RunReport& stats, JobResult& out) {
        ProcessCounters c = counters_at_end(job_, link_, workers_.conflicts(), workers_.busySeconds());
        c.cubes_solved = mine_.cubes_solved;
        c.cubes_refuted = mine_.cubes_refuted;
        c.cubes_split = mine_.cubes_split;
        stats.counters.engine.conflicts = workers_.conflicts();
        // This call is collective: every process has to reach it, so the early return of the other
        // ranks stands behind it.
        out.counters = job_.finish(&link_, c);
        if (!job_.root()) return;
        out.lines.emplace_back("cubes", server_->report());
        job_answer(job_, out.answer);
    }

private:
    void hand(Cube c) {
        // give lowers the idle count by one, so requested_ falls with it and the arrival itself
        // creates no new want in ask.
        requested_--;
        workers_.give(std::move(c));
    }

    void receive(const MPI_Status& st) {
        // The message is read before its tag is looked at, because poll probes again afterwards
        // and would find an unread one forever.
        std::vector<int32_t> w = receive_words(job_, st);
        if (st.MPI_TAG == tag_cube && w.size() >= 2) {
            Cube c;
            c.id = w[0];
            c.final = w[1] != 0;
            c.lits = literals(w, 2, variables_);
            hand(std::move(c));
        } else if (st.MPI_TAG == tag_request && server_ && w.size() == 1) {
            server_->want(st.MPI_SOURCE, w[0]);
        } else if (st.MPI_TAG == tag_result && server_ && w.size() >= 2) {
            server_->result(w[1], w[0], literals(w, 2, variables_));
        }
    }

    // Asks for as many cubes as there are idle workers without one coming.
    void ask() {
        // With 3 idle workers and 2 cubes on their way, only 1 more is asked for.
        const int want = workers_.idle() - requested_;
        if (want <= 0) return;
        requested_ += want;
        if (server_) {
            server_->want(0, want);
        } else {
            int32_t w = want;
            MPI_Send(&w, 1, MPI_INT32_T, 0, tag_request, job_.comm());
        }
    }

    Job& job_;
    const Settings& settings_;
    const Formula& formula_;
    const int threads_;
    const int variables_;
    ClauseLink link_;
    CubeWorkers workers_;
    std::unique_ptr<CubeServer> server_;
    int requested_ = 0;  // cubes asked for and not yet here
    ProcessCounters mine_;
};

}  // namespace

void run_cubes(Job& job, const Settings& settings, const JobSettings& js, const Formula& formula, RunReport& stats,
               JobResult& out) {
    CubeProcess process(job, settings, js, formula);
    // Other processes return from split at once and go on to run, where their requests wait until
    // process 0 has finished its split.
    process.split(js.cube_target);
    process.run(js.share_period);
    process.finish(stats, out);
}

}  // namespace Kestrix
