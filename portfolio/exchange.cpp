// The bounded clause exchange: one ring per writer, try-lock writes with a
// bounded pending buffer, readers with cursors of their own (see exchange.h).
#include "portfolio/exchange.h"

#include <assert.h>

namespace Kestrix {

namespace {
uint32_t power_of_two_at_least(uint32_t n) {
    uint32_t p = 64;
    while (p < n && p < (1u << 30)) p <<= 1;
    return p;
}
}  // namespace

ClauseExchange::ClauseExchange(int workers, uint32_t ring_words) : mask_(power_of_two_at_least(ring_words) - 1) {
    for (int w = 0; w < workers; w++) {
        rings_.emplace_back(new Ring);
        Ring& r = *rings_.back();
        r.words.reset(new uint32_t[mask_ + 1]);
        r.cursors.resize(workers);
        r.pending.reserve(pendingWords());
    }
}

// Appends one record at head, first giving up as many of the oldest records
// as it needs room for.  The caller holds the ring's lock.
void ClauseExchange::write(Ring& r, const uint32_t* record, uint32_t words) {
    const uint64_t capacity = (uint64_t)mask_ + 1;
    while (r.head + words - r.tail > capacity) {
        r.tail += 1 + r.words[r.tail & mask_];
        r.first_clause++;
    }
    for (uint32_t k = 0; k < words; k++) r.words[(r.head + k) & mask_] = record[k];
    r.head += words;
    r.next_clause++;
}

void ClauseExchange::offer(int from, const vec<Lit>& clause) {
    Ring& r = *rings_[from];
    r.traffic.offered++;
    uint32_t size = (uint32_t)clause.size();
    if (size > largestClause() || r.pending.size() + 1 + size > pendingWords()) {
        r.traffic.dropped++;
        return;
    }
    r.pending.push_back(size);
    for (int k = 0; k < clause.size(); k++) r.pending.push_back((uint32_t)clause[k].code);

    std::unique_lock<std::mutex> held(r.lock, std::try_to_lock);
    if (!held.owns_lock()) return;  // a reader is copying: publish on a later offer
    for (size_t at = 0; at < r.pending.size();) {
        uint32_t words = 1 + r.pending[at];
        write(r, &r.pending[at], words);
        at += words;
        r.traffic.published++;
    }
    r.pending.clear();
}

void ClauseExchange::collect(int to, std::vector<uint32_t>& out) {
    Ring& self = *rings_[to];
    for (int from = 0; from < workers(); from++) {
        if (from == to) continue;
        Ring& r = *rings_[from];
        Cursor& c = self.cursors[from];
        std::lock_guard<std::mutex> held(r.lock);
        if (c.clause < r.first_clause) {
            self.traffic.lost += r.first_clause - c.clause;
            c.word = r.tail;
            c.clause = r.first_clause;
        }
        while (c.word < r.head) {
            uint32_t words = 1 + r.words[c.word & mask_];
            assert(c.word + words <= r.head);
            for (uint32_t k = 0; k < words; k++) out.push_back(r.words[(c.word + k) & mask_]);
            c.word += words;
            c.clause++;
            self.traffic.received++;
        }
    }
}

}  // namespace Kestrix
