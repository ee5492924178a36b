// End-to-end tests of the kestrix command: answers and exit codes, the
// strict reader's errors, compressed and standard input, options, limits,
// signals and the export of the simplified formula.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <sys/sysinfo.h>

#include <set>

#include "tests/cli/run.h"
#include "tests/support/formulas.h"
#include "tests/support/temp_dir.h"

using namespace cli_test;

namespace {

using Cli = kestrix_support::TempDirTest;

// n + 1 pigeons into n holes: unsatisfiable, and hard for n of 10 or more.
std::string pigeonhole(int holes) { return kt::dimacs_text(kt::pigeonhole(holes + 1, holes)); }

// Random 3-SAT well below the threshold: large but quickly satisfiable.
std::string random_3sat(int vars, int clauses, uint64_t seed) {
    kt::Rng rng(seed);
    return "c random 3-SAT\n" + kt::dimacs_text(kt::random_ksat(rng, vars, clauses, 3));
}

std::string gzip_bytes(const std::string& data) {
    z_stream z;
    memset(&z, 0, sizeof z);
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = (Bytef*)data.data();
    z.avail_in = data.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = out.size();
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string xz_bytes(const std::string& data) {
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    size_t pos = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, (const uint8_t*)data.data(), data.size(),
                                      (uint8_t*)&out[0], &pos, out.size()),
              LZMA_OK);
    out.resize(pos);
    return out;
}

std::string bzip2_bytes(const std::string& data) {
    unsigned int size = (unsigned int)(data.size() + data.size() / 100 + 600);
    std::string out(size, '\0');
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(&out[0], &size, const_cast<char*>(data.data()), (unsigned int)data.size(), 9,
                                       0, 0),
              BZ_OK);
    out.resize(size);
    return out;
}

std::string zstd_bytes(const std::string& data) {
    // With the checksum that the zstd tool writes by default.
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(data.size()), '\0');
    size_t size = ZSTD_compress2(c, &out[0], out.size(), data.data(), data.size());
    ZSTD_freeCCtx(c);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

// The name of a statistics line of the shape an outside harness parses,
// "c <lower-case words>: <digits and dots>...", or "" for any other line.
std::string statistic_name(const std::string& line) {
    size_t colon = line.find(": ");
    if (line.compare(0, 2, "c ") != 0 || colon == std::string::npos || colon == 2) return "";
    for (size_t i = 2; i < colon; i++)
        if (!(islower((unsigned char)line[i]) || line[i] == ' ')) return "";
    size_t v = colon + 2;
    if (v >= line.size() || !(isdigit((unsigned char)line[v]) || line[v] == '.')) return "";
    return line.substr(2, colon - 2);
}

// The number that follows `key` in `out`, or -1.
long long number_after(const std::string& out, const std::string& key) {
    size_t at = out.find(key);
    return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + key.size());
}

// Every run that answers ends with the statistics, in the shape an outside
// harness parses.
void expect_statistics(const std::string& out) {
    std::set<std::string> seen;
    for (auto& l : lines_of(out)) seen.insert(statistic_name(l));
    for (const char* key : {"restarts", "conflicts", "decisions", "propagations", "learnt clauses", "learnt literals",
                            "reductions", "garbage collections", "fixed variables", "peak memory",
                            "peak resident memory", "parse time", "simplify time", "search time", "solve time",
                            "total time", "process time"})
        EXPECT_TRUE(seen.count(key)) << "no statistics line for " << key << " in\n" << out;
}

void expect_answer(const RunResult& r, const std::string& cnf_text, const std::string& status) {
    EXPECT_EQ(status_of(r.out), status) << r.out << r.err;
    EXPECT_EQ(r.exit_code, status == "SATISFIABLE" ? 10 : status == "UNSATISFIABLE" ? 20 : 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_statistics(r.out);
    for (auto& l : lines_of(r.out)) EXPECT_TRUE(l.empty() || l[0] == 'c' || l[0] == 's' || l[0] == 'v') << l;
    if (status == "SATISFIABLE") {
        EXPECT_EQ(check_model(r.out, parse_cnf(cnf_text)), "");
    }
}

// ---------------------------------------------------------------- answers

TEST_F(Cli, AnswersAndModels) {
    struct Case {
        const char* name;
        std::string text;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"satisfiable", "p cnf 3 2\n1 -2 0\n2 3 0\n", "SATISFIABLE"},
        {"empty formula", "p cnf 0 0\n", "SATISFIABLE"},
        {"variables but no clauses", "p cnf 200 0\n", "SATISFIABLE"},
        {"units clash", "p cnf 1 2\n1 0\n-1 0\n", "UNSATISFIABLE"},
        {"empty clause", "p cnf 2 2\n1 2 0\n0\n", "UNSATISFIABLE"},
        {"empty clause alone", "p cnf 0 1\n0\n", "UNSATISFIABLE"},
        {"layout: comments, CRLF, tabs, clauses across and within lines",
         "c first\r\n\r\np cnf  4\t3 \r\nc between\n1 -2\n c indented comment\n 3 0 -1\t2 0\n-3 -4 0\nc after\n",
         "SATISFIABLE"},
        {"no final newline", "p cnf 2 1\n1 2 0", "SATISFIABLE"},
        {"tautology and duplicates", "p cnf 2 2\n1 -1 2 0\n2 2 -1 0\n", "SATISFIABLE"},
        {"pigeonhole 5 into 4", pigeonhole(4), "UNSATISFIABLE"},
        {"random 3-SAT", random_3sat(300, 900, 7), "SATISFIABLE"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_answer(run({file("f.cnf", c.text)}), c.text, c.status);
    }
}

// The model covers every variable of the header, on lines of moderate
// length, also those that occur in no clause.
TEST_F(Cli, ModelListsEveryVariable) {
    std::string text = "p cnf 1000 1\n-999 0\n";
    RunResult r = run({file("f.cnf", text)});
    expect_answer(r, text, "SATISFIABLE");
    EXPECT_NE(r.out.find(" -1000\nv 0\n"), std::string::npos);
}

// ---------------------------------------------------------------- errors

TEST_F(Cli, MalformedInputIsAnErrorWithFileAndLine) {
    struct Case {
        std::string text;
        std::string message;  // after "kestrix: <path>:"
    };
    const std::vector<Case> cases = {
        {"", "1: missing header 'p cnf <variables> <clauses>'"},
        {"c only a comment\n\n", "1: missing header 'p cnf <variables> <clauses>'"},
        {"c\n1 2 0\n", "2: missing header 'p cnf <variables> <clauses>' before the first clause"},
        {"p cnf 3\n1 0\n", "1: invalid header 'p cnf 3' (expected 'p cnf <variables> <clauses>')"},
        {"p cnf 3 x\n", "1: invalid header 'p cnf 3 x' (expected 'p cnf <variables> <clauses>')"},
        {"p dnf 3 1\n", "1: invalid header 'p dnf 3 1' (expected 'p cnf <variables> <clauses>')"},
        {"p cnf -3 1\n", "1: invalid header 'p cnf -3 1' (expected 'p cnf <variables> <clauses>')"},
        {"p cnf 3 1 2\n", "1: invalid header 'p cnf 3 1 2' (expected 'p cnf <variables> <clauses>')"},
        {"p cnf 2000000000 1\n1 0\n", "1: maximum variable 2000000000 exceeds the limit of 1073741823"},
        {"p cnf 3 18446744073709551620\n1 0\n", "1: clause count 18446744073709551620 is too large"},
        {"p cnf 2 1\np cnf 2 1\n1 0\n", "2: second header"},
        {"p cnf 5 2\n1 2 0\n1 7 0\n", "3: literal 7 exceeds maximum variable 5"},
        {"p cnf 5 1\n\n-6 0\n", "3: literal -6 exceeds maximum variable 5"},
        {"p cnf 5 1\n1 99999999999999999999999 0\n", "2: literal 99999999999999999999999 exceeds maximum variable 5"},
        {"p cnf 2 1\n1 x 0\n", "2: invalid literal 'x'"},
        {"p cnf 2 1\n1 2a 0\n", "2: invalid literal '2a'"},
        {"p cnf 2 1\n1 - 2 0\n", "2: invalid literal '-'"},
        {"p cnf 2 1\n1 -0\n", "2: invalid literal '-0'"},
        {"p cnf 2 1\n1 2 0 c trailing\n", "2: invalid literal 'c'"},
        {std::string("p cnf 2 1\n1 \x01 0\n"), "2: invalid literal '\\x01'"},
        {"p cnf 2 1\n1 2\n", "2: last clause is not terminated by 0"},
        {"p cnf 2 1\n1 0\n2 0\n", "3: too many clauses (the header declares 1)"},
        {"p cnf 2 0\n0\n", "2: too many clauses (the header declares 0)"},
        {"p cnf 2 3\n1 0\n2 0\n\n", "3: only 2 clauses, but the header declares 3"},
        {"p cnf 2 3\n1 0\n", "2: only 1 clause, but the header declares 3"},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), "1: not a DIMACS CNF file (the input starts with binary data)"},
        {"p cnf 2 1\n", "1: only 0 clauses, but the header declares 1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = file("bad.cnf", c.text);
        RunResult r = run({path});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "kestrix: " + path + ":" + c.message + "\n");
        EXPECT_EQ(status_of(r.out), "");
        EXPECT_EQ(r.out.find("\ns "), std::string::npos);
    }
}

TEST_F(Cli, UnreadableOrBrokenFiles) {
    const std::string text = random_3sat(2000, 6000, 3);
    const std::string gz = gzip_bytes(text), xz = xz_bytes(text), bz = bzip2_bytes(text), zst = zstd_bytes(text);
    std::string bz_damaged = bz, zst_damaged = zst;
    bz_damaged[bz.size() / 2] ^= 0x55;
    zst_damaged[zst.size() / 2] ^= 0x55;
    std::string corrupt = gz;
    corrupt[corrupt.size() - 6] ^= 0x55;  // damages the CRC at the end
    std::string flagged = gz;
    flagged[3] ^= 0x04;  // FEXTRA
    struct Case {
        std::string name, data, message;  // message after "kestrix: <path>"
    };
    const std::vector<Case> cases = {
        {"truncated.cnf.gz", gz.substr(0, gz.size() / 2), ":* truncated gzip data (unexpected end of the compressed input)"},
        {"truncated.cnf.xz", xz.substr(0, xz.size() / 2), ":* truncated xz data (unexpected end of the compressed input)"},
        {"crc.cnf.gz", corrupt, ":* corrupt gzip data (incorrect data check)"},
        // A header flag that announces an extra field which is not there
        // makes the decoder read to the end: damage, not a cut.
        {"flag.cnf.gz", flagged, ":* corrupt gzip data (damaged header: the compressed input ends inside it)"},
        {"cut-header.cnf.gz", gz.substr(0, 6), ":* truncated gzip data (unexpected end of the compressed input)"},
        {"junk.cnf.gz", gz + "junk", ":* unexpected data after the end of the gzip stream"},
        {"padded-junk.gz", gz + std::string(100, '\0') + "x", ":* unexpected data after the end of the gzip stream"},
        {"truncated.cnf.bz2", bz.substr(0, bz.size() / 2), ":* truncated bzip2 data (unexpected end of the compressed input)"},
        {"truncated.cnf.zst", zst.substr(0, zst.size() / 2), ":* truncated zstd data (unexpected end of the compressed input)"},
        {"damaged.cnf.bz2", bz_damaged, ":* corrupt bzip2 data"},
        {"damaged.cnf.zst", zst_damaged, ":* corrupt zstd data (Data corruption detected)"},
        {"junk.cnf.bz2", bz + "junk", ":* unexpected data after the end of the bzip2 stream"},
        {"junk.cnf.zst", zst + "junk", ":* corrupt zstd data (Unknown frame descriptor)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(c.name, c.data);
        RunResult r = run({path});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(status_of(r.out), "");
        // Failures inside compressed data name a line of the text as well.
        std::string prefix = "kestrix: " + path, message = c.message;
        ASSERT_EQ(r.err.compare(0, prefix.size(), prefix), 0) << r.err;
        std::string rest = r.err.substr(prefix.size());
        if (message.compare(0, 2, ":*") == 0) {
            size_t digits = rest.find_first_not_of("0123456789", 1);
            EXPECT_TRUE(rest[0] == ':' && digits > 1 && digits != std::string::npos) << rest;
            EXPECT_EQ(rest.substr(digits), ":" + message.substr(2) + "\n");
        } else {
            EXPECT_EQ(rest, message + "\n");
        }
    }

    RunResult missing = run({dir + "/absent.cnf"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "kestrix: " + dir + "/absent.cnf: No such file or directory\n");
    RunResult directory = run({dir});
    EXPECT_EQ(directory.exit_code, 1);
    EXPECT_EQ(directory.err, "kestrix: " + dir + ": read error: Is a directory\n");
}

// Variables are created as the clauses use them: a header alone costs
// nothing, and the model still names every declared variable.  Variables
// that the clauses do use but memory cannot hold are an error, not a crash:
// either refused up front against the machine's memory, or through the
// solver's out-of-memory exception under an address-space limit.
TEST_F(Cli, VariablesFollowTheClauses) {
    RunOptions limited;
#if !defined(__SANITIZE_ADDRESS__)
    limited.address_limit = (rlim_t)1 << 30;
#endif
    // Fourteen bytes that declare twenty million variables.
    std::string path = file("header.cnf", "p cnf 20000000 4\n");
    RunResult r = run({path}, limited);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kestrix: " + path + ":1: only 0 clauses, but the header declares 4\n");
    path = file("sparse.cnf", "p cnf 3000000 2\n-2 0\n1 2 0\n");
    r = run({path}, limited);
    EXPECT_EQ(r.exit_code, 10) << r.err;
    EXPECT_NE(r.out.find("\nv 1 -2 -3 -4 "), std::string::npos);
    EXPECT_NE(r.out.find(" -3000000\nv 0\n"), std::string::npos);

    struct sysinfo info;
    ASSERT_EQ(sysinfo(&info), 0);
    double room = ((double)info.totalram + (double)info.totalswap) * info.mem_unit;
    if (room < 1073741823.0 * 160) {
        path = file("huge.cnf", "p cnf 1073741823 1\n1073741823 0\n");
        r = run({path});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "kestrix: out of memory creating 1073741823 variables\n");
        EXPECT_EQ(status_of(r.out), "");
    }
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit cannot be combined with AddressSanitizer";
#else
    path = file("big.cnf", "p cnf 100000000 1\n100000000 0\n");
    r = run({path}, limited);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kestrix: out of memory creating 100000000 variables\n");
#endif
}

// ---------------------------------------------------------------- input forms

TEST_F(Cli, CompressedInputIsRecognisedByItsContent) {
    // Over a megabyte of text, so that the reader refills its blocks.
    const std::string text = random_3sat(40000, 120000, 11);
    ASSERT_GT(text.size(), 1u << 20);
    const std::string gz = gzip_bytes(text), bz = bzip2_bytes(text);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"f.cnf.gz", gz},
        {"f.cnf.xz", xz_bytes(text)},
        {"gzip-named-plain.cnf", gz},
        // Two gzip members one after the other decompress as one text.
        {"members.gz", gzip_bytes(text.substr(0, 700001)) + gzip_bytes(text.substr(700001))},
        // Zero bytes after the last member are padding, as gzip reads them.
        {"padded.gz", gz + std::string(3000000, '\0')},
        {"f.cnf.bz2", bz},
        {"streams.bz2", bzip2_bytes(text.substr(0, 900001)) + bzip2_bytes(text.substr(900001))},
        {"f.cnf.zst", zstd_bytes(text)},
        {"frames.zst", zstd_bytes(text.substr(0, 500001)) + zstd_bytes(text.substr(500001))},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.first);
        RunResult r = run({"-verb=0", file(c.first, c.second)});
        expect_answer(r, text, "SATISFIABLE");
    }
    for (const std::string* packed : {&gz, &bz}) {
        RunOptions piped;
        piped.input = *packed;
        RunResult r = run({}, piped);
        expect_answer(r, text, "SATISFIABLE");
        std::string kind = packed == &gz ? "gzip" : "bzip2";
        EXPECT_NE(r.out.find("c <stdin> holds compressed data (" + kind + ")\n"), std::string::npos) << kind;
    }
}

TEST_F(Cli, StandardInputAndAnswerFile) {
    const std::string text = "p cnf 3 3\n1 2 0\n-1 0\n-2 3 0\n";
    RunOptions in;
    in.input = text;
    expect_answer(run({}, in), text, "SATISFIABLE");

    std::string answer = dir + "/answer.txt";
    RunResult r = run({"-w", answer, "-"}, in);
    expect_answer(r, text, "SATISFIABLE");
    std::string answer_lines;
    for (auto& l : lines_of(r.out))
        if (l[0] == 's' || l[0] == 'v') answer_lines += l + "\n";
    EXPECT_EQ(read_file(answer), answer_lines);
    EXPECT_EQ(answer_lines, "s SATISFIABLE\nv -1 2 3\nv 0\n");

    in.input = "p cnf 1 1\n1 -1 2 0\n";
    r = run({"-"}, in);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kestrix: <stdin>:2: literal 2 exceeds maximum variable 1\n");

    r = run({file("f.cnf", text), "--witness=" + dir + "/no/such/dir/answer"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kestrix: cannot write " + dir + "/no/such/dir/answer: No such file or directory\n");

    // An existing answer file is replaced by the answer, but never emptied
    // before the answer exists; naming the input as answer file is refused.
    std::string old_answer = file("old.txt", std::string(500, 'x'));
    r = run({file("f.cnf", text), "-w", old_answer});
    EXPECT_EQ(r.exit_code, 10);
    EXPECT_EQ(read_file(old_answer), "s SATISFIABLE\nv -1 2 3\nv 0\n");
    std::string input = file("same.cnf", text);
    r = run({input, "-w", input});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kestrix: witness file " + input + " is the input file\n");
    EXPECT_EQ(read_file(input), text);

    // -n leaves the model out of standard output, not out of the answer file.
    r = run({"-n", "-q", file("f.cnf", text), "-w", old_answer});
    EXPECT_EQ(r.out, "s SATISFIABLE\n");
    EXPECT_EQ(read_file(old_answer), "s SATISFIABLE\nv -1 2 3\nv 0\n");
    // An answer file that cannot be written is an error before any answer
    // is printed: the status and the printed answer never disagree.
    for (std::string f : {file("f.cnf", text), file("u.cnf", "p cnf 1 2\n1 0\n-1 0\n")}) {
        r = run({f, "-w", "/dev/full"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err.rfind("kestrix: error writing /dev/full", 0), 0u) << r.err;
        EXPECT_EQ(status_of(r.out), "");
        EXPECT_EQ(r.out.find("\nv "), std::string::npos);
    }
}

// The second file is the proof file: opened before any work, so that an
// unwritable path fails at once, and never the input itself.
TEST_F(Cli, ProofFileIsCheckedFirst) {
    const std::string text = "p cnf 1 2\n1 0\n-1 0\n";
    std::string input = file("u.cnf", text);
    RunResult r = run({input, dir + "/no/such/dir/proof"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kestrix: cannot write " + dir + "/no/such/dir/proof: No such file or directory\n");
    EXPECT_EQ(r.out, "");
    r = run({"--no-binary", input, input});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kestrix: PROOF " + input + " is the input file\n");
    EXPECT_EQ(read_file(input), text);
    std::string both = dir + "/both";
    r = run({input, both, "-w", both});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kestrix: witness file " + both + " is the PROOF file\n");
    EXPECT_EQ(r.out, "");
}

// A second file that looks like a formula (a second input typed by
// mistake) is not replaced by the proof unless -f or --force is given; a
// new or empty file, or any other content, is written as before.
TEST_F(Cli, ProofNeverReplacesAFormula) {
    std::string input = file("u.cnf", pigeonhole(3));
    RunResult reference = run({"-q", input, dir + "/reference.drat"});
    ASSERT_EQ(reference.exit_code, 20);
    const std::string proof = read_file(dir + "/reference.drat");
    ASSERT_FALSE(proof.empty());
    struct Case {
        std::string name, content;
        std::string look;  // "": written over
    };
    const std::vector<Case> cases = {
        {"second.cnf", "p cnf 2 1\n1 2 0\n", "a CNF formula ('p cnf' header)"},
        {"commented.cnf", "c a formula\n\nc more\n  p  cnf 2 1\n1 2 0\n", "a CNF formula ('p cnf' header)"},
        {"second.cnf.gz", gzip_bytes("p cnf 1 1\n1 0\n"), "compressed data (gzip)"},
        {"second.cnf.xz", xz_bytes("p cnf 1 1\n1 0\n"), "compressed data (xz)"},
        {"second.cnf.bz2", "BZh91AY&SY" + std::string(20, '\1'), "compressed data (bzip2)"},
        {"second.cnf.zst", std::string("\x28\xb5\x2f\xfd") + std::string(20, '\1'), "compressed data (zstd)"},
        {"empty.drat", "", ""},
        {"old-text.drat", "1 2 0\nd 1 2 0\n0\n", ""},
        {"old.drat", proof + proof, ""},
        {"notes.txt", "p is not a header\n", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(c.name, c.content);
        RunResult r = run({"-q", input, path});
        if (c.look.empty()) {
            EXPECT_EQ(r.exit_code, 20) << r.err;
            EXPECT_EQ(read_file(path), proof);
            continue;
        }
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "kestrix: PROOF " + path + " looks like " + c.look + "; use -f or --force to overwrite it\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(path), c.content);
        for (const char* force : {"-f", "--force", "-force"}) {
            write_file(path, c.content);
            RunResult forced = run({"-q", force, input, path});
            EXPECT_EQ(forced.exit_code, 20) << force;
            EXPECT_EQ(read_file(path), proof) << force;
        }
    }
    RunResult fresh = run({"-q", input, dir + "/new.drat"});
    EXPECT_EQ(fresh.exit_code, 20);
    EXPECT_EQ(read_file(dir + "/new.drat"), proof);
}

// PROOF "-": standard output carries the proof alone, byte for byte the one
// a file receives; the comments and the answer go to standard error.
TEST_F(Cli, ProofToStandardOutput) {
    std::string unsat = file("u.cnf", pigeonhole(4));
    std::string sat = file("s.cnf", "p cnf 2 2\n1 2 0\n-1 0\n");
    for (std::vector<std::string> format : {std::vector<std::string>{}, {"--no-binary"}, {"--lrat"}}) {
        for (const std::string& input : {unsat, sat}) {
            SCOPED_TRACE((format.empty() ? "binary " : format[0] + " ") + input);
            std::vector<std::string> to_file = format, to_stdout = format;
            to_file.insert(to_file.end(), {input, dir + "/proof"});
            to_stdout.insert(to_stdout.end(), {input, "-"});
            RunResult f = run(to_file), r = run(to_stdout);
            bool unsatisfiable = input == unsat;
            EXPECT_EQ(r.exit_code, unsatisfiable ? 20 : 10);
            EXPECT_EQ(r.out, read_file(dir + "/proof"));
            if (unsatisfiable) {
                EXPECT_FALSE(r.out.empty());
            }
            EXPECT_EQ(status_of(r.err), unsatisfiable ? "UNSATISFIABLE" : "SATISFIABLE") << r.err;
            EXPECT_EQ(status_of(f.out), status_of(r.err));
            if (!unsatisfiable) {
                EXPECT_EQ(check_model(r.err, parse_cnf(read_file(sat))), "");
            }
            EXPECT_NE(r.err.find("c writing a"), std::string::npos);
            for (auto& l : lines_of(r.err)) EXPECT_TRUE(l[0] == 'c' || l[0] == 's' || l[0] == 'v') << l;
        }
    }
    RunResult quiet = run({"-q", unsat, "-"});
    EXPECT_EQ(quiet.err, "s UNSATISFIABLE\n");
    RunResult threads = run({"--threads=2", unsat, "-"});
    EXPECT_EQ(threads.exit_code, 1);
    EXPECT_EQ(threads.out, "");
}

// ---------------------------------------------------------------- options

TEST_F(Cli, OptionsAreParsedStrictly) {
    const std::string text = "p cnf 3 2\n1 -2 0\n2 3 0\n";
    const std::string path = file("f.cnf", text);
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string err;  // expected standard error (prefix)
    };
    const std::vector<Case> cases = {
        {{"-nonsense", path}, 1, "kestrix: unknown option '-nonsense' (see 'kestrix --help')\n"},
        {{"-verb=3", path}, 1, "kestrix: invalid option '-verb=3' (out of range: expected an integer in 0..2;"},
        {{"-verb=", path}, 1, "kestrix: invalid option '-verb=' (expected a value; see 'kestrix --help')\n"},
        {{"-time-limit=-1", path}, 1, "kestrix: invalid option '-time-limit=-1' (out of range:"},
        {{"-conflict-limit=-5", path}, 1, "kestrix: invalid option '-conflict-limit=-5' (out of range:"},
        {{"-rfirst=0", path}, 1, "kestrix: invalid option '-rfirst=0' (out of range:"},
        {{"-step-size=nan", path}, 1, "kestrix: invalid option '-step-size=nan' (not a number:"},
        {{"--gc-frac=NAN", path}, 1, "kestrix: invalid option '--gc-frac=NAN' (not a number:"},
        {{"-dimacs=", path}, 1, "kestrix: invalid option '-dimacs=' (expected a value; see 'kestrix --help')\n"},
        {{path, dir + "/a", dir + "/b"}, 1, "kestrix: too many arguments"},
        {{"-no-luby", "-rfirst=50", "-ccmin-mode=1", "-rnd-freq=0.1", "-verb=2", path}, 10, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        RunResult r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << r.err;
        if (c.exit_code == 1) {
            EXPECT_EQ(status_of(r.out), "");
        }
    }
}

// Help goes to standard output and lists every option in its long form,
// the command's own and the solver's, each with its description.
TEST_F(Cli, HelpListsAllOptions) {
    for (const char* flag : {"--help", "-h", "--help-verb"}) {
        SCOPED_TRACE(flag);
        RunResult r = run({flag});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: kestrix [options] [INPUT [PROOF]]\n", 0), 0u) << r.out;
        size_t run_at = r.out.find("\nRun:\n"), solver_at = r.out.find("\nSolver:\n");
        ASSERT_NE(run_at, std::string::npos);
        ASSERT_NE(solver_at, std::string::npos);
        for (const char* o : {"-q, --quiet", "-v, --verbose", "-n, --no-witness", "-t N, --time=N", "-w FILE",
                              "--version", "--verb=<0..2>", "--model, --no-model", "--time-limit=",
                              "--conflict-limit=<0..imax>", "--dimacs=<text>", "--witness=<text>",
                              "--binary, --no-binary", "--lrat, --no-lrat", "--relaxed", "--seed=<0..imax>"})
            EXPECT_NE(r.out.find(o), std::string::npos) << o;
        EXPECT_NE(r.out.find("--luby, --no-luby", solver_at), std::string::npos);
        EXPECT_NE(r.out.find("--rnd-freq=<real in [0..1]>", solver_at), std::string::npos);
        EXPECT_NE(r.out.find("Use the Luby restart sequence"), std::string::npos);
    }
}

TEST_F(Cli, VerbosityAndModelPrinting) {
    const std::string text = pigeonhole(6);
    const std::string path = file("php.cnf", text);
    RunResult quiet = run({"-verb=0", path});
    expect_answer(quiet, text, "UNSATISFIABLE");
    EXPECT_EQ(quiet.out.find("Kestrix"), std::string::npos);
    EXPECT_EQ(quiet.out.find("Conflicts"), std::string::npos);

    // Banner and progress rows come from the solver, each made a comment.
    RunResult normal = run({path});
    expect_answer(normal, text, "UNSATISFIABLE");
    EXPECT_NE(normal.out.find("c ============================[ Search Statistics ]"), std::string::npos);
    EXPECT_NE(normal.out.find("\nc |       100 |"), std::string::npos) << normal.out;
    // Every progress row ends with the elapsed seconds and the resident
    // memory after the solver's last column.
    int rows = 0;
    for (auto& l : lines_of(normal.out)) {
        if (l.compare(0, 4, "c | ") != 0 || l.find(" % |") == std::string::npos) continue;
        rows++;
        std::istringstream tail(l.substr(l.find(" % |") + 4));
        double seconds = -1, mb = -1;
        std::string s_unit, mb_unit;
        EXPECT_TRUE((tail >> seconds >> s_unit >> mb >> mb_unit) && s_unit == "s" && mb_unit == "MB") << l;
        EXPECT_GE(seconds, 0) << l;
        EXPECT_GT(mb, 0) << l;
    }
    EXPECT_GE(rows, 3) << normal.out;
    // With threads the rows are worker 0's alone, and a line says so before them.
    const std::string label = "c progress rows: worker 0 alone, of 3 workers; the statistics at the end count them all\n";
    EXPECT_EQ(normal.out.find("c progress rows:"), std::string::npos);
    RunResult threaded = run({"--threads=3", path});
    expect_answer(threaded, text, "UNSATISFIABLE");
    size_t labelled = threaded.out.find(label);
    EXPECT_NE(labelled, std::string::npos) << threaded.out;
    EXPECT_LT(labelled, threaded.out.find("\nc |       100 |"));

    // The learnt clauses, counted by the engine where it learns: every
    // conflict but a final one at the top level.
    long long conflicts = number_after(normal.out, "\nc conflicts: ");
    long long learnt = number_after(normal.out, "\nc learnt clauses: ");
    EXPECT_TRUE(learnt == conflicts || learnt == conflicts - 1) << learnt << " of " << conflicts;

    // Collections, counted by the engine, against the solver's own line
    // for each one at verbosity 2; reductions come before collections.
    RunResult detailed = run({"-verb=2", "--conflict-limit=30000", file("php10.cnf", pigeonhole(10))});
    int gc_lines = 0;
    for (auto& l : lines_of(detailed.out)) gc_lines += l.find("Garbage collection:") != std::string::npos;
    EXPECT_GT(gc_lines, 0);
    EXPECT_EQ(number_after(detailed.out, "\nc garbage collections: "), gc_lines);
    EXPECT_GT(number_after(detailed.out, "\nc reductions: "), 0);

    const std::string sat = random_3sat(200, 600, 5);
    RunResult no_model = run({"-no-model", file("sat.cnf", sat)});
    EXPECT_EQ(no_model.exit_code, 10);
    EXPECT_EQ(status_of(no_model.out), "SATISFIABLE");
    EXPECT_EQ(no_model.out.find("\nv "), std::string::npos);
}

// ---------------------------------------------------------------- limits

TEST_F(Cli, LimitsEndInUnknown) {
    const std::string hard = file("php12.cnf", pigeonhole(12));
    RunOptions bounded;
    bounded.timeout = 60;
    RunResult timed = run({"-time-limit=0.5", hard}, bounded);
    EXPECT_FALSE(timed.timed_out);
    expect_answer(timed, "", "UNKNOWN");
    EXPECT_NE(timed.out.find("c time limit reached\n"), std::string::npos);

    RunResult counted = run({"-conflict-limit=1500", hard});
    expect_answer(counted, "", "UNKNOWN");
    // The budget is tested at the next point without conflict.
    EXPECT_GE(number_after(counted.out, "\nc conflicts: "), 1500);
    EXPECT_LT(number_after(counted.out, "\nc conflicts: "), 1510);

    // Same input and options, same search.
    RunResult again = run({"-conflict-limit=1500", hard});
    auto counters = [](const std::string& out) {
        std::string s;
        for (auto& l : lines_of(out))
            for (const char* k : {"c restarts:", "c decisions:", "c learnt literals:"})
                if (l.rfind(k, 0) == 0) s += l.substr(0, l.find(" (")) + "\n";
        return s;
    };
    EXPECT_EQ(counters(counted.out), counters(again.out));

    // The limits are the whole run's, every worker's counts together.
    struct Case {
        std::vector<std::string> args;
        const char* counter;
        long long limit, slack;
        const char* reached;
    };
    const std::vector<Case> cases = {
        {{"--threads=4", "--conflict-limit=3000"}, "\nc conflicts: ", 3000, 300, "c conflict limit reached\n"},
        {{"--decisions=4000"}, "\nc decisions: ", 4000, 0, "c decision limit reached\n"},
        {{"--threads=4", "--decisions=20000"}, "\nc decisions: ", 20000, 2000, "c decision limit reached\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = c.args;
        args.push_back(hard);
        RunResult r = run(args, bounded);
        expect_answer(r, "", "UNKNOWN");
        EXPECT_NE(r.out.find(c.reached), std::string::npos);
        EXPECT_GE(number_after(r.out, c.counter), c.limit);
        EXPECT_LE(number_after(r.out, c.counter), c.limit + c.slack);
    }
}

TEST_F(Cli, SignalsStopTheSearchWithUnknown) {
    const std::string hard = file("php12.cnf", pigeonhole(12));
    for (int sig : {SIGINT, SIGTERM, SIGXCPU}) {
        SCOPED_TRACE(strsignal(sig));
        RunOptions opt;
        opt.timeout = 60;
        opt.signal = sig;
        opt.signal_after = "Search Statistics";
        RunResult r = run({hard}, opt);
        EXPECT_FALSE(r.timed_out);
        expect_answer(r, "", "UNKNOWN");
        EXPECT_NE(r.out.find("c interrupted\n"), std::string::npos);
    }
}

// A signal delivered twice at once (as timeout(1) does: to the process, then
// to its group) is one request and still ends with the answer.
TEST_F(Cli, RepeatedSignalIsOneRequest) {
    const std::string hard = file("php12.cnf", pigeonhole(12));
    RunOptions opt;
    opt.timeout = 60;
    opt.signal = SIGINT;
    opt.signal_after = "Search Statistics";
    // Whether the first copy is handled before the second arrives, and the
    // run still going, is a race: gaps of a few tenths of a millisecond over
    // many runs meet it.
    for (int run_index = 0; run_index < 48; run_index++) {
        opt.resend_after = 0.0001 * (1 + run_index % 3);
        RunResult r = run({hard}, opt);
        ASSERT_FALSE(r.timed_out);
        ASSERT_EQ(r.term_signal, 0) << "run " << run_index;
        expect_answer(r, "", "UNKNOWN");
    }
}

// ---------------------------------------------------------------- export

// The formula with the unit clause `lit` added at its end.
std::string with_unit(const std::string& text, int lit) {
    size_t header = text.find("p cnf ");
    size_t end = text.find('\n', header);
    std::istringstream in(text.substr(header + 6, end - header - 6));
    long long vars, clauses;
    in >> vars >> clauses;
    return text.substr(0, header) + "p cnf " + std::to_string(vars) + " " + std::to_string(clauses + 1) +
           text.substr(end) + std::to_string(lit) + " 0\n";
}

// The simplified formula written with -dimacs is a valid input with the
// same answer; units fixed at the top level are gone from it.
TEST_F(Cli, ExportedFormulaKeepsTheAnswer) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"p cnf 5 5\n1 0\n-1 2 3 0\n-2 4 0\n1 5 0\n-3 -4 5 0\n", "SATISFIABLE"},
        {"p cnf 2 2\n1 0\n-1 0\n", "UNSATISFIABLE"},
        {"p cnf 31 0\n", "SATISFIABLE"},
        {with_unit(pigeonhole(5), 1), "UNSATISFIABLE"},
        {with_unit(random_3sat(300, 1000, 9), -17), "SATISFIABLE"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.first.substr(0, 40));
        std::string exported = dir + "/simplified.cnf";
        RunResult first = run({"-dimacs=" + exported, file("f.cnf", c.first)});
        expect_answer(first, c.first, c.second);
        EXPECT_NE(first.out.find("c simplified formula written to " + exported), std::string::npos);
        std::string text = read_file(exported);
        RunResult second = run({exported});
        expect_answer(second, text, c.second);
    }
    run({"-dimacs=" + dir + "/s.cnf", file("u.cnf", "p cnf 3 3\n1 0\n-1 2 0\n2 3 -1 0\n")});
    EXPECT_EQ(read_file(dir + "/s.cnf"), "p cnf 0 0\n");

    RunResult bad = run({"-dimacs=" + dir + "/no/dir/s.cnf", file("g.cnf", "p cnf 1 1\n1 0\n")});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.err, "kestrix: cannot write " + dir + "/no/dir/s.cnf: No such file or directory\n");
}

}  // namespace
