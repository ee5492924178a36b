// The clause arena: every clause lives in one flat array of 32-bit words and
// is named by its word offset (ClauseRef), so watch lists, reasons and clause
// lists hold 32-bit references instead of pointers.
//
// Layout of a clause: a header word, then one word per literal, then for
// learnt clauses an extra word holding the LBD, then, in an arena that keeps
// proof ids (only while an LRAT proof is written), two words holding the
// clause's 64-bit id in that proof, then, for learnt clauses in an arena
// that keeps tier words (only while tiered reduction or vivification is on),
// one word of learnt-clause bookkeeping (TierWord).  Removing a clause only counts
// its words as wasted; collection copies the live clauses into a fresh arena
// with copy-once forwarding (relocate_clause), and hands the storage over with
// move_to.  A Clause address is valid only until the next allocation.
#ifndef KESTRIX_BASE_ARENA_H
#define KESTRIX_BASE_ARENA_H

#include <assert.h>
#include <stdint.h>
#include <stdlib.h>

#include "base/types.h"
#include "base/vec.h"

namespace KESTRIX_API Kestrix {

typedef uint32_t ClauseRef;
const ClauseRef no_clause = 0xFFFFFFFFu;

// The header's size field is 27 bits wide.
const uint32_t max_clause_size = (1u << 27) - 1;

class Clause {
    // Header bits, from the least significant: mark (2), learnt (1),
    // has_extra_word (1), relocated (1), size (27).  The literals and the
    // extra word follow the header in the arena.
    uint32_t header;

    uint32_t* words() { return &header; }
    const uint32_t* words() const { return &header; }

    friend class ClauseAllocator;

public:
    unsigned mark() const { return header & 3u; }
    void set_mark(unsigned m) { header = (header & ~3u) | (m & 3u); }
    bool learnt() const { return (header >> 2) & 1u; }
    bool has_extra_word() const { return (header >> 3) & 1u; }
    bool relocated() const { return (header >> 4) & 1u; }
    int size() const { return (int)(header >> 5); }

    Lit& operator[](int i) { return *reinterpret_cast<Lit*>(words() + 1 + i); }
    Lit operator[](int i) const { return *reinterpret_cast<const Lit*>(words() + 1 + i); }
    Lit* lits() { return reinterpret_cast<Lit*>(words() + 1); }

    // The extra word: the LBD of a learnt clause (read as signed) or the
    // abstraction of a problem clause.
    int lbd() const { return (int)words()[1 + size()]; }
    void set_lbd(int lbd) { words()[1 + size()] = (uint32_t)lbd; }
    uint32_t abstraction() const { return words()[1 + size()]; }

    // Once relocated, the first literal slot holds the copy's reference.
    ClauseRef relocation() const { return words()[1]; }

    // The proof id, in an arena with id words only.
    uint64_t id() const {
        const uint32_t* w = words() + 1 + size() + (int)has_extra_word();
        return (uint64_t)w[0] | (uint64_t)w[1] << 32;
    }
    void set_id(uint64_t id) {
        uint32_t* w = words() + 1 + size() + (int)has_extra_word();
        w[0] = (uint32_t)id;
        w[1] = (uint32_t)(id >> 32);
    }

    void compute_abstraction() {
        uint32_t abs = 0;
        for (int i = 0; i < size(); i++) abs |= 1u << (lit_var((*this)[i]) & 31);
        words()[1 + size()] = abs;
    }
};

// The tier word of a learnt clause: how recently conflict analysis used it
// (a small count that reduction spends) and whether vivification has tried
// it already.
struct TierWord {
    static const uint32_t used_mask = 3u;
    static const uint32_t vivified_bit = 4u;
};

class ClauseAllocator {
public:
    uint32_t* memory;
    uint32_t size_;
    uint32_t capacity_;
    uint32_t wasted_;
    bool always_extra_word;
    bool id_words;  // every clause carries its proof id
    bool tier_words;  // every learnt clause carries a tier word

    static uint32_t clause_words(uint32_t n_lits, bool extra, bool ids = false) {
        return 1 + n_lits + (uint32_t)extra + 2 * (uint32_t)ids;
    }

    explicit ClauseAllocator(uint32_t start_capacity = 0)
        : memory(nullptr),
          size_(0),
          capacity_(0),
          wasted_(0),
          always_extra_word(false),
          id_words(false),
          tier_words(false) {
        grow_capacity(start_capacity);
    }
    ~ClauseAllocator() { free(memory); }

    ClauseAllocator(const ClauseAllocator&) = delete;
    ClauseAllocator& operator=(const ClauseAllocator&) = delete;

    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }
    uint32_t wasted() const { return wasted_; }

    Clause& operator[](ClauseRef r) { return *reinterpret_cast<Clause*>(memory + r); }
    const Clause& operator[](ClauseRef r) const { return *reinterpret_cast<const Clause*>(memory + r); }

    // The tier word of learnt clause r, in an arena with tier words only.
    uint32_t& tier_word(ClauseRef r) {
        const Clause& c = (*this)[r];
        assert(tier_words && c.learnt());
        return memory[r + 1 + (uint32_t)c.size() + (uint32_t)c.has_extra_word() + 2 * (uint32_t)id_words];
    }

    // Grows by about 5/8 per step along one fixed sequence (2, 4, 8, 14, 24,
    // 40, ...); the counter wrapping past 32 bits is an allocation failure.
    // A wrap is caught at the step where it happens: compared with the
    // capacity at entry only, a wrapped value can still look larger, and the
    // loop would then wander below the request (for a request above the
    // sequence's last 32-bit member, 4,280,241,450, forever).
    void grow_capacity(uint32_t min_capacity) {
        if (capacity_ >= min_capacity) return;
        uint32_t cap = capacity_;
        while (cap < min_capacity) {
            uint32_t delta = ((cap >> 1) + (cap >> 3) + 2) & ~1u;
            uint32_t next = cap + delta;
            if (next <= cap) throw OutOfMemoryException();
            cap = next;
        }
        void* p = realloc(memory, (size_t)cap * 4);
        if (p == nullptr) throw OutOfMemoryException();
        memory = (uint32_t*)p;
        capacity_ = cap;
    }

    // The id is stored only in an arena with id words.
    template <class Lits>
    ClauseRef alloc_clause(const Lits& lits, bool learnt, uint64_t id = 0) {
        ClauseRef r = alloc_raw(lits.data(), (uint32_t)lits.size(), learnt, learnt || always_extra_word);
        if (id_words) (*this)[r].set_id(id);
        return r;
    }

    void free_clause(ClauseRef r) {
        const Clause& c = (*this)[r];
        wasted_ += clause_words((uint32_t)c.size(), c.has_extra_word(), id_words) + tier_word_of(c.learnt());
    }

    void relocate_clause(ClauseRef& r, ClauseAllocator& target) {
        Clause& c = (*this)[r];
        if (c.relocated()) {
            r = c.relocation();
            return;
        }
        bool extra = c.learnt() || target.always_extra_word;
        ClauseRef copy = target.alloc_raw(c.lits(), (uint32_t)c.size(), c.learnt(), extra);
        // The old clause's address is still valid: only the target grew.
        Clause& to = target[copy];
        to.set_mark(c.mark());
        if (to.learnt())
            to.set_lbd(c.lbd());
        else if (to.has_extra_word())
            to.compute_abstraction();
        assert(target.id_words == id_words);
        if (id_words) to.set_id(c.id());
        // A target with tier words may take clauses from an arena without
        // them (tiers switched on between solves): they start unused.
        if (target.tier_words && c.learnt()) target.tier_word(copy) = tier_words ? tier_word(r) : 0;
        c.header |= 1u << 4;
        c.words()[1] = copy;
        r = copy;
    }

    void move_to(ClauseAllocator& target) {
        target.always_extra_word = always_extra_word;
        target.id_words = id_words;
        target.tier_words = tier_words;
        free(target.memory);
        target.memory = memory;
        target.size_ = size_;
        target.capacity_ = capacity_;
        target.wasted_ = wasted_;
        memory = nullptr;
        size_ = capacity_ = wasted_ = 0;
    }

private:
    uint32_t tier_word_of(bool learnt) const { return (uint32_t)(learnt && tier_words); }

    ClauseRef alloc_raw(const Lit* lits, uint32_t n, bool learnt, bool extra) {
        // A size that does not fit the 27-bit header field would be stored
        // wrapped and corrupt the arena: refuse it as an allocation failure.
        if (n > max_clause_size) throw OutOfMemoryException();
        uint32_t words = clause_words(n, extra, id_words) + tier_word_of(learnt);
        uint32_t need = size_ + words;
        if (need < size_) throw OutOfMemoryException();
        grow_capacity(need);
        ClauseRef r = size_;
        size_ = need;
        uint32_t* w = memory + r;
        w[0] = (n << 5) | ((uint32_t)extra << 3) | ((uint32_t)learnt << 2);
        for (uint32_t i = 0; i < n; i++) w[1 + i] = (uint32_t)lits[i].code;
        if (extra) {
            if (learnt)
                w[1 + n] = 0;
            else
                (*this)[r].compute_abstraction();
        }
        if (tier_word_of(learnt)) w[words - 1] = 0;
        return r;
    }
};

}  // namespace Kestrix

#endif
