// The link's batches: collecting the new clauses, choosing what each
// partner gets, the sends that never wait and the receives that feed the
// exchange (see link.h).
#include "mpi/link.h"

namespace Kestrix {

namespace {
// Two's complement leaves just the lowest set bit: 12 (binary 1100) gives 4. Zero gives 0, which
// is why fits treats offset 0 apart.
uint32_t lowest_bit(uint32_t x) { return x & (~x + 1); }
}  // namespace

ClauseLink::ClauseLink(MPI_Comm comm, int tag, int variables, int max_length, uint32_t batch_words)
    : comm_(comm), tag_(tag), variables_(variables), max_length_(max_length), batch_words_(batch_words) {
    MPI_Comm_rank(comm, &rank_);
    MPI_Comm_size(comm, &processes_);
    // With 6 processes the steps are 1, 2 and 4, so rank 5 sends to 0, 1 and 3. A job of one
    // process gets no partners, and the loops over them do nothing.
    for (uint32_t step = 1; step < (uint32_t)processes_; step <<= 1) {
        Partner p;
        p.rank = (int)((rank_ + step) % (uint32_t)processes_);
        p.step = step;
        p.buffer.reserve(batch_words_);
        partners_.push_back(std::move(p));
        partner_ranks_.push_back(partners_.back().rank);
    }
}

ClauseLink::~ClauseLink() {
    // Batches still in flight at the end are let go; the job drains them.
    for (Partner& p : partners_)
        if (p.request != MPI_REQUEST_NULL) MPI_Request_free(&p.request);
}

void ClauseLink::attach(Portfolio&, ClauseExchange& exchange, int ring) { connect(&exchange, ring); }

// Each use of the exchange happens under the lock, so once this returns no send, receive or share
// is still using it. Sending and forwarding go on without an exchange.
void ClauseLink::detach() { connect(nullptr, -1); }

void ClauseLink::connect(ClauseExchange* exchange, int ring) {
    std::lock_guard<std::mutex> held(lock_);
    exchange_ = exchange;
    ring_ = ring;
}

// A clause at offset `offset` from its origin goes on by `step` when that
// keeps it inside the job and below the lowest step it has taken.
bool ClauseLink::fits(uint32_t offset, uint32_t step) const {
    if (offset + step >= (uint32_t)processes_) return false;
    // With 6 processes, offset 4 goes on by 1 to offset 5, while step 2 would reach 6 and is
    // refused above. Offset 5 is reached as 4 then 1, never as 1 then 4, because steps must
    // shrink; that is what prevents duplicates.
    return offset == 0 || step < lowest_bit(offset);
}

void ClauseLink::share(const vec<Lit>& clause) {
    {
        std::lock_guard<std::mutex> held(lock_);
        if (exchange_ != nullptr) exchange_->offer(ring_, clause);
    }
    // The length limit applies to other processes only, as the local exchange has been offered the
    // clause already. The extra 1 is the size word.
    if (clause.size() > max_length_ || local_.size() + 1 + clause.size() > batch_words_) {
        traffic_.clauses_dropped++;
        return;
    }
    local_.push_back((uint32_t)clause.size());
    for (int k = 0; k < clause.size(); k++) local_.push_back((uint32_t)clause[k].code);
}

// Both sources are copied from their size word on, and a new offset is put in front: the
// receiver's distance from the origin. Rewriting the buffer is allowed only when the partner's
// request is null, since MPI may still be reading it otherwise.
void ClauseLink::fill(Partner& p) {
    p.buffer.clear();
    uint64_t wanted = 0, put = 0;
    auto add = [&](uint32_t offset, const uint32_t* record) {
        uint32_t size = record[0];
        wanted++;
        // A record that doesn't fit is skipped, not cut, and a shorter one after it may still go
        // in. Local clauses come first, so forwarded ones are the first to lose room.
        if (p.buffer.size() + 2 + size > batch_words_) return;
        p.buffer.push_back(offset);
        p.buffer.insert(p.buffer.end(), record, record + 1 + size);
        put++;
    };
    for (size_t at = 0; at < local_.size(); at += 1 + local_[at])
        if (fits(0, p.step)) add(p.step, &local_[at]);
    for (size_t at = 0; at < forward_.size(); at += 2 + forward_[at + 1])
        if (fits(forward_[at], p.step)) add(forward_[at] + p.step, &forward_[at + 1]);
    traffic_.clauses_dropped += wanted - put;
}

void ClauseLink::send() {
    {
        std::lock_guard<std::mutex> held(lock_);
        if (exchange_ != nullptr) {
            collected_.clear();
            exchange_->collect(ring_, collected_);
            for (size_t at = 0; at < collected_.size();) {
                uint32_t size = collected_[at];
                if ((int)size <= max_length_ && local_.size() + 1 + size <= batch_words_)
                    local_.insert(local_.end(), &collected_[at], &collected_[at] + 1 + size);
                at += 1 + size;
            }
        }
    }
    for (Partner& p : partners_) {
        // A completed MPI_Test resets the request to MPI_REQUEST_NULL, so a null request means the
        // buffer is free. Completion says only that the buffer may be reused, not that the partner
        // has received the batch.
        int arrived = 1;
        if (p.request != MPI_REQUEST_NULL) MPI_Test(&p.request, &arrived, MPI_STATUS_IGNORE);
        if (!arrived) {
            // Counted as the clauses this partner would have been sent.
            uint64_t would = 0;
            for (size_t at = 0; at < local_.size(); at += 1 + local_[at]) would += fits(0, p.step);
            for (size_t at = 0; at < forward_.size(); at += 2 + forward_[at + 1]) would += fits(forward_[at], p.step);
            if (would > 0) {
                traffic_.batches_dropped++;
                traffic_.clauses_dropped += would;
            }
            continue;
        }
        fill(p);
        // Nothing is sent for an empty batch, and the request stays null for the next round.
        if (p.buffer.empty()) continue;
        MPI_Isend(p.buffer.data(), (int)p.buffer.size(), MPI_UINT32_T, p.rank, tag_, comm_, &p.request);
        traffic_.batches_sent++;
        traffic_.bytes_sent += p.buffer.size() * sizeof(uint32_t);
        uint64_t records = 0;
        for (size_t at = 0; at < p.buffer.size(); at += 2 + p.buffer[at + 1]) records++;
        traffic_.clauses_sent += records;
    }
    // Cleared even when a partner was skipped: that partner doesn't get these clauses from this
    // process later, and the next period starts with fresh batches.
    local_.clear();
    forward_.clear();
}

void ClauseLink::receive(const MPI_Status& status) {
    int count = 0;
    MPI_Get_count(&status, MPI_UINT32_T, &count);
    // At least one word, so that an empty batch still has a real buffer to receive into.
    incoming_.resize(count > 0 ? (size_t)count : 1);
    MPI_Recv(incoming_.data(), count, MPI_UINT32_T, status.MPI_SOURCE, tag_, comm_, MPI_STATUS_IGNORE);
    std::unique_lock<std::mutex> held(lock_);
    for (size_t at = 0; at + 2 <= (size_t)count;) {
        const uint32_t offset = incoming_[at], size = incoming_[at + 1];
        if (at + 2 + size > (size_t)count) break;  // a cut record: the batch ends here
        const uint32_t* lits = &incoming_[at + 2];
        // Advanced before the checks, so that a rejected record is stepped over and the rest of
        // the batch is still read.
        at += 2 + size;
        bool valid = size >= 1;
        // Each variable has two literal codes, so 100 variables allow 0 to 199. The unsigned
        // comparison also rejects codes that would be negative as int32_t.
        for (uint32_t k = 0; k < size && valid; k++) valid = lits[k] < 2u * (uint32_t)variables_;
        if (!valid) continue;
        traffic_.clauses_received++;
        if (exchange_ != nullptr) {
            clause_.clear();
            for (uint32_t k = 0; k < size; k++) clause_.push(lit_from_code((int32_t)lits[k]));
            exchange_->offer(ring_, clause_);
        }
        // A clause that no partner may take ends here: among 8 processes, offset 5 has lowest bit
        // 1 and no smaller step exists. Otherwise the offset is stored as received, and fill adds
        // each partner's step.
        bool onward = false;
        for (const Partner& p : partners_) onward |= fits(offset, p.step);
        if (!onward) continue;
        // Several batches may arrive between two sends, and forward_ is emptied only by send, so
        // this bound keeps its size fixed.
        if (forward_.size() + 2 + size > batch_words_) {
            traffic_.clauses_dropped++;
            continue;
        }
        forward_.push_back(offset);
        forward_.push_back(size);
        forward_.insert(forward_.end(), lits, lits + size);
    }
}

bool ClauseLink::sendsDone() {
    bool done = true;
    // Tests each pending request instead of stopping at the first unfinished one, so one call can
    // complete several.
    for (Partner& p : partners_) {
        if (p.request == MPI_REQUEST_NULL) continue;
        int flag = 0;
        MPI_Test(&p.request, &flag, MPI_STATUS_IGNORE);
        done &= flag != 0;
    }
    return done;
}

}  // namespace Kestrix
