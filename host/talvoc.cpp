// The stand-in host library: the fifteen host operations over a small value
// model, plus the controls of host/standin.h.
#include "host/standin.h"

#include <errno.h>
#include <math.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <memory>

// One struct serves every kind: kind says which of the other fields carries the value, and the
// rest keep their defaults. The handles in elements own nothing, so several lists can share one
// element.
struct TalvoObject {
    Standin::Kind kind;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;
    std::vector<HostValue> elements;

    explicit TalvoObject(Standin::Kind k) : kind(k) {}
};

struct TalvoKernel {
    // Owns every value of the kernel. Each object has its own allocation, so a HostValue handed
    // out earlier stays valid when this vector grows.
    std::vector<std::unique_ptr<TalvoObject>> objects;
    std::map<std::string, HostValue> names;
    // Made by the first Standin::null call and shared from then on.
    HostValue null_value = nullptr;

    Standin::RaiseMode raise_mode = Standin::RaiseMode::returns;
    std::vector<std::string> errors;

    uint64_t polls = 0;
    // Compared with polls only after polls was incremented, so 0 never matches.
    uint64_t interrupt_poll = 0;
    uint64_t interrupts_taken = 0;
    // A signal handler may set this flag, hence the type. It is no counter: several requests
    // before the next poll amount to one interrupt.
    volatile sig_atomic_t interrupt_pending = 0;

    bool tracing = false;
    std::vector<std::string> trace;

    // Where a jumping error or interrupt goes: the innermost call().
    jmp_buf* jump_target = nullptr;

    // The one place where values are created. Only kind is set here; the caller fills in the field
    // that belongs to it.
    HostValue make(Standin::Kind k) {
        objects.emplace_back(new TalvoObject(k));
        return objects.back().get();
    }
};

namespace {

// Both values are nonzero because setjmp itself returns 0 on the direct path, which is how call()
// tells the cases apart.
enum JumpReason { jump_raised = 1, jump_interrupted = 2 };

// Keeps a trace entry's value to 40 characters: a text of 41 becomes its first 37 plus the three
// dots.
std::string short_form(HostValue v) {
    std::string s = Standin::show(v);
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

void note(TalvoKernelVector kv, const char* operation, HostValue v) {
    // Tested before short_form, so that values are not rendered while tracing is off.
    if (!kv->tracing) return;
    kv->trace.push_back(std::string(operation) + " " + short_form(v));
}

void note(TalvoKernelVector kv, const char* operation, const std::string& detail) {
    if (!kv->tracing) return;
    // Without a detail the separating space is dropped too, so the line is just "ToTalvoNULL".
    kv->trace.push_back(std::string(operation) + (detail.empty() ? "" : " ") + detail);
}

bool is_sequence(HostValue v) {
    return v->kind == Standin::Kind::list || v->kind == Standin::Kind::expseq;
}

// Element i (1-based) of a list or sequence, or the host's NULL when there
// is none: a missing trailing argument reads as NULL.
HostValue select(TalvoKernelVector kv, HostValue v, int64_t i) {
    // The lower bound must be tested as well: 0 would pass the size comparison and index in front
    // of the first element. With two elements, position 2 gives the second and position 3 gives
    // NULL.
    if (is_sequence(v) && i >= 1 && (uint64_t)i <= v->elements.size()) return v->elements[i - 1];
    return Standin::null(kv);
}

// Drops the fraction towards zero (-1.9 gives -1) and saturates at both ends, because converting a
// double outside the int64_t range is undefined behaviour.
int64_t truncate_to_int64(double x) {
    if (isnan(x)) return 0;
    // The literal rounds to 2^63 as a double, so >= catches exactly the values too large for
    // int64_t.
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return (int64_t)x;
}

// Records an error and says whether the caller must jump.  Kept apart so
// that nothing with a destructor is alive in the frame that jumps.
bool record_error(TalvoKernelVector kv, const char* message) {
    note(kv, "TalvoRaiseError", std::string(message));
    kv->errors.push_back(message);
    // Without an active call() there is no place to jump to, so even in the jumps mode the error
    // is then only recorded.
    return kv->raise_mode == Standin::RaiseMode::jumps && kv->jump_target != nullptr;
}

// Counts a poll and says whether an interrupt is pending now.
bool record_poll(TalvoKernelVector kv) {
    note(kv, "TalvoCheckInterrupt", std::string());
    kv->polls++;
    // Polls are counted before this test, so interrupt_at_poll(kv, 1) hits the very next poll of a
    // new kernel. A request that falls on the chosen poll merges with it into one interrupt.
    bool pending = kv->interrupt_pending != 0 || kv->polls == kv->interrupt_poll;
    if (!pending) return false;
    kv->interrupt_pending = 0;
    kv->interrupts_taken++;
    return true;
}

void append_real(std::string& out, double x) {
    if (isnan(x)) {
        out += "undefined";
        return;
    }
    if (isinf(x)) {
        out += x > 0 ? "infinity" : "-infinity";
        return;
    }
    // The shortest form that reads back as the same double.
    char buffer[40];
    // Tries growing precision until the text reads back equal: 0.1 stops at one digit, 12.0 at
    // two. Seventeen significant digits are enough for every finite double, so the loop ends with
    // a matching text in the buffer.
    for (int digits = 1; digits <= 17; digits++) {
        snprintf(buffer, sizeof buffer, "%.*g", digits, x);
        if (strtod(buffer, nullptr) == x) break;
    }
    std::string s = buffer;
    // Marks the text as a float, since Reader would take a bare "12" for an integer: 12.0 prints
    // as "12.0". 100.0 prints as "1e+02" and needs no suffix.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    out += s;
}

void append_shown(std::string& out, HostValue v) {
    switch (v->kind) {
        case Standin::Kind::integer:
            out += std::to_string(v->integer);
            break;
        case Standin::Kind::real:
            append_real(out, v->real);
            break;
        case Standin::Kind::name:
            out += v->text;
            break;
        case Standin::Kind::null:
            out += "NULL";
            break;
        case Standin::Kind::list:
        case Standin::Kind::expseq: {
            bool bracket = v->kind == Standin::Kind::list;
            // A sequence gets no brackets, even inside a list: a list holding the sequence 1, 2
            // and then 3 shows as "[1, 2, 3]".
            if (bracket) out += "[";
            for (size_t i = 0; i < v->elements.size(); i++) {
                if (i > 0) out += ", ";
                append_shown(out, v->elements[i]);
            }
            if (bracket) out += "]";
            break;
        }
    }
}

// The reader behind Standin::parse.  A malformed text throws Malformed,
// caught at the top; nothing of the kernel is touched beyond the values made.
struct Malformed {
    std::string problem;
};

// Holds a cursor into the caller's text, which must outlive the reader. The terminating zero byte
// stops every scan, so no length is kept.
class Reader {
public:
    Reader(TalvoKernelVector kv, const char* text) : kv_(kv), p_(text) {}

    // Lists are read with an explicit stack of the open ones, so that deep
    // nesting costs heap, not the call stack.
    HostValue whole() {
        // One entry for each '[' not yet closed, innermost last, holding the elements read so far.
        // For "[1, [2]]" there are two entries while 2 is read; the inner one then becomes a list
        // value and joins the outer.
        std::vector<std::vector<HostValue>> open;
        for (;;) {
            // A value starts here.
            skip_space();
            HostValue v;
            if (*p_ == '[') {
                p_++;
                open.emplace_back();
                skip_space();
                // Only directly after '[' may ']' stand in place of a value, which admits "[]". In
                // "[1,]" the bracket turns up where a value must start, and that fails.
                if (*p_ != ']') continue;
                p_++;
                v = close_list(open);
            } else {
                if (*p_ == '\0') fail(open.empty() ? "a value is missing" : "unbalanced brackets");
                if (*p_ == ']' || *p_ == ',') fail("a value is missing before '" + std::string(1, *p_) + "'");
                v = atom();
            }
            // The value ends here: it completes the text or joins the
            // innermost open list, which may close in turn.
            for (;;) {
                if (open.empty()) {
                    skip_space();
                    if (*p_ != '\0') fail("unexpected '" + std::string(1, *p_) + "'");
                    return v;
                }
                open.back().push_back(v);
                skip_space();
                if (*p_ == ',') {
                    p_++;
                    // Leaves only the inner loop; the outer one then reads the element after the
                    // comma.
                    break;
                }
                if (*p_ == ']') {
                    p_++;
                    v = close_list(open);
                    // The list just closed is now the value that ended, so it goes through the
                    // same steps against its own parent.
                    continue;
                }
                if (*p_ == '\0') fail("unbalanced brackets");
                fail("expected ',' or ']' before '" + std::string(1, *p_) + "'");
            }
        }
    }

private:
    TalvoKernelVector kv_;
    const char* p_;

    [[noreturn]] static void fail(const std::string& problem) { throw Malformed{problem}; }

    void skip_space() {
        while (*p_ == ' ' || *p_ == '\t' || *p_ == '\n') p_++;
    }

    HostValue close_list(std::vector<std::vector<HostValue>>& open) {
        // The list value copies the elements, so it has to be made before the entry is popped.
        HostValue v = Standin::list(kv_, open.back());
        open.pop_back();
        return v;
    }

    static bool name_char(char c, bool first) {
        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
    }

    // Reads one name or number and leaves the cursor just behind it. Whatever follows is judged by
    // whole(): "12abc" gives 12 and then fails at 'a'.
    HostValue atom() {
        const char* start = p_;
        // Words are always names, so the "infinity" and "undefined" that append_real prints come
        // back as names, not floats.
        if (name_char(*p_, true)) {
            while (name_char(*p_, false)) p_++;
            return Standin::name(kv_, std::string(start, p_));
        }
        const char* q = p_;
        if (*q == '-' || *q == '+') q++;
        bool digits = false, real = false;
        while (*q >= '0' && *q <= '9') q++, digits = true;
        if (*q == '.') {
            real = true;
            q++;
            while (*q >= '0' && *q <= '9') q++, digits = true;
        }
        // One digit on either side of the point is enough: "5." and ".5" are floats, while "-" and
        // "." are rejected.
        if (!digits) fail("cannot read '" + std::string(start) + "'");
        if (*q == 'e' || *q == 'E') {
            real = true;
            q++;
            if (*q == '-' || *q == '+') q++;
            if (!(*q >= '0' && *q <= '9')) fail("cannot read '" + std::string(start) + "'");
            while (*q >= '0' && *q <= '9') q++;
        }
        std::string token(start, q);
        p_ = q;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject a good integer. Floats are not range-checked: "1e999" becomes infinity.
        errno = 0;
        if (real) return Standin::real(kv_, strtod(token.c_str(), nullptr));
        long long v = strtoll(token.c_str(), nullptr, 10);
        if (errno == ERANGE) fail("integer " + token + " is out of range");
        return Standin::integer(kv_, (int64_t)v);
    }
};

}  // namespace

// ---- The host operations

extern "C" {

HostValue TalvoExpseqSelect(TalvoKernelVector kv, HostValue seq, int64_t position) {
    note(kv, "TalvoExpseqSelect", std::to_string(position));
    return select(kv, seq, position);
}

int64_t TalvoToMachineInt(TalvoKernelVector kv, HostValue value) {
    note(kv, "TalvoToMachineInt", value);
    switch (value->kind) {
        case Standin::Kind::integer:
            return value->integer;
        case Standin::Kind::real:
            return truncate_to_int64(value->real);
        default:
            return 0;
    }
}

int64_t TalvoToMachineBool(TalvoKernelVector kv, HostValue value) {
    note(kv, "TalvoToMachineBool", value);
    switch (value->kind) {
        case Standin::Kind::integer:
            return value->integer != 0;
        case Standin::Kind::real:
            return value->real != 0.0;
        case Standin::Kind::name:
            return value->text == "true";
        default:
            return 0;
    }
}

double TalvoToFloat64(TalvoKernelVector kv, HostValue value) {
    note(kv, "TalvoToFloat64", value);
    switch (value->kind) {
        case Standin::Kind::integer:
            return (double)value->integer;
        case Standin::Kind::real:
            return value->real;
        default:
            return 0.0;
    }
}

int IsTalvoList(TalvoKernelVector kv, HostValue value) {
    note(kv, "IsTalvoList", value);
    return value->kind == Standin::Kind::list;
}

int IsTalvoName(TalvoKernelVector kv, HostValue value) {
    note(kv, "IsTalvoName", value);
    return value->kind == Standin::Kind::name;
}

int IsTalvoInteger(TalvoKernelVector kv, HostValue value) {
    note(kv, "IsTalvoInteger", value);
    return value->kind == Standin::Kind::integer;
}

HostValue TalvoListSelect(TalvoKernelVector kv, HostValue list, int64_t index) {
    note(kv, "TalvoListSelect", std::to_string(index));
    return select(kv, list, index);
}

// The pointer leads into the value's own storage, so writes through it change the value. An empty
// sequence and a value that is no sequence look alike: null with a count of 0.
HostValue* TalvoGetElems(TalvoKernelVector kv, HostValue value, int64_t* count) {
    note(kv, "TalvoGetElems", value);
    if (!is_sequence(value) || value->elements.empty()) {
        *count = 0;
        return nullptr;
    }
    *count = (int64_t)value->elements.size();
    return value->elements.data();
}

void TalvoRaiseError(TalvoKernelVector kv, const char* message) {
    // The message is already copied into the kernel here, so it outlives the frames being left.
    // The jump runs no destructors in those frames, so an external function must not hold objects
    // that need them when it raises an error.
    if (record_error(kv, message)) longjmp(*kv->jump_target, jump_raised);
}

HostValue ToTalvoName(TalvoKernelVector kv, const char* text, int64_t) {
    note(kv, "ToTalvoName", std::string(text));
    return Standin::name(kv, text);
}

HostValue ToTalvoNULL(TalvoKernelVector kv) {
    note(kv, "ToTalvoNULL", std::string());
    return Standin::null(kv);
}

HostValue TalvoListAlloc(TalvoKernelVector kv, int64_t length) {
    note(kv, "TalvoListAlloc", std::to_string(length));
    HostValue v = kv->make(Standin::Kind::list);
    // Every slot starts as the shared NULL, so a list that is only partly assigned can still be
    // read and shown. A length of 0 or less gives an empty list.
    if (length > 0) v->elements.assign((size_t)length, Standin::null(kv));
    return v;
}

void TalvoListAssign(TalvoKernelVector kv, HostValue list, int64_t index, HostValue value) {
    note(kv, "TalvoListAssign", std::to_string(index));
    // An index outside 1 to the length, or a target that is not a list, leaves everything
    // unchanged; the list never grows here.
    if (list->kind == Standin::Kind::list && index >= 1 && (uint64_t)index <= list->elements.size())
        list->elements[index - 1] = value;
}

HostValue TalvoCheckInterrupt(TalvoKernelVector kv) {
    // record_poll has to come first: it counts the poll and consumes the interrupt even when there
    // is no call() to jump out of.
    if (record_poll(kv) && kv->jump_target != nullptr) longjmp(*kv->jump_target, jump_interrupted);
    return Standin::null(kv);
}

}  // extern "C"

// ---- The controls

namespace Standin {

TalvoKernelVector new_kernel() { return new TalvoKernel(); }
void delete_kernel(TalvoKernelVector kv) { delete kv; }

HostValue integer(TalvoKernelVector kv, int64_t v) {
    HostValue x = kv->make(Kind::integer);
    x->integer = v;
    return x;
}

HostValue real(TalvoKernelVector kv, double v) {
    HostValue x = kv->make(Kind::real);
    x->real = v;
    return x;
}

// The map finds the object again by its text, so a name's text must not change once it is made.
HostValue name(TalvoKernelVector kv, const std::string& text) {
    auto found = kv->names.find(text);
    if (found != kv->names.end()) return found->second;
    HostValue x = kv->make(Kind::name);
    x->text = text;
    kv->names.emplace(text, x);
    return x;
}

HostValue list(TalvoKernelVector kv, const std::vector<HostValue>& elements) {
    HostValue x = kv->make(Kind::list);
    // Copies the handles, not the objects, so the elements must belong to a kernel that lives at
    // least as long.
    x->elements = elements;
    return x;
}

HostValue expseq(TalvoKernelVector kv, const std::vector<HostValue>& elements) {
    HostValue x = kv->make(Kind::expseq);
    x->elements = elements;
    return x;
}

HostValue null(TalvoKernelVector kv) {
    if (kv->null_value == nullptr) kv->null_value = kv->make(Kind::null);
    return kv->null_value;
}

Kind kind_of(HostValue v) { return v->kind; }
// This reader and the three after it do not check the kind; asking for the wrong one yields that
// field's default, such as 0 or an empty text.
int64_t integer_of(HostValue v) { return v->integer; }
double real_of(HostValue v) { return v->real; }
const std::string& text_of(HostValue v) { return v->text; }
const std::vector<HostValue>& elements_of(HostValue v) { return v->elements; }

HostValue parse(TalvoKernelVector kv, const std::string& text, std::string* problem) {
    try {
        // Reading ends at the first zero byte in the text. Values made before a failure stay in
        // the kernel until it is deleted, and problem is written only on failure.
        return Reader(kv, text.c_str()).whole();
    } catch (const Malformed& m) {
        if (problem != nullptr) *problem = m.problem;
        return nullptr;
    }
}

std::string show(HostValue v) {
    std::string out;
    append_shown(out, v);
    return out;
}

void set_raise_mode(TalvoKernelVector kv, RaiseMode mode) { kv->raise_mode = mode; }
const std::vector<std::string>& errors(TalvoKernelVector kv) { return kv->errors; }

uint64_t interrupt_polls(TalvoKernelVector kv) { return kv->polls; }
// The match is by equality, so a number that polls has already reached never fires.
void interrupt_at_poll(TalvoKernelVector kv, uint64_t poll) { kv->interrupt_poll = poll; }
void request_interrupt(TalvoKernelVector kv) { kv->interrupt_pending = 1; }
uint64_t interrupts_taken(TalvoKernelVector kv) { return kv->interrupts_taken; }

void set_tracing(TalvoKernelVector kv, bool on) { kv->tracing = on; }
const std::vector<std::string>& trace(TalvoKernelVector kv) { return kv->trace; }
void clear_trace(TalvoKernelVector kv) { kv->trace.clear(); }

Outcome call(TalvoKernelVector kv, ExternalFunction f, HostValue args) {
    jmp_buf here;
    // Saved so that a nested call can restore it on both ways out; an error raised after the inner
    // call then jumps to the outer one again. It is not changed after setjmp, so its value is
    // still defined after a jump.
    jmp_buf* outer = kv->jump_target;
    kv->jump_target = &here;
    int reason = setjmp(here);
    if (reason == 0) {
        HostValue answer = f(kv, args);
        kv->jump_target = outer;
        // In the returns mode an error does not end the call, so the outcome is answered even when
        // f raised one; errors() shows the difference.
        return Outcome{Outcome::answered, answer};
    }
    kv->jump_target = outer;
    return Outcome{reason == jump_raised ? Outcome::raised : Outcome::interrupted, nullptr};
}

}  // namespace Standin
