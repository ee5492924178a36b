// kestrix-host, run as a command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

// Each string in args becomes one command-line argument, in the order clauses, variable count,
// model flag and an optional fourth; every test here checks the output, error text and exit status
// it returns.
kestrix_support::RunResult run_host(const std::vector<std::string>& args) {
    return kestrix_support::run_program(KESTRIX_HOST, args);
}

}  // namespace

TEST(HostCommand, PrintsAnswersAsTheHostShowsThem) {
    struct Case {
        std::vector<std::string> args;
        const char* out;
    };
    // In the [[1, 2], [-1]] rows, -1 makes variable 1 false, so the first clause needs variable 2:
    // [false, true]. The count 2000000000 would need literal codes up to 3999999999, past the
    // signed 32-bit maximum 2147483647, hence FAIL.
    const std::vector<Case> cases = {
        {{"[[1,-2],[2]]", "2", "true"}, "[true, true]\n"},
        {{"[[1],[-1]]", "1", "false"}, "false\n"},
        {{"[[1],[-1]]", "1", "true"}, "NULL\n"},
        {{"[]", "0", "true"}, "[]\n"},
        {{"[]", "0", "false"}, "true\n"},
        {{" [ [ 1 , -2 ] , [ 2 ] ] ", "2", "false"}, "true\n"},
        {{"[[1, 2], [-1]]", "2", "true", "false"}, "[false, true]\n"},
        {{"[[1, 2], [-1]]", "2", "true", "[a, [b], 1.5, x, 0, 91648253, 2, 2, true, true, 100, 2.0, 0.2, 0.4, 1e-06, 0.06]"},
         "[false, true]\n"},
        {{"[]", "2000000000", "false"}, "FAIL\n"},
    };
    for (const Case& c : cases) {
        kestrix_support::RunResult r = run_host(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
        // FAIL and NULL count as answers too, so they also exit with 0.
        EXPECT_EQ(r.exit_code, 0) << c.args[0];
    }
}

// The host's error stops the call: no answer, the message on standard
// error, status 1.
TEST(HostCommand, HostErrorExitsWithStatusOne) {
    // The rows cover a name, a non-integer, and literals beyond the count, such as 5 with only 2
    // variables.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"[[1,x],[2]]", "2", "true"}, {"[[1.5]]", "1", "false"}, {"[[1,5]]", "2", "true"},
             {"[[3]]", "2", "false"}}) {
        kestrix_support::RunResult r = run_host(args);
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "Error, SAT: invalid input\n") << args[0];
        EXPECT_EQ(r.exit_code, 1) << args[0];
    }
}

TEST(HostCommand, MalformedArgumentsAreUsageErrors) {
    // The count 99999999999999999999 does not fit in 64 bits. The two long rows nest brackets
    // 100000 and 50000 deep, the second with one closing bracket too many; both must still end in
    // a usage error.
    const std::vector<std::vector<std::string>> cases = {
        {"[[1,2]", "2", "true"},
        {"[[1,2]]]", "2", "true"},
        {"5", "2", "true"},
        {"[1, 2]", "2", "true"},
        {"[[1,,2]]", "2", "true"},
        {"[[1 2]]", "2", "true"},
        {"[[1]]", "x", "true"},
        {"[[1]]", "99999999999999999999", "true"},
        {"[[1]]", "1", "yes"},
        {"[[1]]", "1", "true", "[1, 2, 3]"},
        {"[[1]]", "1", "true", "7"},
        {"[[1]]", "1"},
        {"[[1]]", "1", "true", "true", "extra"},
        {std::string(100000, '['), "1", "true"},
        {std::string(50000, '[') + std::string(50001, ']'), "1", "true"},
        {"", "1", "true"},
    };
    for (const auto& args : cases) {
        kestrix_support::RunResult r = run_host(args);
        // Status 2 keeps usage errors apart from the host's error, which gives 1. Cutting the text
        // to 30 characters keeps the huge rows out of failure messages.
        EXPECT_EQ(r.exit_code, 2) << args[0].substr(0, 30) << " " << r.err;
        EXPECT_EQ(r.out, "") << args[0].substr(0, 30);
        EXPECT_NE(r.err.find("usage: kestrix-host"), std::string::npos) << args[0].substr(0, 30);
    }
}
