// Fuzz target: the DIMACS reader, on plain, gzip and xz input.
//
// The first byte of an input chooses how the rest (the payload) reaches the
// reader: as it is (so damaged compressed data is read too, whenever the
// payload starts with a compression magic), or compressed by this target
// with gzip (in one or two members, now and then padded with zero bytes) or
// xz first.  It also chooses the size of the parser's blocks, down to a
// byte, so that every token can straddle a block boundary.
//
// The reader has no second implementation to be compared with, but its
// answer must not depend on how the text arrives:
// - every refusal is a DimacsError "NAME:LINE: problem" naming the input;
// - an accepted formula has exactly the declared number of clauses, every
//   literal non-zero and within the declared variables;
// - read in blocks of another size, the text gives the same formula, or is
//   refused on the same line;
// - compressed (gzip padding included), it gives the same formula or the
//   same refusal as plain;
// - the accepted formula written out again reads back as the same formula.
#include <fcntl.h>
#include <lzma.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include "input/dimacs.h"
#include "fuzz/common.h"

using namespace Kestrix;

namespace {

// Inflated text beyond this many literals is not collected: a small
// compressed input can stand for a very large formula.
const size_t literal_cap = 1 << 20;

struct TooLarge {};

struct Collector : DimacsHandler {
    int headers = 0;
    int variables = -1;
    int64_t declared = -1;
    size_t literals = 0;
    fuzz::Clauses clauses;

    void header(int v, int64_t c) override {
        headers++;
        variables = v;
        declared = c;
    }
    void clause(const int* lits, int size) override {
        FUZZ_CHECK(headers == 1, "a clause before the header");
        literals += (size_t)size;
        if (literals > literal_cap) throw TooLarge();
        clauses.emplace_back(lits, lits + size);
    }
};

struct Reading {
    bool too_large = false;
    bool accepted = false;
    int64_t error_line = 0;
    std::string error;
    Collector formula;
};

// Reads the bytes through a memory file under a path of its own, the way
// the command reads a file.
Reading read(const std::string& bytes, size_t block) {
    Reading r;
    int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "memfd_create failed");
    FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size(), "write failed");
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        InputSource in(path.c_str());
        DimacsParser parser(in, block);
        parser.parse(r.formula);
        r.accepted = true;
        FUZZ_CHECK(parser.clausesRead() == (int64_t)r.formula.clauses.size(), "clausesRead %lld, handed over %zu",
                   (long long)parser.clausesRead(), r.formula.clauses.size());
    } catch (const DimacsError& e) {
        r.error = e.what();
        // "NAME:LINE: problem", or "NAME: problem" for failures of the file
        // itself, before any line was read.
        FUZZ_CHECK(r.error.compare(0, path.size() + 1, path + ":") == 0, "message without the input's name: %s",
                   r.error.c_str());
        const char* p = r.error.c_str() + path.size() + 1;
        if (*p >= '0' && *p <= '9') {
            char* end;
            r.error_line = strtoll(p, &end, 10);
            FUZZ_CHECK(r.error_line >= 1 && end[0] == ':' && end[1] == ' ' && end[2] != '\0', "malformed message: %s",
                       r.error.c_str());
        } else {
            FUZZ_CHECK(p[0] == ' ' && p[1] != '\0', "malformed message: %s", r.error.c_str());
        }
    } catch (const TooLarge&) {
        r.too_large = true;
    }
    close(fd);
    return r;
}

void check_formula(const Reading& r, const std::string& what) {
    if (!r.accepted) return;
    const Collector& f = r.formula;
    FUZZ_CHECK(f.headers == 1, "%s: %d headers", what.c_str(), f.headers);
    FUZZ_CHECK(f.variables >= 0 && f.variables <= dimacs_max_var, "%s: %d variables", what.c_str(), f.variables);
    FUZZ_CHECK((int64_t)f.clauses.size() == f.declared, "%s: %zu clauses, %lld declared", what.c_str(),
               f.clauses.size(), (long long)f.declared);
    for (const auto& c : f.clauses)
        for (int l : c)
            FUZZ_CHECK(l != 0 && l >= -f.variables && l <= f.variables, "%s: literal %d with %d variables",
                       what.c_str(), l, f.variables);
}

// Two readings of the same text agree.  Where the refusal comes from the
// decompressor, the parser may meet a format fault of the text first with
// small blocks, so only the verdict is compared then.
void check_same(const Reading& a, const Reading& b, bool same_line, const std::string& what) {
    if (a.too_large || b.too_large) return;
    FUZZ_CHECK(a.accepted == b.accepted, "%s: accepted %d vs %d (%s | %s)", what.c_str(), a.accepted, b.accepted,
               a.error.c_str(), b.error.c_str());
    if (!a.accepted) {
        if (same_line)
            FUZZ_CHECK(a.error_line == b.error_line, "%s: refused on line %lld vs %lld (%s | %s)", what.c_str(),
                       (long long)a.error_line, (long long)b.error_line, a.error.c_str(), b.error.c_str());
        return;
    }
    FUZZ_CHECK(a.formula.variables == b.formula.variables && a.formula.declared == b.formula.declared &&
                   a.formula.clauses == b.formula.clauses,
               "%s: different formulas", what.c_str());
}

std::string gzip(const std::string& text, int level) {
    z_stream z;
    memset(&z, 0, sizeof z);
    FUZZ_CHECK(deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK, "deflateInit2");
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = (Bytef*)text.data();
    z.avail_in = (uInt)text.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    FUZZ_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string xz(const std::string& text, uint32_t preset) {
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    size_t written = 0;
    lzma_ret r = lzma_easy_buffer_encode(preset, LZMA_CHECK_CRC64, nullptr, (const uint8_t*)text.data(), text.size(),
                                         (uint8_t*)&out[0], &written, out.size());
    FUZZ_CHECK(r == LZMA_OK, "lzma_easy_buffer_encode: %d", (int)r);
    out.resize(written);
    return out;
}

std::string dimacs(const Collector& f) {
    std::string s = "p cnf " + std::to_string(f.variables) + " " + std::to_string(f.clauses.size()) + "\n";
    return s + fuzz::show(f.clauses);
}

bool has_compression_magic(const std::string& s) {
    static const char* const magic[] = {"\x1f\x8b", "\3757zXZ", "BZh", "\x28\xb5\x2f\xfd"};
    for (const char* m : magic)
        if (s.compare(0, strlen(m), m) == 0) return true;
    return false;
}

const size_t whole_block = 1 << 16;
// How much text xz data inflates to, up to `cap` bytes (then cap + 1).  A
// few kilobytes of xz can stand for gigabytes of blank text, which the
// reader would take minutes to get through under the sanitizers.
size_t xz_text_size(const std::string& data, size_t cap) {
    lzma_stream x = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&x, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) return 0;
    std::vector<uint8_t> out(1 << 20);
    x.next_in = (const uint8_t*)data.data();
    x.avail_in = data.size();
    size_t total = 0;
    for (;;) {
        x.next_out = out.data();
        x.avail_out = out.size();
        lzma_ret r = lzma_code(&x, LZMA_FINISH);
        total += out.size() - x.avail_out;
        if (r != LZMA_OK || total > cap) break;
    }
    lzma_end(&x);
    return total > cap ? cap + 1 : total;
}

const size_t block_sizes[] = {whole_block, 1, 2, 3, 5, 16, 64, 4096};
const size_t block_kinds = sizeof block_sizes / sizeof block_sizes[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const std::string payload((const char*)data + 1, size - 1);
    const int mode = choice % 4;  // 0 as it is, 1 gzip, 2 gzip in two members, 3 xz
    size_t block = block_sizes[(choice / 4) % block_kinds];
    const int level = 1 + (choice / 32) % 8;

    const bool compressed_payload = has_compression_magic(payload);
    const size_t text_cap = 64 << 20;
    if (payload.compare(0, 6, std::string("\3757zXZ\0", 6)) == 0 && xz_text_size(payload, text_cap) > text_cap)
        return 0;
    // Inflating byte by byte is slow; small blocks are for plain text.
    if (compressed_payload && block < 64) block = 64;

    Reading plain = read(payload, whole_block);
    check_formula(plain, "plain");
    if (block != whole_block) {
        Reading small = read(payload, block);
        check_formula(small, "small blocks");
        check_same(plain, small, !compressed_payload, "blocks of " + std::to_string(block));
    }

    // A payload that itself starts like compressed data would be inflated
    // when read as it is but not after compression: nothing to compare.
    if (mode != 0 && !compressed_payload) {
        std::string packed;
        if (mode == 1) {
            packed = gzip(payload, level);
        } else if (mode == 2) {
            size_t cut = payload.empty() ? 0 : (size_t)level * 131 % payload.size();
            packed = gzip(payload.substr(0, cut), level) + gzip(payload.substr(cut), 9 - level);
        } else {
            // The lowest preset: the higher ones clear tens of megabytes of
            // match tables per call, and the decoder sees the same format.
            packed = xz(payload, 0);
        }
        // Some tools pad a gzip file with zero bytes; it reads as without.
        if (mode != 3 && level % 2 == 0) packed.append((size_t)level * 97, '\0');
        Reading unpacked = read(packed, block);
        check_formula(unpacked, "compressed");
        check_same(plain, unpacked, true, mode == 3 ? "xz" : "gzip");
    }

    if (plain.accepted && !plain.too_large) {
        Reading again = read(dimacs(plain.formula), whole_block);
        check_same(plain, again, true, "written out and read again");
    }
    return 0;
}
