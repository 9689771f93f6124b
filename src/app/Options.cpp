// Parsing the command line into Options.
#include "app/Options.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

#include "app/AppMessages.h"

namespace {

// RegisterHotKey's modifier bits.
constexpr unsigned kModAlt = 0x1;
constexpr unsigned kModControl = 0x2;
constexpr unsigned kModShift = 0x4;
constexpr unsigned kModWin = 0x8;

// This equals what ParseKey computes for "F12": 0x70 + 12 - 1 = 0x7B. ParseHotkeyName compares
// against it after parsing, so every spelling of the key is caught.
constexpr unsigned kVkF12 = 0x7B;

struct NamedKey {
    const char* name;
    unsigned virtualKey;
};

// The spelling here is also what ParseKey hands out as the key's name, whatever case was typed.
// ParseKey looks here last, so an entry of one character, or of up to three beginning with F,
// would never be reached.
constexpr std::array<NamedKey, 8> kNamedKeys = {{
    {"PrintScreen", 0x2C}, // VK_SNAPSHOT
    {"Pause", 0x13},
    {"ScrollLock", 0x91},
    {"Insert", 0x2D},
    {"Home", 0x24},
    {"End", 0x23},
    {"PageUp", 0x21},   // VK_PRIOR
    {"PageDown", 0x22}, // VK_NEXT
}};

struct NamedModifier {
    const char* name;
    unsigned bit;
};

// Also the order in which the registered name lists them.
constexpr std::array<NamedModifier, 4> kModifiers = {{
    {"Ctrl", kModControl},
    {"Alt", kModAlt},
    {"Shift", kModShift},
    {"Win", kModWin},
}};

// Only ASCII letters change. Bytes of 0x80 and above pass through, so the result does not depend
// on the locale and UTF-8 sequences stay whole.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The key part of a name, without modifiers; needsModifier for letters and digits, which alone
// would take the key from every program.
bool ParseKey(std::string_view text, unsigned* virtualKey, std::string* name, bool* needsModifier) {
    *needsModifier = false;
    if (text.size() == 1) {
        const char c = Lower(text[0]);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            // The virtual-key codes of letters and digits are the ASCII codes of the upper-case
            // character, so "s" gives 0x53 and the name "S". Digits have no case and stay as they
            // are.
            const char upper = c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
            *virtualKey = static_cast<unsigned char>(upper); // VK_A..VK_Z, VK_0..VK_9
            *name = std::string(1, upper);
            *needsModifier = true;
            return true;
        }
        // Any other single character ends here, since no named key is that short.
        return false;
    }
    if (text.size() <= 3 && Lower(text[0]) == 'f') {
        unsigned number = 0;
        const char* first = text.data() + 1;
        const char* last = text.data() + text.size();
        // A lone "f" was taken as a letter above, so at least one character follows the F here.
        // from_chars stops at the first non-digit, which makes end != last refuse "F1x". The test
        // for '0' refuses "F05", which would otherwise read as 5, and the range refuses "F25".
        const auto [end, ec] = std::from_chars(first, last, number);
        if (ec != std::errc() || end != last || text[1] == '0' || number < 1 || number > 24) {
            return false;
        }
        *virtualKey = 0x70 + number - 1; // VK_F1..VK_F24
        name->assign(1, 'F');
        name->append(std::to_string(number));
        return true;
    }
    for (const NamedKey& key : kNamedKeys) {
        if (SameIgnoringCase(text, key.name)) {
            *virtualKey = key.virtualKey;
            *name = key.name;
            return true;
        }
    }
    return false;
}

// Takes what from_chars takes in its general format: a leading '-' and an exponent ("1e3" is
// 1000), but no '+' and no leading space. *value may have been written even when this returns
// false, as "5x" stores 5, so callers pass a local and use it only on true.
bool ParseDecimal(std::string_view text, double* value) {
    if (text.empty()) {
        return false;
    }
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, *value);
    // Out-of-range results, NaN and the infinities are refused like any other non-number.
    return ec == std::errc() && end == last && std::isfinite(*value);
}

// The options without a value.
struct Flag {
    const char* name;
    // A pointer to the member lets ParseOptions set any flag with one statement, and lets several
    // names share a field, as the three spellings of help do.
    bool Options::*field;
};

// A flag can only be switched on: no entry sets a field back to false. A new flag needs just a row
// here, but its name must not begin with that of an option with a value.
constexpr Flag kFlags[] = {
    {"--once", &Options::once},       {"--stats", &Options::stats},    {"--raw", &Options::raw},
    {"--hdr", &Options::hdr},         {"--follow", &Options::follow},  {"--quiet", &Options::quiet},
    {"--clip", &Options::clip},       {"--by-game", &Options::byGame}, {"--jpeg", &Options::jpeg},
    {"--help", &Options::help},       {"-h", &Options::help},          {"/?", &Options::help},
    {"--version", &Options::version},
};

// Each takes a value that is there (it may be empty) into options; false when it refuses it,
// with *reason set where the value alone does not say why.
using TakeValue = bool (*)(Options& options, const std::string& value, const OptionChecks& checks,
                           std::string* reason);

bool TakeKey(Options& options, const std::string& value, const OptionChecks&, std::string* reason) {
    // ParseHotkeyName writes the key only when it accepts the text, so a refused --key leaves an
    // earlier one, or the default, in place.
    return ParseHotkeyName(value, &options.key, reason);
}

bool TakeDir(Options& options, const std::string& value, const OptionChecks& checks,
             std::string* reason) {
    if (value.empty()) {
        return false;
    }
    // ParseOptions without checks passes an empty function here, and calling that would throw. Any
    // text that is not empty is then accepted.
    if (checks.dir) {
        *reason = checks.dir(value);
        if (!reason->empty()) {
            return false;
        }
    }
    options.dir = value;
    return true;
}

bool TakePeak(Options& options, const std::string& value, const OptionChecks&, std::string*) {
    // Both ends belong to the range. Fractions are off, so "1000/2" is refused although its
    // quotient would fit.
    return ParseNumberInRange(value, 80.0f, 10000.0f, false, &options.peakNits);
}

bool TakeWhite(Options& options, const std::string& value, const OptionChecks&, std::string*) {
    return ParseNumberInRange(value, 40.0f, 1000.0f, false, &options.whiteNits);
}

bool TakeExposure(Options& options, const std::string& value, const OptionChecks&, std::string*) {
    // Fractions are allowed here, so a quarter can be given as "1/4" or "0.25". Both limits are
    // powers of two and exact in float, so "1/16" compares equal to the lower one.
    return ParseNumberInRange(value, 1.0f / 16.0f, 16.0f, true, &options.exposure);
}

// The options that take a value: their name, what they take, and how.
bool TakeCurve(Options& options, const std::string& value, const OptionChecks&, std::string*) {
    // In any letter case, like key names.
    if (SameIgnoringCase(value, "reinhard")) {
        options.curve = ToneCurve::Reinhard;
    } else if (SameIgnoringCase(value, "natural")) {
        options.curve = ToneCurve::Natural;
    } else {
        return false;
    }
    return true;
}

// A whole number in [low, high] with no sign, fraction or unit: "1.5" or "5s" are refused.
bool ParseWhole(const std::string& value, int low, int high, int* out) {
    int number = 0;
    const char* last = value.data() + value.size();
    // For "5s" the parse stops at the 's' and end != last refuses it; a number too large for int
    // comes back as an error in ec. *out is written only after all the tests, so a refused value
    // leaves the option's earlier setting.
    const auto [end, ec] = std::from_chars(value.data(), last, number);
    if (value.empty() || value[0] == '-' || value[0] == '+' || ec != std::errc() || end != last ||
        number < low || number > high) {
        return false;
    }
    *out = number;
    return true;
}

bool TakeDelay(Options& options, const std::string& value, const OptionChecks&, std::string*) {
    // The range starts at 1, so "--delay 0" is an error and 0 in delaySeconds keeps meaning that
    // no delay was given.
    return ParseWhole(value, 1, 60, &options.delaySeconds);
}

bool TakeQuality(Options& options, const std::string& value, const OptionChecks&, std::string*) {
    return ParseWhole(value, 50, 100, &options.quality);
}

struct ValueOption {
    const char* name;
    const char* forms;
    TakeValue take;
};

// The order of the rows is the order ValueOptionNames returns. OptionForms and ParseOptions search
// the same table, so one row is enough to make an option known to all three.
constexpr ValueOption kValueOptions[] = {
    {"--key", MSG_KEY_FORMS, TakeKey},
    {"--dir", MSG_DIR_FORMS, TakeDir},
    {"--peak", MSG_PEAK_FORMS, TakePeak},
    {"--white", MSG_WHITE_FORMS, TakeWhite},
    {"--exposure", MSG_EXPOSURE_FORMS, TakeExposure},
    {"--curve", MSG_CURVE_FORMS, TakeCurve},
    {"--delay", MSG_DELAY_FORMS, TakeDelay},
    {"--quality", MSG_QUALITY_FORMS, TakeQuality},
};

void Take(Options& options, const ValueOption& option, const std::string& value,
          const OptionChecks& checks) {
    std::string reason;
    // Both ways of giving a value end here. The error carries the table's name rather than the
    // argument as typed: "--delay=0" is recorded as option "--delay" with value "0" and no reason.
    if (!option.take(options, value, checks, &reason)) {
        options.errors.push_back(OptionError{option.name, value, reason});
    }
}

// True when text is option itself or option=value; *joined tells which.
bool Names(std::string_view text, std::string_view option, bool* joined) {
    if (text == option) {
        *joined = false;
        return true;
    }
    *joined = text.size() > option.size() && text.compare(0, option.size(), option) == 0 &&
              text[option.size()] == '=';
    // The size test keeps the index inside the text, and the '=' must follow the name directly:
    // "--dir=x" is joined, while "--directory" has an 'e' there and is not this option.
    return *joined;
}

} // namespace

bool ParseHotkeyName(const std::string& text, HotkeySpec* key) {
    std::string reason;
    // For callers that only need the verdict; the reason is dropped.
    return ParseHotkeyName(text, key, &reason);
}

bool ParseHotkeyName(const std::string& text, HotkeySpec* key, std::string* reason) {
    std::string_view rest = text;
    unsigned modifiers = 0;
    // Each round takes the text before the next '+' as a modifier, and what is left after the last
    // '+' is the key. "shift+ctrl+s" sets 0x4, then 0x2, and leaves "s" with modifiers 0x6.
    for (std::size_t plus = rest.find('+'); plus != std::string_view::npos; plus = rest.find('+')) {
        const std::string_view part = rest.substr(0, plus);
        bool known = false;
        for (const NamedModifier& modifier : kModifiers) {
            // A modifier whose bit is already set does not count as known, which is how
            // "Ctrl+Ctrl+S" fails at its second part.
            if (SameIgnoringCase(part, modifier.name) && (modifiers & modifier.bit) == 0) {
                modifiers |= modifier.bit;
                known = true;
            }
        }
        if (!known) {
            return false; // unknown, empty or repeated modifier
        }
        rest.remove_prefix(plus + 1);
    }
    unsigned virtualKey = 0;
    std::string keyName;
    bool needsModifier = false;
    if (!ParseKey(rest, &virtualKey, &keyName, &needsModifier) ||
        (needsModifier && modifiers == 0)) {
        return false;
    }
    // Windows keeps F12 alone for the debugger at all times.
    if (virtualKey == kVkF12 && modifiers == 0) {
        *reason = MSG_KEY_F12_RESERVED;
        return false;
    }
    // Nothing is refused from here on. Writing *key only now keeps the caller's key whole when the
    // text is turned down, and TakeKey relies on that.
    key->modifiers = modifiers;
    key->virtualKey = virtualKey;
    key->name.clear();
    // The name is rebuilt from the bits in table order and not in the order typed, so
    // "shift+ctrl+s" also becomes "Ctrl+Shift+S".
    for (const NamedModifier& modifier : kModifiers) {
        if ((modifiers & modifier.bit) != 0) {
            key->name.append(modifier.name);
            key->name.push_back('+');
        }
    }
    key->name += keyName;
    return true;
}

bool IsWindowsKeyCombination(const HotkeySpec& key) {
    return (key.modifiers & kModWin) != 0;
}

bool ParseNumberInRange(const std::string& text, float low, float high, bool allowFraction,
                        float* value) {
    const std::string_view view = text;
    double number = 0.0;
    // Without fractions a slash is not looked for, and ParseDecimal then refuses the text because
    // it stops at the '/'. Only the first slash divides: "1/2/4" leaves "2/4" as the denominator,
    // which is no decimal.
    const std::size_t slash = allowFraction ? view.find('/') : std::string_view::npos;
    if (slash == std::string_view::npos) {
        if (!ParseDecimal(view, &number)) {
            return false;
        }
    } else {
        const std::string_view numeratorText = view.substr(0, slash);
        const std::string_view denominatorText = view.substr(slash + 1);
        double numerator = 0.0;
        double denominator = 0.0;
        // Signs are refused, or -1/-2 would pass as a half.
        if (numeratorText.rfind('-', 0) == 0 || denominatorText.rfind('-', 0) == 0 ||
            !ParseDecimal(numeratorText, &numerator) ||
            !ParseDecimal(denominatorText, &denominator) || denominator == 0.0) {
            return false;
        }
        // Two finite numbers can still give an infinite quotient, as 1e308/1e-10 does; the range
        // test below refuses it.
        number = numerator / denominator;
    }
    // Compared as double, so 1/16 and 10000 themselves are inside.
    if (!(number >= static_cast<double>(low) && number <= static_cast<double>(high))) {
        return false;
    }
    *value = static_cast<float>(number);
    return true;
}

// Works on the finished Options, so it does not matter whether --once came before or after
// --delay. A --delay that was refused leaves 0 and gets no second error here. The value reported
// is the parsed number, so "05" shows as "5".
void CheckOptionCombinations(Options& options) {
    // The resident mode shoots at the press: a delay there would only hold up the loop.
    if (options.delaySeconds > 0 && !options.once) {
        options.errors.push_back(
            OptionError{"--delay", std::to_string(options.delaySeconds), MSG_DELAY_NEEDS_ONCE});
    }
}

std::vector<std::string> ValueOptionNames() {
    std::vector<std::string> names;
    for (const ValueOption& option : kValueOptions) {
        names.emplace_back(option.name);
    }
    return names;
}

// The name must be exact, dashes and case included. The settings file's reader uses a null result
// to tell that a name is no option with a value.
const char* OptionForms(const std::string& option) {
    for (const ValueOption& known : kValueOptions) {
        if (option == known.name) {
            return known.forms;
        }
    }
    return nullptr;
}

Options ParseOptions(int argc, const char* const* argv) {
    return ParseOptions(argc, argv, OptionChecks{});
}

Options ParseOptions(int argc, const char* const* argv, const OptionChecks& checks) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) {
            // Skipped without a trace: a null argument is neither an error nor unknown.
            continue;
        }
        const std::string_view text = arg;
        bool known = false;
        for (const Flag& flag : kFlags) {
            // Names are compared in their exact case, unlike key and curve names. "--once=1"
            // equals no flag and ends in unknown.
            if (text == flag.name) {
                options.*flag.field = true;
                known = true;
            }
        }
        // No flag begins with the name of an option with a value, so at most one of all matches.
        for (const ValueOption& option : kValueOptions) {
            bool joined = false;
            if (!Names(text, option.name, &joined)) {
                continue;
            }
            known = true;
            if (joined) {
                // Cuts after the '=' that follows the name, so later ones stay in the value:
                // "--dir=a=b" gives "a=b". "--dir=" passes an empty value on, which TakeDir
                // refuses.
                Take(options, option, std::string(text.substr(std::strlen(option.name) + 1)),
                     checks);
                continue;
            }
            // The next argument, unless it is missing or another option.
            const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
            // In "--key --once" the missing value is an error for --key, and i stays, so --once is
            // still read in the next round. A single dash does not stop it: "--peak -5" takes "-5"
            // as the value, and the range refuses it. A value that starts with "--" can only be
            // given after "=".
            if (next == nullptr || std::strncmp(next, "--", 2) == 0) {
                options.errors.push_back(OptionError{option.name, "", ""});
            } else {
                Take(options, option, next, checks);
                // The value is used up even when it was refused; otherwise "--peak abc" would list
                // "abc" as unknown as well.
                ++i;
            }
        }
        if (!known) {
            options.unknown.emplace_back(text);
        }
    }
    return options;
}
