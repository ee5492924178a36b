// The command's line on preprocessing (see preprocessing.h).
#include "cli/preprocessing.h"

#include <string>

namespace Kestrix {

void report_preprocessing(const Preprocessor& pre, int64_t clauses_read, RunReport& report, int verbosity) {
    std::string result = std::to_string(pre.num_vars() - pre.num_fixed() - pre.num_eliminated()) +
                         " variables (" + std::to_string(pre.num_fixed()) + " fixed, " +
                         std::to_string(pre.num_eliminated()) + " eliminated), " +
                         std::to_string(pre.num_clauses()) + " clauses of two or more literals (from " +
                         std::to_string(clauses_read) + ")";
    if (verbosity > 0) comment("preprocessed: %s", result.c_str());
    report.line("preprocessed", result);
}

}  // namespace Kestrix
