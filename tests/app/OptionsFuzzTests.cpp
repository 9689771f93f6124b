// ParseOptions against seeded random argument lists: near misses of the options, random bytes and
// empty strings must never set a flag or take a value; only whole, exact arguments do, and every
// other argument is listed as ignored.
#include "app/Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kOptions[] = {"--once",  "--stats",   "--raw",  "--hdr",  "--follow",
                                "--quiet", "--by-game", "--clip", "--help", "--version"};
// The short spellings of --help.
const char* const kHelpAliases[] = {"-h", "/?"};
// The options with a value, and a value each takes (at least three characters, which the near
// misses of a value need).
struct ValueOption {
    const char* name;
    const char* good;
};
const ValueOption kValueOptions[] = {
    {"--key", "F10"},      {"--dir", "shots"},     {"--peak", "600"}, {"--white", "200"},
    {"--exposure", "1/2"}, {"--curve", "natural"}, {"--delay", "015"},
};
constexpr std::size_t kOptionCount = std::size(kOptions);

bool IsOption(const std::string& s) {
    return std::find(std::begin(kOptions), std::end(kOptions), s) != std::end(kOptions) ||
           std::find(std::begin(kHelpAliases), std::end(kHelpAliases), s) != std::end(kHelpAliases);
}

// True when s is an option with a value as the parser takes it: the name, or the name and "=".
bool NamesValueOption(const std::string& s) {
    for (const ValueOption& option : kValueOptions) {
        const std::string name = option.name;
        if (s == name || s.rfind(name + "=", 0) == 0) {
            return true;
        }
    }
    return false;
}

const char* AnyOption(std::mt19937& rng) {
    return kOptions[rng() % kOptionCount];
}

// An option with one small change, as a user typing it from memory would make.
std::string NearMissOf(std::string s, std::mt19937& rng) {
    switch (rng() % 9) {
    case 0: // one letter's case flipped
    {
        const std::size_t i = 2 + rng() % (s.size() - 2);
        s[i] = static_cast<char>(s[i] ^ 0x20);
        break;
    }
    case 1: // one character dropped
        s.erase(rng() % s.size(), 1);
        break;
    case 2: // one character added anywhere
        s.insert(rng() % (s.size() + 1), 1, "-= x1\t\"/"[rng() % 8]);
        break;
    case 3: // "-once", or "/once" as Windows tools take it
        s.erase(0, 1);
        if (rng() % 2 == 0) {
            s[0] = '/';
        }
        break;
    case 4: // a value attached
        s += rng() % 2 == 0 ? "=1" : ":yes";
        break;
    case 5: // surrounding white space, as from a badly quoted shortcut
        s = (rng() % 2 == 0 ? " " : "") + s + (rng() % 2 == 0 ? " " : "\r");
        if (IsOption(s)) {
            s += ' ';
        }
        break;
    case 6: // two options run together
        s += AnyOption(rng);
        break;
    case 7: // a prefix only
        s.resize(rng() % s.size());
        break;
    default: // full-width or accented look-alike in UTF-8
        s.replace(2, 1, rng() % 2 == 0 ? "\xEF\xBD\x8F" : "\xC3\xB3");
        break;
    }
    return s;
}

std::string NearMiss(std::mt19937& rng) {
    return NearMissOf(AnyOption(rng), rng);
}

// Random bytes 1 to 255 (an argument cannot hold a NUL), sometimes long.
std::string RandomBytes(std::mt19937& rng) {
    const std::size_t length = rng() % 8 == 0 ? rng() % 4000 : rng() % 12;
    std::string s(length, '\0');
    for (char& c : s) {
        c = static_cast<char>(1 + rng() % 255);
    }
    return s;
}

std::string RandomArgument(std::mt19937& rng) {
    switch (rng() % 6) {
    case 0:
        return AnyOption(rng);
    case 1:
    case 2:
        return NearMiss(rng);
    case 3:
        return "";
    default:
        return RandomBytes(rng);
    }
}

Options Parse(const std::string& program, const std::vector<std::string>& args) {
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr); // argv[argc], as the C run-time hands it over
    return ParseOptions(static_cast<int>(args.size() + 1), argv.data());
}

std::string Describe(const std::string& program, const std::vector<std::string>& args) {
    std::string text = "program [" + program + "]";
    for (const std::string& a : args) {
        text += " [";
        for (const char c : a) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 32 && u < 127) {
                text += c;
            } else {
                text += "\\x" + std::string(1, "0123456789ABCDEF"[u >> 4]) +
                        std::string(1, "0123456789ABCDEF"[u & 15]);
            }
        }
        text += "]";
    }
    return text;
}

} // namespace

TEST(ParseOptionsFuzz, SetsExactlyTheFlagsWhoseArgumentMatchesWhole) {
    std::mt19937 rng(20240131u);
    int setOnce = 0;
    int missed = 0;
    for (int round = 0; round < 100000; ++round) {
        std::vector<std::string> args(rng() % 7);
        for (std::string& a : args) {
            a = RandomArgument(rng);
        }
        // The program name is never an option, even when it looks like one.
        const std::string program = rng() % 4 == 0 ? AnyOption(rng) : "zuno.exe";

        const auto given = [&args](const char* option) {
            return std::count(args.begin(), args.end(), option) > 0;
        };
        const bool once = given("--once");
        const bool stats = given("--stats");
        const bool raw = given("--raw");
        const bool hdr = given("--hdr");
        const bool follow = given("--follow");
        const bool quiet = given("--quiet");
        const bool byGame = given("--by-game");
        const bool clip = given("--clip");
        const bool help = given("--help") || given("-h") || given("/?");
        const bool version = given("--version");
        // Everything else is listed as ignored, in order.
        std::vector<std::string> unknown;
        std::copy_if(args.begin(), args.end(), std::back_inserter(unknown),
                     [](const std::string& a) { return !IsOption(a); });
        const Options o = Parse(program, args);
        if (o.once != once || o.stats != stats || o.raw != raw || o.hdr != hdr ||
            o.follow != follow || o.help != help || o.version != version || o.quiet != quiet ||
            o.byGame != byGame || o.clip != clip || o.unknown != unknown || !o.errors.empty()) {
            ADD_FAILURE() << "round " << round << ": " << Describe(program, args)
                          << " gave once=" << o.once << " stats=" << o.stats << " raw=" << o.raw
                          << " hdr=" << o.hdr << " follow=" << o.follow << " help=" << o.help
                          << " version=" << o.version << ", " << o.unknown.size() << " ignored, "
                          << o.errors.size() << " refused";
            if (++missed == 10) {
                return;
            }
        }
        setOnce += once ? 1 : 0;

        // Order never matters.
        std::shuffle(args.begin(), args.end(), rng);
        const Options shuffled = Parse(program, args);
        EXPECT_EQ(shuffled.once, o.once) << Describe(program, args);
        EXPECT_EQ(shuffled.stats, o.stats) << Describe(program, args);
        EXPECT_EQ(shuffled.raw, o.raw) << Describe(program, args);
        EXPECT_EQ(shuffled.hdr, o.hdr) << Describe(program, args);
        EXPECT_EQ(shuffled.follow, o.follow) << Describe(program, args);
        EXPECT_EQ(shuffled.help, o.help) << Describe(program, args);
        EXPECT_EQ(shuffled.version, o.version) << Describe(program, args);
    }
    // The generator really produced both kinds of list (one option in ten is --once).
    EXPECT_GT(setOnce, 3000);
    EXPECT_LT(setOnce, 95000);
}

TEST(ParseOptionsFuzz, NearMissesAloneNeverSetAFlag) {
    std::mt19937 rng(7u);
    for (int round = 0; round < 20000; ++round) {
        const std::string arg = NearMiss(rng);
        ASSERT_FALSE(IsOption(arg)) << arg;
        const Options o = Parse("zuno.exe", {arg});
        EXPECT_FALSE(o.once || o.stats || o.raw || o.hdr || o.follow || o.help || o.version)
            << Describe("zuno.exe", {arg});
        EXPECT_EQ(o.unknown, std::vector<std::string>{arg}) << Describe("zuno.exe", {arg});
    }
}

TEST(ParseOptionsFuzz, NearMissesOfTheValueOptionsTakeNoValue) {
    std::mt19937 rng(11u);
    int tried = 0;
    for (int round = 0; round < 20000; ++round) {
        const ValueOption& option = kValueOptions[rng() % std::size(kValueOptions)];
        const std::string miss = NearMissOf(option.name, rng);
        // "--peak=1" is the option itself with a value, not a near miss.
        if (NamesValueOption(miss) || IsOption(miss)) {
            continue;
        }
        ++tried;
        const std::vector<std::string> separate = {miss, option.good};
        const std::vector<std::string> joined = {miss + "=" + option.good};
        for (const std::vector<std::string>& args : {separate, joined}) {
            if (NamesValueOption(args[0])) {
                continue; // a dropped "=" or a cut name can make the joined form real
            }
            const Options o = Parse("zuno.exe", args);
            const std::string described = Describe("zuno.exe", args);
            EXPECT_TRUE(o.errors.empty()) << described;
            EXPECT_EQ(o.key.name, "F9") << described;
            EXPECT_EQ(o.dir, "") << described;
            EXPECT_EQ(o.peakNits + o.whiteNits + o.exposure, 0.0f) << described;
            EXPECT_EQ(o.unknown, args) << described;
        }
    }
    EXPECT_GT(tried, 15000);
}

TEST(ParseOptionsFuzz, ARandomValueIsTakenWithinItsRangeOrRefusedByName) {
    std::mt19937 rng(5u);
    for (int round = 0; round < 20000; ++round) {
        const ValueOption& option = kValueOptions[rng() % std::size(kValueOptions)];
        const std::string value = rng() % 4 == 0 ? NearMissOf(option.good, rng) : RandomBytes(rng);
        const std::string name = option.name;
        const bool joined = rng() % 2 == 0;
        const std::vector<std::string> args = joined ? std::vector<std::string>{name + "=" + value}
                                                     : std::vector<std::string>{name, value};
        const std::string described = Describe("zuno.exe", args);
        const Options o = Parse("zuno.exe", args);
        // A separate value that looks like an option is no value: it stands on its own.
        const bool missing = !joined && value.rfind("--", 0) == 0;
        if (missing) {
            ASSERT_EQ(o.errors.size(), 1u) << described;
            EXPECT_EQ(o.errors[0].value, "") << described;
            continue;
        }
        EXPECT_TRUE(o.unknown.empty()) << described;
        if (!o.errors.empty()) {
            ASSERT_EQ(o.errors.size(), 1u) << described;
            EXPECT_EQ(o.errors[0].option, name) << described;
            EXPECT_EQ(o.errors[0].value, value) << described;
            continue;
        }
        // Taken: the value is in the option's range, and only that option changed.
        if (name == "--peak") {
            EXPECT_TRUE(o.peakNits >= 80.0f && o.peakNits <= 10000.0f) << described;
        } else if (name == "--white") {
            EXPECT_TRUE(o.whiteNits >= 40.0f && o.whiteNits <= 1000.0f) << described;
        } else if (name == "--exposure") {
            EXPECT_TRUE(o.exposure >= 1.0f / 16.0f && o.exposure <= 16.0f) << described;
        } else if (name == "--dir") {
            EXPECT_EQ(o.dir, value) << described;
        } else if (name == "--curve") {
            // Only the two names pass, in any letter case.
            EXPECT_TRUE(value.size() == 7 || value.size() == 8) << described;
        } else if (name == "--delay") {
            EXPECT_TRUE(o.delaySeconds >= 1 && o.delaySeconds <= 60) << described;
            EXPECT_EQ(std::stoi(value), o.delaySeconds) << described;
        } else {
            HotkeySpec key;
            EXPECT_TRUE(ParseHotkeyName(value, &key)) << described;
            EXPECT_EQ(o.key.name, key.name) << described;
        }
    }
}
