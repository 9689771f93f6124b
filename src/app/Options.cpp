// Parsing the command line into Options.
#include "app/Options.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

namespace {

// RegisterHotKey's modifier bits.
constexpr unsigned kModAlt = 0x1;
constexpr unsigned kModControl = 0x2;
constexpr unsigned kModShift = 0x4;
constexpr unsigned kModWin = 0x8;

struct NamedKey {
    const char* name;
    unsigned virtualKey;
};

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
            const char upper = c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
            *virtualKey = static_cast<unsigned char>(upper); // VK_A..VK_Z, VK_0..VK_9
            *name = std::string(1, upper);
            *needsModifier = true;
            return true;
        }
        return false;
    }
    if (text.size() <= 3 && Lower(text[0]) == 'f') {
        unsigned number = 0;
        const char* first = text.data() + 1;
        const char* last = text.data() + text.size();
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
    bool Options::*field;
};

constexpr Flag kFlags[] = {
    {"--once", &Options::once}, {"--stats", &Options::stats},   {"--raw", &Options::raw},
    {"--hdr", &Options::hdr},   {"--follow", &Options::follow},
};

// The options that take a value.
constexpr std::array<const char*, 6> kValueOptions = {"--key",   "--dir",      "--peak",
                                                      "--white", "--exposure", "--curve"};

void Refuse(Options& options, std::string_view option, std::string_view value) {
    if (!options.error.present) {
        options.error.present = true;
        options.error.option = std::string(option);
        options.error.value = std::string(value);
    }
}

void TakeValue(Options& options, std::string_view option, const std::string& value) {
    if (option == "--key") {
        HotkeySpec key;
        if (ParseHotkeyName(value, &key)) {
            options.key = key;
        } else {
            Refuse(options, option, value);
        }
    } else if (option == "--curve") {
        // In any letter case, like key names.
        if (SameIgnoringCase(value, "reinhard")) {
            options.curve = ToneCurve::Reinhard;
        } else if (SameIgnoringCase(value, "natural")) {
            options.curve = ToneCurve::Natural;
        } else {
            Refuse(options, option, value);
        }
    } else if (option == "--dir") {
        if (value.empty()) {
            Refuse(options, option, value);
        } else {
            options.dir = value;
        }
    } else {
        struct Range {
            const char* name;
            float low;
            float high;
            bool fraction;
            float Options::*field;
        };
        static constexpr Range kRanges[] = {
            {"--peak", 80.0f, 10000.0f, false, &Options::peakNits},
            {"--white", 40.0f, 1000.0f, false, &Options::whiteNits},
            {"--exposure", 1.0f / 16.0f, 16.0f, true, &Options::exposure},
        };
        for (const Range& range : kRanges) {
            if (option != range.name) {
                continue;
            }
            float number = 0.0f;
            if (ParseNumberInRange(value, range.low, range.high, range.fraction, &number)) {
                options.*range.field = number;
            } else {
                Refuse(options, option, value);
            }
        }
    }
}

} // namespace

bool ParseHotkeyName(const std::string& text, HotkeySpec* key) {
    std::string_view rest = text;
    unsigned modifiers = 0;
    for (std::size_t plus = rest.find('+'); plus != std::string_view::npos; plus = rest.find('+')) {
        const std::string_view part = rest.substr(0, plus);
        bool known = false;
        for (const NamedModifier& modifier : kModifiers) {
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
    key->modifiers = modifiers;
    key->virtualKey = virtualKey;
    key->name.clear();
    for (const NamedModifier& modifier : kModifiers) {
        if ((modifiers & modifier.bit) != 0) {
            key->name.append(modifier.name);
            key->name.push_back('+');
        }
    }
    key->name += keyName;
    return true;
}

bool ParseNumberInRange(const std::string& text, float low, float high, bool allowFraction,
                        float* value) {
    const std::string_view view = text;
    double number = 0.0;
    const std::size_t slash = allowFraction ? view.find('/') : std::string_view::npos;
    if (slash == std::string_view::npos) {
        if (!ParseDecimal(view, &number)) {
            return false;
        }
    } else {
        double numerator = 0.0;
        double denominator = 0.0;
        if (!ParseDecimal(view.substr(0, slash), &numerator) ||
            !ParseDecimal(view.substr(slash + 1), &denominator) || denominator == 0.0) {
            return false;
        }
        number = numerator / denominator;
    }
    // Compared as double, so 1/16 and 10000 themselves are inside.
    if (!(number >= static_cast<double>(low) && number <= static_cast<double>(high))) {
        return false;
    }
    *value = static_cast<float>(number);
    return true;
}

Options ParseOptions(int argc, const char* const* argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) {
            continue;
        }
        const std::string_view text = arg;
        // No flag begins with the name of an option with a value, so the loop below passes it by.
        for (const Flag& flag : kFlags) {
            if (text == flag.name) {
                options.*flag.field = true;
            }
        }
        for (const char* option : kValueOptions) {
            const std::string_view name = option;
            if (text == name) {
                // The next argument, unless it is missing or another option.
                const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
                if (next == nullptr || std::strncmp(next, "--", 2) == 0) {
                    Refuse(options, name, "");
                } else {
                    TakeValue(options, name, next);
                    ++i;
                }
            } else if (text.size() > name.size() && text.compare(0, name.size(), name) == 0 &&
                       text[name.size()] == '=') {
                TakeValue(options, name, std::string(text.substr(name.size() + 1)));
            }
        }
    }
    return options;
}
