// Clause sharing between the processes of a job.
//
// Every process runs a portfolio; its link is a virtual worker of the
// portfolio's exchange: it reads the workers' rings like a worker does and
// writes what arrives from other processes into a ring of its own, from
// which the workers import at their restarts exactly as from a local worker.
//
// Only the communication thread calls the link's send and receive, and only
// that thread calls MPI.  At a fixed period it sends one batch of the
// clauses that are new (units and clauses of at most `max_length` literals;
// the exchange already holds only clauses of LBD 2 or less) to each of a
// fixed set of partners: process r sends to r + 2^j (mod P) for every
// 2^j < P.  A clause travels with its offset from the process that learnt
// it; a process that received a clause at offset o passes it on to the
// partners 2^j below the lowest bit of o that keep o + 2^j < P, so every
// process receives every clause exactly once, after at most log2 P hops.
//
// Each partner has one fixed send buffer.  While the previous batch to a
// partner is still in flight the new batch is dropped (and counted), never
// queued, so a slow process or link holds up no one and the memory of the
// link is fixed: partners × batch_words for sending, one batch for
// receiving and one for passing on.
#ifndef KESTRIX_MPI_LINK_H
#define KESTRIX_MPI_LINK_H

#include <mpi.h>
#include <stdint.h>

#include <mutex>
#include <vector>

#include "base/vec.h"
#include "portfolio/portfolio.h"

namespace Kestrix {

class ClauseLink : public Portfolio::Link {
public:
    struct Traffic {
        uint64_t clauses_sent = 0;      // clause copies in batches sent
        uint64_t clauses_received = 0;  // clauses in batches received
        uint64_t clauses_dropped = 0;   // copies not sent: batch in flight, batch full, no room to pass on
        uint64_t batches_sent = 0;
        uint64_t batches_dropped = 0;   // the previous batch to that partner was still in flight
        uint64_t bytes_sent = 0;
    };

    // variables: the formula's count, against which received literals are
    // checked before they reach a solver.
    ClauseLink(MPI_Comm comm, int tag, int variables, int max_length, uint32_t batch_words);
    ~ClauseLink() override;
    ClauseLink(const ClauseLink&) = delete;
    ClauseLink& operator=(const ClauseLink&) = delete;

    void attach(Portfolio& portfolio, ClauseExchange& exchange, int ring) override;
    void detach() override;
    // The same for an exchange without a portfolio (the cube workers').
    void connect(ClauseExchange* exchange, int ring);

    // Communication thread only.  send: one batch to every partner whose
    // last batch has arrived.  receive: takes in the batch that `status`
    // (of a probe with this link's tag) announces.
    void send();
    void receive(const MPI_Status& status);
    // Whether every batch sent has left (tests them).
    bool sendsDone();
    // A clause the communication thread itself derived (the negation of a
    // refuted cube's core): into the local exchange and the next batch.
    void share(const vec<Lit>& clause);

    const Traffic& traffic() const { return traffic_; }
    const std::vector<int>& partners() const { return partner_ranks_; }

private:
    struct Partner {
        int rank;
        uint32_t step;  // 2^j
        MPI_Request request = MPI_REQUEST_NULL;
        std::vector<uint32_t> buffer;
    };

    bool fits(uint32_t offset, uint32_t step) const;
    void fill(Partner& p);

    MPI_Comm comm_;
    const int tag_;
    int rank_, processes_;
    const int variables_;
    const int max_length_;
    const uint32_t batch_words_;
    std::vector<Partner> partners_;
    std::vector<int> partner_ranks_;

    std::mutex lock_;  // guards exchange_ and ring_ against attach and detach
    ClauseExchange* exchange_ = nullptr;
    int ring_ = -1;

    std::vector<uint32_t> local_;    // new clauses of this process: (size, literals...)
    std::vector<uint32_t> forward_;  // received, to pass on: (offset, size, literals...)
    std::vector<uint32_t> incoming_;
    std::vector<uint32_t> collected_;
    vec<Lit> clause_;
    Traffic traffic_;
};

}  // namespace Kestrix

#endif
