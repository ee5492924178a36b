// A process-wide registry of typed command-line options.  Every option object
// appends itself to one list when constructed; parseOptions lets the options
// claim the arguments that name them and answers the help flags; the help
// printer lists all options grouped by category and type, then exits.
#ifndef KESTRIX_OPTIONS_OPTIONS_H
#define KESTRIX_OPTIONS_OPTIONS_H

#include <stdint.h>

#include <string>

#include "base/types.h"
#include "base/vec.h"

namespace KESTRIX_API Kestrix {

// Marks an option of a layer around the engine (preprocessing, the driver,
// the portfolio): it goes into the layers' list, not the registry of the
// solver's own options, which parseOptions and the framework's help see.
struct LayerOptionTag {};
const LayerOptionTag layer_option{};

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
    static vec<Option*>& getLayerOptionList();
    // The options of both lists, the registry's first, into `out`.
    static void allOptions(vec<Option*>& out);
    static const char*& getUsageString();
    static const char*& getHelpPrefixString();

    virtual ~Option() {}
    virtual bool parse(const char* arg) = 0;
    virtual void help(bool verbose) = 0;
    // Sets the value from `text` alone ("12", "0.5", "true" or "false"),
    // for setOption: false, with the reason in `error` and the value
    // unchanged, for a text of the wrong type or out of range.  Unlike
    // parse, it prints nothing and never ends the process.
    virtual bool assign(const char* text, std::string& error);
    // What assign would set, into `value` (a boolean as 0 or 1), changing
    // nothing: for setting the option's value on one object only.
    virtual bool read(const char* text, double& value, std::string& error) const;

protected:
    Option(const char* name_, const char* description_, const char* category_, const char* type_label_);
    Option(LayerOptionTag, const char* name_, const char* description_, const char* category_,
           const char* type_label_);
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
    IntOption(LayerOptionTag, const char* category, const char* name, const char* description,
              int32_t default_value, IntBounds bounds);
    bool parse(const char* arg) override;
    void help(bool verbose) override;
    bool assign(const char* text, std::string& error) override;
    bool read(const char* text, double& value, std::string& error) const override;
};

class DoubleOption : public Option {
public:
    DoubleBounds bounds;
    double value;

    DoubleOption(const char* category, const char* name, const char* description, double default_value,
                 DoubleBounds bounds);
    DoubleOption(LayerOptionTag, const char* category, const char* name, const char* description,
                 double default_value, DoubleBounds bounds);
    bool parse(const char* arg) override;
    void help(bool verbose) override;
    bool assign(const char* text, std::string& error) override;
    bool read(const char* text, double& value, std::string& error) const override;
};

class BoolOption : public Option {
public:
    bool value;

    BoolOption(const char* category, const char* name, const char* description, bool default_value);
    BoolOption(LayerOptionTag, const char* category, const char* name, const char* description, bool default_value);
    bool parse(const char* arg) override;
    void help(bool verbose) override;
    bool assign(const char* text, std::string& error) override;
    bool read(const char* text, double& value, std::string& error) const override;
};

void parseOptions(int& argc, char** argv, bool strict = false);

// The option of that name in either list, or nullptr.
Option* findOption(const char* name);
// Sets a registered option by name from a program (the C interface, a
// portfolio's configuration row): every solver and layer created afterwards
// takes the new value as its default, as after the same option on the
// command line.  False, with the reason in `error` and nothing changed, for
// an unknown name or a value of the wrong type or out of range.
bool setOption(const char* name, const char* value, std::string& error);
[[noreturn]] void printUsageAndExit(int argc, char** argv, bool verbose = false);
void setUsageHelp(const char* text);
void setHelpPrefixStr(const char* text);

}  // namespace Kestrix

#endif
