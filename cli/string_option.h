// A text-valued command-line option ("-name=text") for the option registry,
// alongside its integer, floating-point and boolean options.
#ifndef KESTRIX_CLI_STRING_OPTION_H
#define KESTRIX_CLI_STRING_OPTION_H

#include <stdio.h>
#include <string.h>

#include "options/options.h"

namespace Kestrix {

class StringOption : public Option {
public:
    // Points into the argument vector (or at the default), which lives as
    // long as the process; null when no text was given.
    const char* value;

    StringOption(const char* category, const char* name, const char* description,
                 const char* default_value = nullptr)
        : Option(name, description, category, "<string>"), value(default_value) {}

    // Claims "-name=text" with a non-empty text.
    bool parse(const char* arg) override {
        size_t n = strlen(name);
        if (arg[0] != '-' || strncmp(arg + 1, name, n) != 0 || arg[1 + n] != '=' || arg[2 + n] == '\0')
            return false;
        value = arg + 2 + n;
        return true;
    }

    void help(bool verbose) override {
        fprintf(stderr, "  -%-12s = %-8s (default: %s)\n", name, type_label, value != nullptr ? value : "none");
        if (verbose) {
            fprintf(stderr, "\n        %s\n", description);
            fprintf(stderr, "\n");
        }
    }
};

}  // namespace Kestrix

#endif
