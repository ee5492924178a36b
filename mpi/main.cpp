// kestrix-mpi [options] [INPUT]: the kestrix command over the processes of
// an MPI job, started as
//   mpirun -np P kestrix-mpi [--threads=T] [--cubes] INPUT
//
// Every process runs the command's settings, reading and solve step; the
// processes search together as one portfolio of P × T workers (or, with
// --cubes, by cube and conquer) and process 0 alone prints: the comments,
// the statistics of every process and of the job, and the one answer, in
// the command's format and with its exit status.  The other processes are
// silent but for errors of their own.
#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <string>

#include "cli/answer.h"
#include "cli/output.h"
#include "cli/settings.h"
#include "cli/signals.h"
#include "mpi/formula.h"
#include "mpi/job.h"
#include "mpi/modes.h"
#include "options/options.h"

using namespace Kestrix;

namespace {

const char* const category = "MPI";

BoolOption opt_cubes(category, "cubes",
                     "Cube and conquer: process 0 splits the formula into cubes by lookahead, every worker of the "
                     "job solves cubes under assumptions (off: a portfolio of every worker)",
                     false);
BoolOption opt_shared_input(category, "shared-input",
                            "Every process reads INPUT itself, from a shared file system (off: process 0 reads it "
                            "and sends it); the copies are compared either way",
                            false);
IntOption opt_share_period(category, "share-period", "Milliseconds between two batches of clauses to the partners",
                           50, IntBounds{1, 60000});
IntOption opt_share_length(category, "process-share-length",
                           "Longest learnt clause sent to other processes (units always; LBD 2 at most)", 4,
                           IntBounds{1, 64});
IntOption opt_cube_target(category, "cube-target",
                          "Cubes of the first split, 0: 16 per worker of the job (the depth is chosen to reach it)",
                          0, IntBounds{0, 1 << 20});
IntOption opt_cube_conflicts(category, "cube-conflicts",
                             "Conflicts a worker spends on one cube before it goes back to be split", 20000,
                             IntBounds{100, 1 << 30});

std::string per_process_line(const ProcessCounters& c, bool cubes) {
    char text[400];
    snprintf(text, sizeof text,
             "clauses %.0f sent, %.0f received, %.0f dropped; batches %.0f sent (%.1f KB), %.0f dropped; "
             "%.0f conflicts; %.2f s CPU; %.1f MB peak; stopped %.3f s after the end",
             c.clauses_sent, c.clauses_received, c.clauses_dropped, c.batches_sent, c.bytes_sent / 1024.0,
             c.batches_dropped, c.conflicts, c.cpu_seconds, c.peak_mb, c.stop_latency);
    std::string line = text;
    if (cubes) {
        snprintf(text, sizeof text, "; cubes %.0f solved, %.0f refuted, %.0f split; %.1f s busy", c.cubes_solved,
                 c.cubes_refuted, c.cubes_split, c.busy_seconds);
        line += text;
    }
    return line;
}

void job_lines(const Job& job, const JobResult& r, bool cubes, double started, RunReport& stats) {
    ProcessCounters all;
    double latest_stop = 0;
    for (size_t p = 0; p < r.counters.size(); p++) {
        const ProcessCounters& c = r.counters[p];
        stats.line("process " + std::to_string(p), per_process_line(c, cubes));
        all.clauses_sent += c.clauses_sent;
        all.clauses_received += c.clauses_received;
        all.clauses_dropped += c.clauses_dropped;
        all.bytes_sent += c.bytes_sent;
        all.cubes_solved += c.cubes_solved;
        all.cpu_seconds += c.cpu_seconds;
        if (c.stop_latency > latest_stop) latest_stop = c.stop_latency;
    }
    for (auto& l : r.lines) stats.line(l.first, l.second);
    const char* how = job.end() == JobEnd::answered      ? "answered"
                      : job.end() == JobEnd::time_limit  ? "time limit"
                      : job.end() == JobEnd::interrupted ? "interrupted"
                      : job.end() == JobEnd::failed      ? "failed"
                                                         : "every process gave up";
    char text[400];
    snprintf(text, sizeof text,
             "%d processes, %s%s after %.3f s; clauses %.0f sent, %.0f received, %.0f dropped (%.1f KB); "
             "%.0f cubes solved; %.2f s CPU; last process stopped %.3f s after the end",
             job.processes(), how,
             job.winner() >= 0 ? (" by process " + std::to_string(job.winner())).c_str() : "",
             job.endedAt() - started, all.clauses_sent, all.clauses_received, all.clauses_dropped,
             all.bytes_sent / 1024.0, all.cubes_solved, all.cpu_seconds, latest_stop);
    stats.line("job", text);
}

int run(Job& job, Settings& settings) {
    RunReport stats;
    stats.start = wall_seconds();
    redirect_solver_output(settings.quiet);
    // The time limit is the job's, kept by process 0.
    install_signal_handlers(job.root() ? settings.time_limit : 0);
    JobSettings js;
    js.share_period = opt_share_period.value / 1000.0;
    js.share_length = opt_share_length.value;
    js.cubes = opt_cubes.value;
    js.cube_target = opt_cube_target.value;
    js.cube_conflicts = opt_cube_conflicts.value;
    if (settings.verbosity > 0)
        comment("Kestrix over MPI: %d processes, %s", job.processes(),
                js.cubes ? "cube and conquer" : "one portfolio of every process's workers");

    Formula formula;
    distribute_formula(job, settings, opt_shared_input.value, formula);
    reading_done();
    stats.read_time = wall_seconds() - stats.start;
    job.begin();

    JobResult result;
    if (!formula.interrupted) {
        if (js.cubes)
            run_cubes(job, settings, js, formula, stats, result);
        else
            run_portfolio(job, settings, js, formula, stats, result);
    }
    if (!job.root()) return 0;
    if (!formula.interrupted) job_lines(job, result, js.cubes, stats.start, stats);
    report_stop(settings, formula, result.answer.answer);
    if (settings.verbosity > 0 && job.end() == JobEnd::interrupted && !interrupt_signalled())
        comment("interrupted on another process");
    stats.print();
    if (job.end() == JobEnd::failed) throw CommandError(job.failure());
    check_model(formula, result.answer);
    return write_answer(settings, result.answer, formula.variables);
}

// Every process reads the same command line; only process 0 says what is
// wrong with it (or prints the help and the version), and only process 0
// keeps the answer file.  The other processes are quiet from here on.
int parse(const Job& job, int argc, char** argv, Settings& settings) {
    settings.proof_allowed = false;
    if (job.root()) return run_reporting_errors([&] { return parse_command_line(argc, argv, settings); });
    int kept[2];
    fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    for (int fd = 1; fd <= 2; fd++) {
        kept[fd - 1] = dup(fd);
        dup2(null, fd);
    }
    close(null);
    int status = run_reporting_errors([&] { return parse_command_line(argc, argv, settings); });
    fflush(stdout);
    for (int fd = 1; fd <= 2; fd++) {
        dup2(kept[fd - 1], fd);
        close(kept[fd - 1]);
    }
    if (settings.witness != nullptr) fclose(settings.witness);
    settings.witness = nullptr;
    settings.quiet = true;
    settings.verbosity = 0;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    Job job(MPI_COMM_WORLD);
    set_program_name("kestrix-mpi");
    // Only the main thread calls MPI, while the searches run beside it.
    if (provided < MPI_THREAD_FUNNELED) {
        if (job.root()) error("the MPI library offers no thread support (MPI_THREAD_FUNNELED)");
        MPI_Finalize();
        return 1;
    }

    Settings settings;
    int status = parse(job, argc, argv, settings);
    if (status < 0) {
        status = run_reporting_errors([&] {
            try {
                return run(job, settings);
            } catch (const JobAbandoned&) {
                return 1;
            }
        });
    }
    close_outputs(settings);
    restore_standard_output();
    // A failure on one process in the middle of the job ends the whole job
    // at once, the others with it.
    if (status == 1 && job.inProgress()) MPI_Abort(MPI_COMM_WORLD, 1);
    // Every process ends with the job's status, at about the same moment:
    // mpirun passes the status on, and takes a process that ends with
    // another status than 0 while others still run for a failed job.
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Finalize();
    return status;
}
