// Kestrix::Proof: the writer of a clausal proof of unsatisfiability.
//
// A solver given a Proof records every clause it derives (learnt clauses,
// clauses shortened at the top level, the empty clause) and every clause it
// forgets, so that an independent checker can confirm an UNSAT answer.
// Three formats:
//   drat_text    "1 -2 0" for an addition, "d 1 -2 0" for a deletion;
//   drat_binary  the byte 'a' or 'd', each literal as 2 * variable + sign in
//                7-bit groups (low group first, high bit set on all but the
//                last), a zero byte ending the clause;
//   lrat         "id lits 0 hints 0" for an addition, where the hints are the
//                ids of the clauses that make it follow by unit propagation,
//                in the order that propagation uses them; "id d ids 0" for
//                deletions.
//
// Clause ids: the input clauses are numbered 1, 2, ... in the order they are
// registered with input() (the order of the formula's file); additions
// follow them.  Because input clauses and additions interleave while a
// formula is read (a clause shortened by earlier units is written at once),
// an addition made before the inputs are complete gets a provisional id,
// and in LRAT its line is held back until end_inputs() (called by the solver
// when it first simplifies or solves, and by flush) fixes the count of input
// clauses; every id is translated to its final number when written.  Ids are
// therefore opaque: pass them back, never compute with them.
//
// Writes are buffered; the first failed write (a full disk, a sink that
// refuses) makes ok() false for good and the rest is dropped.
#ifndef KESTRIX_PROOF_PROOF_H
#define KESTRIX_PROOF_PROOF_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <vector>

#include "base/types.h"

namespace KESTRIX_API Kestrix {

class Proof {
public:
    // Scoped (Proof::Format::lrat), so that the format's name and the
    // lrat() test can both exist.
    enum class Format { drat_binary, drat_text, lrat };
    typedef bool (*Sink)(void* context, const char* bytes, size_t n);

    // Writes to out, which stays open and owned by the caller.
    Proof(FILE* out, Format format);
    // Hands every block of bytes to sink(context, bytes, n); a false return
    // is a failed write.
    Proof(Sink sink, void* context, Format format);
    Proof(std::function<bool(const char*, size_t)> sink, Format format);
    ~Proof();  // passes on what is buffered (call flush() to learn whether it worked)
    Proof(const Proof&) = delete;
    Proof& operator=(const Proof&) = delete;

    Format format() const { return format_; }
    bool lrat() const { return format_ == Format::lrat; }

    // Registers the next input clause and returns its id; writes nothing.
    uint64_t input();
    // The count of input clauses is final (idempotent).  Registering an
    // input after this point cannot be expressed in LRAT and fails the proof.
    void end_inputs();

    // Writes the addition of a clause and returns its id.  The hints (ids of
    // earlier clauses) are written in LRAT only.
    uint64_t add(const Lit* lits, int n, const uint64_t* hints, int num_hints);
    // Writes the deletion of clause id, whose literals are lits.
    void remove(uint64_t id, const Lit* lits, int n);

    // Number of additions and deletions written so far.
    uint64_t additions() const { return additions_; }
    uint64_t deletions() const { return deletions_; }
    // Whether the empty clause was added: the proof is complete.
    bool has_empty() const { return has_empty_; }

    // False once a write failed or the proof was misused; error() says why.
    bool ok() const { return error_ == nullptr; }
    const char* error() const { return error_ == nullptr ? "" : error_; }
    // The errno of the failed write (0 when the failure was not a write).
    int system_error() const { return system_error_; }
    // Passes everything buffered on (and, for a FILE*, through fflush);
    // ends the input phase.  Returns ok().
    bool flush();
    // Marks the proof as failed (a step that cannot be expressed).
    void fail(const char* why);

private:
    void put(char c) {
        if (used_ == sizeof buffer_) drain();
        buffer_[used_++] = c;
    }
    void put_uint(uint64_t x);
    void put_int(int64_t x);
    void put_lit(Lit p);
    void put_binary(uint32_t x);
    void drain();
    uint64_t final_id(uint64_t id) const;
    void write_add(uint64_t id, const Lit* lits, int n, const uint64_t* hints, int num_hints);
    void write_remove(uint64_t id, const Lit* lits, int n);

    Format format_;
    FILE* out_;
    Sink sink_;
    void* context_;
    std::function<bool(const char*, size_t)> function_;
    const char* error_;
    int system_error_;

    uint64_t inputs_;
    uint64_t added_;       // additions so far: provisional ids count them
    uint64_t last_id_;     // final id of the latest addition (or input)
    uint64_t additions_;
    uint64_t deletions_;
    bool inputs_open_;
    bool has_empty_;
    // LRAT steps taken while the input phase is open: records of
    // {kind, id, n, lits..., num_hints, hints...}.
    std::vector<uint64_t> held_;

    size_t used_;
    char buffer_[1 << 16];
};

}  // namespace Kestrix

#endif
