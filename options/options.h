// A process-wide registry of typed command-line options.  Every option object
// appends itself to one list when constructed; parseOptions lets the options
// claim the arguments that name them and answers the help flags; the help
// printer lists all options grouped by category and type, then exits.
#ifndef KESTRIX_OPTIONS_OPTIONS_H
#define KESTRIX_OPTIONS_OPTIONS_H

#include <stdint.h>

#include "base/types.h"
#include "base/vec.h"

namespace KESTRIX_API Kestrix {

class Option {
public:
    const char* name;
    const char* description;
    const char* category;
    const char* type_label;

    struct OptionLt {
        bool operator()(const Option* x, const Option* y) const;
    };

    static vec<Option*>& getOptionList();
    static const char*& getUsageString();
    static const char*& getHelpPrefixString();

    virtual ~Option() {}
    virtual bool parse(const char* arg) = 0;
    virtual void help(bool verbose) = 0;

protected:
    Option(const char* name_, const char* description_, const char* category_, const char* type_label_);
};

struct IntBounds {
    int32_t lower;
    int32_t upper;
};

struct DoubleBounds {
    double lower;
    double upper;
    bool lower_inclusive;
    bool upper_inclusive;
};

class IntOption : public Option {
public:
    IntBounds bounds;
    int32_t value;

    IntOption(const char* category, const char* name, const char* description, int32_t default_value,
              IntBounds bounds = IntBounds{INT32_MIN, INT32_MAX});
    bool parse(const char* arg) override;
    void help(bool verbose) override;
};

class DoubleOption : public Option {
public:
    DoubleBounds bounds;
    double value;

    DoubleOption(const char* category, const char* name, const char* description, double default_value,
                 DoubleBounds bounds);
    bool parse(const char* arg) override;
    void help(bool verbose) override;
};

class BoolOption : public Option {
public:
    bool value;

    BoolOption(const char* category, const char* name, const char* description, bool default_value);
    bool parse(const char* arg) override;
    void help(bool verbose) override;
};

void parseOptions(int& argc, char** argv, bool strict = false);
[[noreturn]] void printUsageAndExit(int argc, char** argv, bool verbose = false);
void setUsageHelp(const char* text);
void setHelpPrefixStr(const char* text);

}  // namespace Kestrix

#endif
