// The DIMACS reader: the input source, which recognises compressed data by
// its first bytes and inflates it as it goes (gzip, xz, bzip2, zstd), and
// the strict parser over large blocks of the text.
#include "input/dimacs.h"

#include <bzlib.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <lzma.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace Kestrix {

namespace {

const size_t raw_block = 1 << 20;

bool (*interrupt_check)() = nullptr;

inline bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
inline bool is_digit(int c) { return (unsigned)(c - '0') <= 9; }

std::string printable(int c) {
    if ((c >= 0x20 && c < 0x7f) || c == '\t') return std::string(1, (char)c);
    char b[8];
    snprintf(b, sizeof b, "\\x%02x", c & 0xff);
    return b;
}

}  // namespace

// ---------------------------------------------------------------- input

struct InputSource::Codec {
    z_stream z;
    // The gzip header as zlib reads it: `done` stays 0 until the header
    // ends, which tells a damaged header from a stream cut short.
    gz_header header;
    lzma_stream x;
    bz_stream b;
    ZSTD_DStream* zs = nullptr;
    bool z_open = false;
    bool x_open = false;
    bool b_open = false;
    // zstd: a frame has begun and not ended; the last call filled the
    // output, so more may come without further input.
    bool frame_open = false;
    bool flushing = false;
    Codec() : x(LZMA_STREAM_INIT) {
        memset(&z, 0, sizeof z);
        memset(&header, 0, sizeof header);
        memset(&b, 0, sizeof b);
    }
    ~Codec() {
        if (z_open) inflateEnd(&z);
        if (x_open) lzma_end(&x);
        if (b_open) BZ2_bzDecompressEnd(&b);
        ZSTD_freeDStream(zs);
    }
    bool openBzip2() {
        if (b_open) BZ2_bzDecompressEnd(&b);
        memset(&b, 0, sizeof b);
        b_open = BZ2_bzDecompressInit(&b, 0, 0) == BZ_OK;
        return b_open;
    }
};

const char* InputSource::formatName(Format f) {
    switch (f) {
        case gzip: return "gzip";
        case xz: return "xz";
        case bzip2: return "bzip2";
        case zstd: return "zstd";
        case plain: break;
    }
    return "plain";
}

InputSource::InputSource(const char* path)
    : format_(plain), fd_(0), own_fd_(false), raw_eof_(false), stream_end_(false), raw_pos_(0), raw_end_(0) {
    if (path == nullptr || strcmp(path, "-") == 0) {
        name_ = "<stdin>";
    } else {
        name_ = path;
        fd_ = open(path, O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw DimacsError(name_ + ": " + strerror(errno));
        own_fd_ = true;
    }
    raw_.reset(new unsigned char[raw_block]);

    // Look at the magic bytes; a pipe may hand them over in pieces.
    try {
        while (raw_end_ < 6 && !raw_eof_) {
            size_t n = readRaw(raw_.get() + raw_end_, raw_block - raw_end_);
            if (n == 0) raw_eof_ = true;
            raw_end_ += n;
        }
    } catch (const DimacsError& e) {
        if (own_fd_) close(fd_);
        throw DimacsError(name_ + ": " + e.what());
    } catch (const ReadInterrupted&) {
        if (own_fd_) close(fd_);
        throw;
    }
    const unsigned char* m = raw_.get();
    auto starts = [&](const char* magic, size_t len) { return raw_end_ >= len && memcmp(m, magic, len) == 0; };
    if (starts("\x1f\x8b", 2))
        format_ = gzip;
    else if (starts("\xfd" "7zXZ\0", 6))
        format_ = xz;
    else if (starts("BZh", 3))
        format_ = bzip2;
    else if (starts("\x28\xb5\x2f\xfd", 4))
        format_ = zstd;

    if (format_ != plain) {
        codec_.reset(new Codec);
        bool ready = false;
        if (format_ == gzip) {
            ready = inflateInit2(&codec_->z, 15 + 16) == Z_OK && inflateGetHeader(&codec_->z, &codec_->header) == Z_OK;
            codec_->z_open = ready;
        } else if (format_ == xz) {
            ready = lzma_stream_decoder(&codec_->x, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK;
            codec_->x_open = ready;
        } else if (format_ == bzip2) {
            ready = codec_->openBzip2();
        } else {
            codec_->zs = ZSTD_createDStream();
            ready = codec_->zs != nullptr && !ZSTD_isError(ZSTD_initDStream(codec_->zs));
        }
        if (!ready) {
            if (own_fd_) close(fd_);
            throw DimacsError(name_ + ": cannot start the decompressor (out of memory)");
        }
    }
}

void InputSource::setInterruptCheck(bool (*check)()) { interrupt_check = check; }

InputSource::~InputSource() {
    codec_.reset();
    if (own_fd_) close(fd_);
}

size_t InputSource::readRaw(unsigned char* buf, size_t n) {
    for (;;) {
        // A stop asked for before the read would otherwise wait for the
        // writer of a silent pipe.
        if (interrupt_check != nullptr && interrupt_check()) throw ReadInterrupted();
        ssize_t r = ::read(fd_, buf, n);
        if (r >= 0) return (size_t)r;
        if (errno == EINTR && interrupt_check != nullptr && interrupt_check()) throw ReadInterrupted();
        if (errno != EINTR) throw DimacsError(std::string("read error: ") + strerror(errno));
    }
}

bool InputSource::fillRaw() {
    if (raw_eof_) return false;
    raw_pos_ = 0;
    raw_end_ = readRaw(raw_.get(), raw_block);
    if (raw_end_ == 0) raw_eof_ = true;
    return raw_end_ > 0;
}

size_t InputSource::read(char* buf, size_t n) {
    if (n == 0) return 0;
    switch (format_) {
        case gzip:
            return readGzip(buf, n);
        case xz:
            return readXz(buf, n);
        case bzip2:
            return readBzip2(buf, n);
        case zstd:
            return readZstd(buf, n);
        case plain:
            break;
    }
    if (raw_pos_ < raw_end_) {
        size_t k = raw_end_ - raw_pos_ < n ? raw_end_ - raw_pos_ : n;
        memcpy(buf, raw_.get() + raw_pos_, k);
        raw_pos_ += k;
        return k;
    }
    if (raw_eof_) return 0;
    size_t k = readRaw((unsigned char*)buf, n);
    if (k == 0) raw_eof_ = true;
    return k;
}

// After the end of a compressed stream: true when another one follows (a
// file may hold several, one after another, as gzip and bzip2 read them),
// false at the end of the input.  Some tools pad a file with zero bytes to
// a block size; like gzip itself, ignore padding that runs to the end.
bool InputSource::anotherMember(unsigned char first_magic_byte) {
    if (raw_pos_ == raw_end_ && !fillRaw()) return false;
    if (raw_.get()[raw_pos_] == 0 && onlyZerosFollow()) return false;
    if (raw_.get()[raw_pos_] != first_magic_byte)
        throw DimacsError(std::string("unexpected data after the end of the ") + formatName(format_) + " stream");
    return true;
}

// Consumes the rest of the raw input; true when it holds only zero bytes.
bool InputSource::onlyZerosFollow() {
    do {
        for (size_t i = raw_pos_; i < raw_end_; i++)
            if (raw_.get()[i] != 0) {
                raw_pos_ = i;
                return false;
            }
        raw_pos_ = raw_end_;
    } while (fillRaw());
    return true;
}

size_t InputSource::readGzip(char* buf, size_t n) {
    z_stream& z = codec_->z;
    z.next_out = (Bytef*)buf;
    z.avail_out = (uInt)n;
    while (z.avail_out == n) {
        if (stream_end_) {
            if (!anotherMember(0x1f)) return 0;
            inflateReset(&z);
            inflateGetHeader(&z, &codec_->header);
            stream_end_ = false;
        }
        if (raw_pos_ == raw_end_ && !fillRaw()) {
            // The input ends inside a member.  Inside its header that is a
            // damaged header (a flag that announces fields which are not
            // there) rather than a file cut short; the fixed part of a
            // header is ten bytes.
            if (codec_->header.done == 0 && z.total_in >= 10)
                throw DimacsError("corrupt gzip data (damaged header: the compressed input ends inside it)");
            throw DimacsError("truncated gzip data (unexpected end of the compressed input)");
        }
        z.next_in = raw_.get() + raw_pos_;
        z.avail_in = (uInt)(raw_end_ - raw_pos_);
        int r = inflate(&z, Z_NO_FLUSH);
        raw_pos_ = raw_end_ - z.avail_in;
        if (r == Z_STREAM_END)
            stream_end_ = true;
        else if (r == Z_MEM_ERROR)
            throw DimacsError("out of memory while decompressing gzip data");
        else if (r != Z_OK && r != Z_BUF_ERROR)
            throw DimacsError(std::string("corrupt gzip data") + (z.msg != nullptr ? std::string(" (") + z.msg + ")" : ""));
    }
    return n - z.avail_out;
}

size_t InputSource::readXz(char* buf, size_t n) {
    lzma_stream& x = codec_->x;
    x.next_out = (uint8_t*)buf;
    x.avail_out = n;
    while (x.avail_out == n) {
        if (stream_end_) return 0;
        lzma_action action = LZMA_RUN;
        if (raw_pos_ == raw_end_ && !fillRaw()) action = LZMA_FINISH;
        x.next_in = raw_.get() + raw_pos_;
        x.avail_in = raw_end_ - raw_pos_;
        lzma_ret r = lzma_code(&x, action);
        raw_pos_ = raw_end_ - x.avail_in;
        switch (r) {
            case LZMA_OK:
                break;
            case LZMA_STREAM_END:
                stream_end_ = true;
                break;
            case LZMA_BUF_ERROR:
                throw DimacsError("truncated xz data (unexpected end of the compressed input)");
            case LZMA_MEM_ERROR:
            case LZMA_MEMLIMIT_ERROR:
                throw DimacsError("out of memory while decompressing xz data");
            case LZMA_FORMAT_ERROR:
                throw DimacsError("not valid xz data");
            case LZMA_OPTIONS_ERROR:
                throw DimacsError("unsupported xz compression options");
            default:
                throw DimacsError("corrupt xz data");
        }
    }
    return n - x.avail_out;
}

size_t InputSource::readBzip2(char* buf, size_t n) {
    bz_stream& b = codec_->b;
    const unsigned int room = n < UINT_MAX ? (unsigned int)n : UINT_MAX;
    b.next_out = buf;
    b.avail_out = room;
    while (b.avail_out == room) {
        if (stream_end_) {
            if (!anotherMember('B')) return 0;
            if (!codec_->openBzip2()) throw DimacsError("out of memory while decompressing bzip2 data");
            stream_end_ = false;
            b.next_out = buf;
            b.avail_out = room;
        }
        if (raw_pos_ == raw_end_ && !fillRaw())
            throw DimacsError("truncated bzip2 data (unexpected end of the compressed input)");
        b.next_in = (char*)raw_.get() + raw_pos_;
        b.avail_in = (unsigned int)(raw_end_ - raw_pos_);
        int r = BZ2_bzDecompress(&b);
        raw_pos_ = raw_end_ - b.avail_in;
        if (r == BZ_STREAM_END)
            stream_end_ = true;
        else if (r == BZ_MEM_ERROR)
            throw DimacsError("out of memory while decompressing bzip2 data");
        else if (r != BZ_OK)
            throw DimacsError("corrupt bzip2 data");
    }
    return room - b.avail_out;
}

// zstd reads consecutive frames (and skips skippable ones) by itself; the
// input may end only between frames.
size_t InputSource::readZstd(char* buf, size_t n) {
    Codec& c = *codec_;
    ZSTD_outBuffer out = {buf, n, 0};
    while (out.pos == 0) {
        bool input = raw_pos_ < raw_end_ || (!c.flushing && fillRaw());
        if (!input && !c.flushing) {
            if (c.frame_open) throw DimacsError("truncated zstd data (unexpected end of the compressed input)");
            return 0;
        }
        ZSTD_inBuffer in = {raw_.get() + raw_pos_, raw_end_ - raw_pos_, 0};
        size_t r = ZSTD_decompressStream(c.zs, &out, &in);
        raw_pos_ += in.pos;
        if (ZSTD_isError(r)) {
            if (ZSTD_getErrorCode(r) == ZSTD_error_memory_allocation)
                throw DimacsError("out of memory while decompressing zstd data");
            throw DimacsError(std::string("corrupt zstd data (") + ZSTD_getErrorName(r) + ")");
        }
        c.frame_open = r != 0;
        c.flushing = out.pos == out.size;
    }
    return out.pos;
}

// ---------------------------------------------------------------- parser

DimacsParser::DimacsParser(InputSource& in, size_t block_size)
    : in_(in),
      buf_(new char[block_size]),
      block_size_(block_size),
      pos_(nullptr),
      end_(nullptr),
      eof_(false),
      line_(1),
      variables_(-1),
      declared_(-1),
      clauses_read_(0),
      refills_(0),
      relaxed_(false) {}

int DimacsParser::refill() {
    if (eof_) return EOF;
    size_t n;
    try {
        n = in_.read(buf_.get(), block_size_);
    } catch (const DimacsError& e) {
        fail(e.what(), line_);
    }
    if (n == 0) {
        eof_ = true;  // pos_ stays at the end of the last block
        return EOF;
    }
    pos_ = buf_.get();
    end_ = pos_ + n;
    refills_++;
    return (unsigned char)*pos_++;
}

void DimacsParser::fail(const std::string& message, int64_t line) const {
    throw DimacsError(in_.name() + ":" + std::to_string(line) + ": " + message);
}

// Reports a malformed token: `prefix` is its text up to the character
// `first` (already read); the rest of it follows in the input.
void DimacsParser::failToken(const char* what, int first, const std::string& prefix) {
    int64_t at = line_;
    std::string text = prefix + printable(first);
    for (int c = next(); c != EOF && c != '\n' && !is_blank(c); c = next()) {
        if (text.size() >= 40) {
            text += "...";
            break;
        }
        text += printable(c);
    }
    fail(std::string(what) + " '" + text + "'", at);
}

void DimacsParser::skipLine() {
    for (;;) {
        const char* nl = (const char*)memchr(pos_, '\n', end_ - pos_);
        if (nl != nullptr) {
            pos_ = nl + 1;
            line_++;
            return;
        }
        pos_ = end_;
        if (refill() == EOF) return;
        pos_--;
    }
}

namespace {

// Reads a decimal number at s[i...]; false when there is none or it exceeds
// `limit`.  `too_large` tells the two failures apart.
bool read_number(const std::string& s, size_t& i, uint64_t limit, uint64_t& value, bool& too_large) {
    size_t start = i;
    value = 0;
    too_large = false;
    while (i < s.size() && is_digit((unsigned char)s[i])) {
        uint64_t digit = (uint64_t)(s[i] - '0');
        // Tested before the step, so the value never wraps past 64 bits.
        if (too_large || value > (limit - digit) / 10)
            too_large = true;
        else
            value = value * 10 + digit;
        i++;
    }
    return i > start && !too_large;
}

}  // namespace

void DimacsParser::readHeader(DimacsHandler& handler) {
    std::string text = "p";
    bool overlong = false;
    int c;
    while ((c = next()) != EOF && c != '\n') {
        if (text.size() < 200)
            text += (char)c;
        else
            overlong = true;
    }
    while (!text.empty() && is_blank((unsigned char)text.back())) text.pop_back();
    std::string shown;
    for (char ch : text) shown += printable((unsigned char)ch);
    if (overlong) shown += "...";
    const std::string bad = "invalid header '" + shown + "' (expected 'p cnf <variables> <clauses>')";

    size_t i = 1;
    auto blanks = [&]() {
        size_t start = i;
        while (i < text.size() && is_blank((unsigned char)text[i])) i++;
        return i > start;
    };
    if (overlong || !blanks() || text.compare(i, 3, "cnf") != 0) fail(bad, line_);
    i += 3;
    uint64_t vars, count;
    bool too_large;
    if (!blanks()) fail(bad, line_);
    size_t vars_at = i;
    if (!read_number(text, i, dimacs_max_var, vars, too_large)) {
        if (too_large)
            fail("maximum variable " + text.substr(vars_at, i - vars_at) + " exceeds the limit of " +
                     std::to_string(dimacs_max_var),
                 line_);
        fail(bad, line_);
    }
    if (!blanks()) fail(bad, line_);
    size_t count_at = i;
    if (!read_number(text, i, (uint64_t)1 << 62, count, too_large)) {
        if (too_large) fail("clause count " + text.substr(count_at, i - count_at) + " is too large", line_);
        fail(bad, line_);
    }
    if (i != text.size()) fail(bad, line_);

    variables_ = (int)vars;
    declared_ = (int64_t)count;
    handler.header(variables_, declared_);
    if (c == '\n') line_++;
}

void DimacsParser::parse(DimacsHandler& handler) {
    // Before the header: blank lines and comments only.
    int64_t seen_line = 1;  // the last line that holds anything
    int64_t header_line = 1;
    for (;;) {
        int c = next();
        if (c == EOF) fail("missing header 'p cnf <variables> <clauses>'", seen_line);
        if (c == '\n') {
            line_++;
            continue;
        }
        seen_line = line_;
        if (is_blank(c)) {
        } else if (c == 'c') {
            skipLine();
        } else if (c == 'p') {
            header_line = line_;
            readHeader(handler);
            break;
        } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c != 0xef)) {
            // Neither text nor a header: an image, an archive, a compressed
            // format not recognised.
            fail("not a DIMACS CNF file (the input starts with binary data)", line_);
        } else {
            fail("missing header 'p cnf <variables> <clauses>' before the first clause", line_);
        }
    }

    const uint64_t max_var = (uint64_t)variables_;
    const uint64_t saturated = (uint64_t)1 << 40;
    int64_t last_line = header_line;  // the line of the last token
    bool line_start = true;
    lits_.clear();
    for (;;) {
        int c = next();
        if (c == '\n') {
            line_++;
            line_start = true;
            continue;
        }
        if (is_blank(c)) continue;
        if (c == EOF) break;
        if (line_start && c == 'c') {
            skipLine();
            continue;
        }
        if (line_start && c == 'p') fail("second header", line_);

        // A literal: an optional '-' and decimal digits, then white space or
        // the end of the input.
        line_start = false;
        last_line = line_;
        const char* token = pos_ - 1;
        const uint64_t refills = refills_;
        bool negative = c == '-';
        if (negative) {
            c = next();
            if (c == EOF || c == '\n' || is_blank(c)) fail("invalid literal '-'", line_);
        }
        if (!is_digit(c)) failToken("invalid literal", c, negative ? "-" : "");
        uint64_t v = (uint64_t)(c - '0');
        for (c = next(); is_digit(c); c = next()) {
            v = v * 10 + (uint64_t)(c - '0');
            if (v > saturated) v = saturated;
        }
        // The token's text as written, for messages: exact while it lies in
        // the current block, rebuilt from its value otherwise.
        auto written = [&](const char* stop) {
            if (refills == refills_) return std::string(token, stop - token);
            return std::string(negative ? "-" : "") + (v < saturated ? std::to_string(v) : std::string("..."));
        };
        if (c != EOF && c != '\n' && !is_blank(c)) failToken("invalid literal", c, written(pos_ - 1));

        if (lits_.empty() && clauses_read_ == declared_ && !relaxed_)
            fail("too many clauses (the header declares " + std::to_string(declared_) + ")", line_);
        if (v == 0) {
            if (negative) fail("invalid literal '-0'", line_);
            handler.clause(lits_.data(), (int)lits_.size());
            clauses_read_++;
            lits_.clear();
        } else if (v > max_var) {
            fail("literal " + written(c == EOF ? end_ : pos_ - 1) + " exceeds maximum variable " +
                     std::to_string(variables_),
                 line_);
        } else {
            lits_.push_back(negative ? -(int)v : (int)v);
        }
        if (c == '\n') {
            line_++;
            line_start = true;
        } else if (c == EOF) {
            break;
        }
    }

    const bool unterminated = !lits_.empty();
    if (unterminated) {
        if (!relaxed_) fail("last clause is not terminated by 0", last_line);
        handler.clause(lits_.data(), (int)lits_.size());
        clauses_read_++;
        lits_.clear();
    }
    auto clauses = [](int64_t n) { return std::to_string(n) + (n == 1 ? " clause" : " clauses"); };
    if (clauses_read_ < declared_ && !relaxed_)
        fail("only " + clauses(clauses_read_) + ", but the header declares " + std::to_string(declared_), last_line);
    if (clauses_read_ != declared_ || unterminated) {
        std::string what = clauses_read_ != declared_
                               ? "read " + clauses(clauses_read_) + ", but the header declares " + std::to_string(declared_)
                               : std::string();
        if (unterminated) what += std::string(what.empty() ? "" : "; ") + "the last clause is not terminated by 0";
        warning_ = in_.name() + ":" + std::to_string(last_line) + ": " + what + " (accepted as relaxed input)";
    }
}

}  // namespace Kestrix
