// Reads the DIMACS input into the clause store, testing for a stop request
// after every clause and, through the input source, in every blocking read.
#include "cli/reading.h"

#include <stdio.h>

#include <memory>
#include <new>

#include "input/dimacs.h"
#include "cli/output.h"
#include "cli/signals.h"

namespace Kestrix {

namespace {

// Fills a Formula from the input: the parser hands the header and each clause to a handler, which
// appends them to the clause store. A stop request ends the read by exception, either this type
// from the handler or ReadInterrupted. Both are caught in read_formula, which marks the formula as
// interrupted and returns normally, while running out of memory leaves as OutOfMemoryWhile.
struct Interrupted {};

class Store : public DimacsHandler {
public:
    explicit Store(Formula& f) : f_(f) {}
    void header(int variables, int64_t) override { f_.variables = variables; }
    void clause(const int* lits, int size) override {
        f_.clauses.add(lits, size);
        // Tested after the add, so the clause just parsed is kept even when the read stops here.
        if (stop_requested()) throw Interrupted();
    }

private:
    Formula& f_;
};

}  // namespace

void read_formula(const Settings& settings, Formula& formula) {
    // Set before the source is constructed, because opening standard input can already block.
    InputSource::setInterruptCheck(stop_requested);
    Store store(formula);
    try {
        // Opening standard input waits for its first bytes (to see whether
        // they are compressed), so a pipe is announced before that wait.
        const bool from_pipe = settings.input_path == nullptr;
        if (from_pipe && settings.verbosity > 0) comment("reading <stdin>");
        std::unique_ptr<InputSource> in;
        try {
            in.reset(new InputSource(settings.input_path));
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryWhile("opening the input");
        }
        formula.name = in->name();
        const std::string packing =
            in->format() == InputSource::plain ? "" : std::string(" (") + InputSource::formatName(in->format()) + ")";
        // A pipe was announced above, so it gets a second line only when its data is compressed.
        if (settings.verbosity > 0 && !from_pipe)
            comment("reading %s%s", in->name().c_str(), packing.c_str());
        else if (settings.verbosity > 0 && !packing.empty())
            comment("%s holds compressed data%s", in->name().c_str(), packing.c_str());
        // Declared outside the try blocks so that the handlers below can still ask it for the name
        // and line reached.
        std::unique_ptr<DimacsParser> parser;
        try {
            parser.reset(new DimacsParser(*in));
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryWhile("opening the input");
        }
        parser->setRelaxed(settings.relaxed);
        try {
            parser->parse(store);
        } catch (const OutOfMemoryException&) {
            throw OutOfMemoryWhile("reading " + parser->name() + " (line " + std::to_string(parser->line()) + ")");
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryWhile("reading " + parser->name() + " (line " + std::to_string(parser->line()) + ")");
        }
        if (!parser->warning().empty()) {
            // Pushes out the comments printed so far, so that they come before the warning on
            // standard error.
            fflush(stdout);
            fprintf(stderr, "%s: warning: %s\n", program_name(), parser->warning().c_str());
        }
        if (settings.verbosity > 0) {
            comment("variables: %d", parser->variables());
            comment("clauses: %lld", (long long)parser->clausesRead());
        }
    } catch (const Interrupted&) {
        formula.interrupted = true;
    } catch (const ReadInterrupted&) {
        formula.interrupted = true;
    }
    // Also reached after an interrupted read, with the clauses stored up to then; other exceptions
    // skip it.
    formula.clauses.shrink();
}

}  // namespace Kestrix
