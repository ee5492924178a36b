// The proof writer: formats additions and deletions in one of the three
// formats into a buffer that goes out in large blocks.
#include "proof/proof.h"

#include <errno.h>

namespace Kestrix {

namespace {
// Provisional ids (additions made while the inputs are still coming) carry
// this bit; their final number is the count of inputs plus the rest.
const uint64_t provisional = 1ull << 63;
enum HeldKind : uint64_t { held_add, held_remove };
}  // namespace

Proof::Proof(FILE* out, Format format) : Proof(nullptr, nullptr, format) { out_ = out; }

Proof::Proof(Sink sink, void* context, Format format)
    : format_(format),
      out_(nullptr),
      sink_(sink),
      context_(context),
      error_(nullptr),
      system_error_(0),
      inputs_(0),
      added_(0),
      last_id_(0),
      additions_(0),
      deletions_(0),
      inputs_open_(true),
      has_empty_(false),
      used_(0) {}

Proof::Proof(std::function<bool(const char*, size_t)> sink, Format format) : Proof(nullptr, nullptr, format) {
    function_ = std::move(sink);
}

// What is still buffered goes on; a FILE* is not flushed here, as its owner
// may have closed it after the last flush().
Proof::~Proof() {
    end_inputs();
    drain();
}

void Proof::fail(const char* why) {
    if (error_ == nullptr) error_ = why;
    used_ = 0;
}

// Hands the buffer on.  After a failure nothing more is passed on: a proof
// with a gap would be worse than none.
void Proof::drain() {
    if (used_ == 0) return;
    if (error_ == nullptr) {
        bool written;
        errno = 0;
        if (out_ != nullptr)
            written = fwrite(buffer_, 1, used_, out_) == used_;
        else if (sink_ != nullptr)
            written = sink_(context_, buffer_, used_);
        else if (function_)
            written = function_(buffer_, used_);
        else
            written = true;  // no destination: a proof that goes nowhere
        if (!written) {
            system_error_ = errno;
            fail("error writing the proof");
        }
    }
    used_ = 0;
}

bool Proof::flush() {
    end_inputs();
    drain();
    errno = 0;
    if (out_ != nullptr && error_ == nullptr && (fflush(out_) != 0 || ferror(out_))) {
        system_error_ = errno;
        fail("error writing the proof");
    }
    return ok();
}

void Proof::put_uint(uint64_t x) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = (char)('0' + x % 10);
        x /= 10;
    } while (x != 0);
    while (n > 0) put(digits[--n]);
}

void Proof::put_int(int64_t x) {
    if (x < 0) {
        put('-');
        put_uint((uint64_t)(-(x + 1)) + 1);
    } else {
        put_uint((uint64_t)x);
    }
}

// A literal in DIMACS numbering: variable v (from 0) is v + 1.
void Proof::put_lit(Lit p) {
    int64_t v = (int64_t)lit_var(p) + 1;
    put_int(lit_is_negated(p) ? -v : v);
    put(' ');
}

// 7 bits at a time, least significant group first.
void Proof::put_binary(uint32_t x) {
    while (x > 127) {
        put((char)((x & 127) | 128));
        x >>= 7;
    }
    put((char)x);
}

uint64_t Proof::final_id(uint64_t id) const { return (id & provisional) != 0 ? inputs_ + (id & ~provisional) : id; }

uint64_t Proof::input() {
    if (!inputs_open_ && format_ == Format::lrat) fail("an input clause was registered after the proof's first steps");
    inputs_++;
    last_id_ = inputs_ + added_;
    return inputs_;
}

void Proof::end_inputs() {
    if (!inputs_open_) return;
    inputs_open_ = false;
    last_id_ = inputs_;
    // Replay the held LRAT steps, now that every id has its final number.
    std::vector<uint64_t> held;
    held.swap(held_);
    std::vector<Lit> lits;
    for (size_t k = 0; k < held.size();) {
        uint64_t kind = held[k++], id = held[k++], n = held[k++];
        lits.clear();
        for (uint64_t i = 0; i < n; i++) lits.push_back(lit_from_code((int32_t)held[k++]));
        if (kind == held_add) {
            uint64_t m = held[k++];
            write_add(id, lits.data(), (int)n, &held[k], (int)m);
            k += m;
        } else {
            write_remove(id, lits.data(), (int)n);
        }
    }
}

uint64_t Proof::add(const Lit* lits, int n, const uint64_t* hints, int num_hints) {
    added_++;
    additions_++;
    if (n == 0) has_empty_ = true;
    uint64_t id = inputs_open_ ? provisional | added_ : inputs_ + added_;
    if (format_ == Format::lrat && inputs_open_) {
        held_.push_back(held_add);
        held_.push_back(id);
        held_.push_back((uint64_t)n);
        for (int i = 0; i < n; i++) held_.push_back((uint64_t)(uint32_t)lits[i].code);
        held_.push_back((uint64_t)num_hints);
        held_.insert(held_.end(), hints, hints + num_hints);
    } else {
        write_add(id, lits, n, hints, num_hints);
    }
    return id;
}

void Proof::remove(uint64_t id, const Lit* lits, int n) {
    deletions_++;
    if (format_ == Format::lrat && inputs_open_) {
        held_.push_back(held_remove);
        held_.push_back(id);
        held_.push_back((uint64_t)n);
        for (int i = 0; i < n; i++) held_.push_back((uint64_t)(uint32_t)lits[i].code);
    } else {
        write_remove(id, lits, n);
    }
}

void Proof::write_add(uint64_t id, const Lit* lits, int n, const uint64_t* hints, int num_hints) {
    if (error_ != nullptr) return;
    switch (format_) {
    case Format::drat_binary:
        put('a');
        for (int i = 0; i < n; i++) put_binary((uint32_t)lits[i].code + 2);
        put(0);
        break;
    case Format::drat_text:
        for (int i = 0; i < n; i++) put_lit(lits[i]);
        put('0');
        put('\n');
        break;
    case Format::lrat:
        last_id_ = final_id(id);
        put_uint(last_id_);
        put(' ');
        for (int i = 0; i < n; i++) put_lit(lits[i]);
        put('0');
        for (int i = 0; i < num_hints; i++) {
            put(' ');
            put_uint(final_id(hints[i]));
        }
        put(' ');
        put('0');
        put('\n');
        break;
    }
}

void Proof::write_remove(uint64_t id, const Lit* lits, int n) {
    if (error_ != nullptr) return;
    switch (format_) {
    case Format::drat_binary:
        put('d');
        for (int i = 0; i < n; i++) put_binary((uint32_t)lits[i].code + 2);
        put(0);
        break;
    case Format::drat_text:
        put('d');
        put(' ');
        for (int i = 0; i < n; i++) put_lit(lits[i]);
        put('0');
        put('\n');
        break;
    case Format::lrat:
        // A deletion line carries the id of the latest step.
        put_uint(last_id_);
        put(' ');
        put('d');
        put(' ');
        put_uint(final_id(id));
        put(' ');
        put('0');
        put('\n');
        break;
    }
}

}  // namespace Kestrix
