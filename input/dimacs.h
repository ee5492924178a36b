// Strict, fast reader of DIMACS CNF input.
//
// InputSource delivers the text of a file or of standard input, inflating it
// on the fly when its first bytes show gzip, xz, bzip2 or zstd data.  DimacsParser walks
// that text with a hand-written tokenizer over large blocks and hands the
// header and every clause to a DimacsHandler.  Every violation of the format
// is a DimacsError whose message already names the input and the line:
//   input.cnf:12: literal 7 exceeds maximum variable 5
#ifndef KESTRIX_INPUT_DIMACS_H
#define KESTRIX_INPUT_DIMACS_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kestrix {

// The largest variable a formula may declare: the solver codes a literal as
// 2 * (variable - 1) + sign in 32 bits and keeps 2 watch lists per variable.
const int dimacs_max_var = (1 << 30) - 1;

class DimacsError : public std::runtime_error {
public:
    explicit DimacsError(const std::string& message) : std::runtime_error(message) {}
};

// Thrown by InputSource when a signal interrupted a read and the check set
// with setInterruptCheck asks for the reading to end.
struct ReadInterrupted {};

class InputSource {
public:
    enum Format { plain, gzip, xz, bzip2, zstd };
    // "plain", "gzip", "xz", "bzip2", "zstd".
    static const char* formatName(Format f);

    // A read that a signal interrupts (EINTR) asks `check`; when it answers
    // true the read ends with ReadInterrupted, otherwise it is repeated.
    static void setInterruptCheck(bool (*check)());

    // A null path or "-" reads standard input.  Fails with a DimacsError
    // ("name: reason") when the file cannot be opened or read, or when the
    // decompressor cannot start.
    explicit InputSource(const char* path);
    ~InputSource();
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    // Copies up to n bytes of text into buf; 0 means the end of the input.
    // Corrupt or truncated compressed data throws a DimacsError holding the
    // plain reason only (the parser adds name and line).
    size_t read(char* buf, size_t n);

    const std::string& name() const { return name_; }
    Format format() const { return format_; }

private:
    size_t readRaw(unsigned char* buf, size_t n);
    bool fillRaw();
    size_t readGzip(char* buf, size_t n);
    bool onlyZerosFollow();
    bool anotherMember(unsigned char first_magic_byte);
    size_t readXz(char* buf, size_t n);
    size_t readBzip2(char* buf, size_t n);
    size_t readZstd(char* buf, size_t n);

    std::string name_;
    Format format_;
    int fd_;
    bool own_fd_;
    bool raw_eof_;
    bool stream_end_;
    // Compressed input, and the first block of every input (read to look
    // at its magic bytes).
    std::unique_ptr<unsigned char[]> raw_;
    size_t raw_pos_;
    size_t raw_end_;
    struct Codec;
    std::unique_ptr<Codec> codec_;
};

class DimacsHandler {
public:
    virtual ~DimacsHandler() {}
    // Called once, before any clause.
    virtual void header(int variables, int64_t clauses) = 0;
    // One clause in input order; lits are non-zero and within +-variables.
    // The array is only valid during the call.
    virtual void clause(const int* lits, int size) = 0;
};

class DimacsParser {
public:
    explicit DimacsParser(InputSource& in, size_t block_size = 1 << 20);

    // Reads the whole input.  Throws DimacsError on any format violation;
    // exceptions thrown by the handler pass through unchanged.
    void parse(DimacsHandler& handler);

    // The line being read (1 for the first), for messages about failures
    // that happen inside the handler.
    int64_t line() const { return line_; }
    const std::string& name() const { return in_.name(); }

    int variables() const { return variables_; }
    int64_t clausesRead() const { return clauses_read_; }

    // Relaxed reading accepts a clause count that differs from the header
    // and a last clause without its final 0; parse then leaves a warning
    // that says what was accepted.
    void setRelaxed(bool relaxed) { relaxed_ = relaxed; }
    // One line ("input.cnf:7: ..."), or empty when the input was strict.
    const std::string& warning() const { return warning_; }

private:
    int refill();
    int next() { return pos_ < end_ ? (unsigned char)*pos_++ : refill(); }
    [[noreturn]] void fail(const std::string& message, int64_t line) const;
    [[noreturn]] void failToken(const char* what, int first, const std::string& prefix);
    void readHeader(DimacsHandler& handler);
    void skipLine();

    InputSource& in_;
    std::unique_ptr<char[]> buf_;
    size_t block_size_;
    const char* pos_;
    const char* end_;
    bool eof_;
    int64_t line_;
    int variables_;
    int64_t declared_;
    int64_t clauses_read_;
    uint64_t refills_;
    bool relaxed_;
    std::string warning_;
    std::vector<int> lits_;
};

}  // namespace Kestrix

#endif
