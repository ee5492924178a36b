// The answer of a run: the stop comment, the model check and the answer
// lines, on standard output and in the answer file.
#include "cli/answer.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "input/dimacs.h"

#include "cli/output.h"
#include "cli/signals.h"

namespace Kestrix {

void report_stop(const Settings& settings, const Formula& formula, lbool answer) {
    if (settings.verbosity <= 0) return;
    const char* when = formula.interrupted ? " while reading" : "";
    if (time_limit_reached())
        comment("time limit reached%s", when);
    else if (interrupt_signalled())
        comment("interrupted%s", when);
    else if (answer == value_undef && (settings.conflict_limit > 0 || settings.decision_limit > 0))
        comment("%s limit reached", settings.decision_limit > 0 && settings.conflict_limit > 0 ? "conflict or decision"
                                    : settings.decision_limit > 0                              ? "decision"
                                                                                               : "conflict");
}

void check_model(const Formula& formula, const SolveResult& result) {
    if (result.answer != value_true) return;
    int64_t bad = formula.clauses.firstFalsified(result.model);
    if (bad >= 0)
        throw CommandError("internal error: the model found does not satisfy clause " + std::to_string(bad + 1) +
                           " of the input");
}

// The answer file comes first: when it cannot be written the run ends as
// an error without printing an answer, so that the status and the printed
// answer never disagree.
int write_answer(const Settings& settings, const SolveResult& r, int variables) {
    if (FILE* w = settings.witness) {
        struct stat st;
        if (fstat(fileno(w), &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fileno(w), 0) != 0)
            throw CommandError(std::string("error writing ") + settings.witness_path + ": " + strerror(errno));
        print_answer(w, r.answer, true, r.model, variables);
        if (fflush(w) != 0 || ferror(w)) throw CommandError(std::string("error writing ") + settings.witness_path);
    }
    fflush(stdout);
    FILE* out = answer_stream();
    print_answer(out, r.answer, settings.print_model, r.model, variables);
    if (fflush(out) != 0 || ferror(out)) throw CommandError("error writing standard output");
    return r.answer == value_true ? 10 : r.answer == value_false ? 20 : 0;
}

int run_reporting_errors(const std::function<int()>& run) {
    try {
        return run();
    } catch (const DimacsError& e) {
        error(e.what());
    } catch (const CommandError& e) {
        error(e.message);
    } catch (const OutOfMemoryWhile& e) {
        error("out of memory " + e.doing);
    } catch (const OutOfMemoryException&) {
        error("out of memory");
    } catch (const std::bad_alloc&) {
        error("out of memory");
    }
    return 1;
}

}  // namespace Kestrix
