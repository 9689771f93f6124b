// ParseOptions against seeded random argument lists: near misses of the four options, random
// bytes and empty strings must never set a flag; only whole, exact arguments do.
#include "app/Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kOptions[] = {"--once", "--stats", "--raw", "--hdr"};
constexpr std::size_t kOptionCount = std::size(kOptions);

bool IsOption(const std::string& s) {
    return std::find(std::begin(kOptions), std::end(kOptions), s) != std::end(kOptions);
}

const char* AnyOption(std::mt19937& rng) {
    return kOptions[rng() % kOptionCount];
}

// An option with one small change, as a user typing it from memory would make.
std::string NearMiss(std::mt19937& rng) {
    std::string s = AnyOption(rng);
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

        const bool once = std::count(args.begin(), args.end(), "--once") > 0;
        const bool stats = std::count(args.begin(), args.end(), "--stats") > 0;
        const bool raw = std::count(args.begin(), args.end(), "--raw") > 0;
        const bool hdr = std::count(args.begin(), args.end(), "--hdr") > 0;
        const Options o = Parse(program, args);
        if (o.once != once || o.stats != stats || o.raw != raw || o.hdr != hdr) {
            ADD_FAILURE() << "round " << round << ": " << Describe(program, args)
                          << " gave once=" << o.once << " stats=" << o.stats << " raw=" << o.raw
                          << " hdr=" << o.hdr;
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
    }
    // The generator really produced both kinds of list.
    EXPECT_GT(setOnce, 10000);
    EXPECT_LT(setOnce, 90000);
}

TEST(ParseOptionsFuzz, NearMissesAloneNeverSetAFlag) {
    std::mt19937 rng(7u);
    for (int round = 0; round < 20000; ++round) {
        const std::string arg = NearMiss(rng);
        ASSERT_FALSE(IsOption(arg)) << arg;
        const Options o = Parse("zuno.exe", {arg});
        EXPECT_FALSE(o.once || o.stats || o.raw || o.hdr) << Describe("zuno.exe", {arg});
    }
}
