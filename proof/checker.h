// Independent checking of clausal proofs of unsatisfiability.
//
// It shares nothing with the solver but the DIMACS reader: a fault in the
// engine's propagation or analysis cannot hide itself here.
//
//   DRAT (text or binary, told apart by the proof's first bytes): forward
//   checking.  Every added clause must follow from the clauses present by
//   unit propagation (RUP), or else be a resolution asymmetric tautology on
//   its first literal (RAT); every deleted clause must be present; the proof
//   must add the empty clause.  Propagation uses two watched literals over a
//   top-level assignment that is kept between steps.
//
//   LRAT: linear checking.  Each added clause comes with the ids of the
//   clauses that, in that order, become unit (or, the last, falsified) once
//   the clause's literals are assumed false; nothing is searched.
//
// Checking stops at the first fault, which the result names with the step
// (1 for the proof's first line or record).  What follows the first empty
// clause is not checked, but it is read: text that is no step of the format
// is a fault there too.
#ifndef KESTRIX_PROOF_CHECKER_H
#define KESTRIX_PROOF_CHECKER_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace Kestrix {

// A formula as read: DIMACS literals, each clause ended by 0.
struct CheckFormula {
    int variables = 0;
    uint64_t clauses = 0;
    std::vector<int> literals;
};

// The kinds of file a proof argument turns out to be.
enum class ProofFormat { unknown, drat_text, drat_binary, lrat, dimacs };

struct CheckResult {
    bool valid = false;
    std::string reason;       // why not, when not valid
    uint64_t additions = 0;   // steps checked
    uint64_t deletions = 0;
    // Set when not valid and the file looks like another kind than the one
    // read (LRAT read as DRAT, a formula read as a proof, ...): the fault is
    // then in the choice of format, and the reason says nothing of the proof.
    ProofFormat looks_like = ProofFormat::unknown;
};

// The bytes of a proof, read in blocks: from memory or through a function.
class ProofBytes {
public:
    explicit ProofBytes(const std::string& bytes);
    // read(buf, n) returns up to n bytes, 0 at the end; it may throw.
    typedef size_t (*Reader)(void* context, char* buf, size_t n);
    ProofBytes(Reader read, void* context);

    int peek() {
        if (pos_ == end_ && !refill()) return -1;
        return (unsigned char)*pos_;
    }
    int next() {
        if (pos_ == end_ && !refill()) return -1;
        return (unsigned char)*pos_++;
    }
    // Looks at up to n first bytes without consuming them (n <= block).
    std::string head(size_t n);

private:
    bool refill();

    Reader read_;
    void* context_;
    std::string memory_;
    std::vector<char> block_;
    const char* pos_;
    const char* end_;
    bool memory_only_;
};

// Reads a DIMACS formula (plain, gzip, xz, bzip2 or zstd).  Throws DimacsError.
CheckFormula read_check_formula(const char* path);

// Binary DRAT is recognised by a first byte 'a', or by a first byte 'd' and
// a zero byte or a byte of 128 or more among the first bytes: text DRAT
// has none of these, but for bytes of 128 or more in a comment, which
// cannot begin a binary proof.
bool looks_binary(const std::string& head);

// What a file's first bytes look like: binary DRAT as looks_binary tells
// it; a DIMACS formula by its "p" line; text DRAT or LRAT when every complete
// line but comments has the shape of that format's steps and not all of
// them the other's.  Otherwise unknown.
ProofFormat guess_format(const std::string& head);

// require_empty false accepts a proof whose every step is sound but that
// does not end in the empty clause (the lemmas of a satisfiable formula).
CheckResult check_drat(const CheckFormula& formula, ProofBytes& proof, bool require_empty = true);
CheckResult check_lrat(const CheckFormula& formula, ProofBytes& proof, bool require_empty = true);

// Convenience for tests: a proof held in memory.
CheckResult check_drat(const CheckFormula& formula, const std::string& proof, bool require_empty = true);
CheckResult check_lrat(const CheckFormula& formula, const std::string& proof, bool require_empty = true);

}  // namespace Kestrix

#endif
