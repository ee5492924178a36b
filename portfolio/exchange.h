// The clause exchange of a portfolio: short learnt clauses travel from the
// worker that learnt them to all the others.
//
// Every worker owns one ring of fixed size into which it alone writes; every
// other worker reads it at its own pace, from a cursor of its own.  A writer
// never waits for a reader: it only tries the ring's lock, and when a reader
// holds it, the clause waits in the writer's own small pending buffer until
// the next offer.  A reader that fell behind by more than the ring holds
// skips to the oldest clause still there (the clauses it missed are counted
// as lost).  So the memory of the exchange is fixed when it is built, and a
// slow worker can neither block a fast one nor make the exchange grow.
//
// A ring record is one word with the clause size followed by the literal
// codes; positions count words from the start and wrap around the ring.
#ifndef KESTRIX_PORTFOLIO_EXCHANGE_H
#define KESTRIX_PORTFOLIO_EXCHANGE_H

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "base/types.h"
#include "base/vec.h"

namespace KESTRIX_API Kestrix {

class ClauseExchange {
public:
    // Counts of one worker's traffic, kept by the worker itself.
    struct Traffic {
        uint64_t offered = 0;    // clauses handed to offer
        uint64_t published = 0;  // of those, written into the ring
        uint64_t dropped = 0;    // of those, lost because the pending buffer was full
        uint64_t received = 0;   // clauses collected from the other rings
        uint64_t lost = 0;       // clauses overwritten before this worker read them
    };

    // ring_words: the size of each worker's ring (rounded up to a power of
    // two, at least 64); the largest clause it takes is a quarter of that.
    ClauseExchange(int workers, uint32_t ring_words);
    ClauseExchange(const ClauseExchange&) = delete;
    ClauseExchange& operator=(const ClauseExchange&) = delete;

    int workers() const { return (int)rings_.size(); }
    uint32_t ringWords() const { return mask_ + 1; }
    uint32_t largestClause() const { return (mask_ + 1) / 4 - 1; }
    // The most a worker keeps waiting for its lock: a quarter ring.
    uint32_t pendingWords() const { return (mask_ + 1) / 4; }

    // Called by worker `from` only.  A clause larger than largestClause is
    // refused (counted as dropped).
    void offer(int from, const vec<Lit>& clause);
    // Called by worker `to` only: appends to `out` the clauses the other
    // workers published since its last call, as records (size, literals...).
    void collect(int to, std::vector<uint32_t>& out);

    const Traffic& traffic(int worker) const { return rings_[worker]->traffic; }

private:
    struct Cursor {
        uint64_t word = 0;    // position of the next record to read
        uint64_t clause = 0;  // its number
    };
    struct Ring {
        std::mutex lock;
        // Guarded by lock:
        std::unique_ptr<uint32_t[]> words;
        uint64_t head = 0;          // position of the next word written
        uint64_t tail = 0;          // position of the oldest record
        uint64_t first_clause = 0;  // number of the record at tail
        uint64_t next_clause = 0;   // number of the record at head
        // Owned by the ring's worker, touched by no other thread:
        std::vector<uint32_t> pending;  // records waiting for the lock
        std::vector<Cursor> cursors;    // where this worker reads each other ring
        Traffic traffic;
    };

    void write(Ring& ring, const uint32_t* record, uint32_t words);

    std::vector<std::unique_ptr<Ring>> rings_;
    uint32_t mask_;
};

}  // namespace Kestrix

#endif
