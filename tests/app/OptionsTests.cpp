// ParseOptions: exact matches set flags, everything else is ignored.
#include "app/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OptionsCase {
    std::vector<std::string> args; // after the program name
    bool once;
    bool stats;
    bool raw;
    bool hdr;
};

Options Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"zuno.exe"};
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    return ParseOptions(static_cast<int>(args.size() + 1), argv.data());
}

} // namespace

TEST(ParseOptions, MatchesWholeArgumentsExactly) {
    const std::vector<OptionsCase> cases = {
        {{}, false, false, false, false},
        {{"--once"}, true, false, false, false},
        {{"--stats"}, false, true, false, false},
        {{"--raw"}, false, false, true, false},
        {{"--hdr"}, false, false, false, true},
        {{"--raw", "--hdr", "--once", "--stats"}, true, true, true, true},
        {{"--once", "--once"}, true, false, false, false},
        {{"--hdr", "--hdr", "--stats"}, false, true, false, true},
        {{"--ONCE", "--Once", "-once", "---once", "once", "--once=1", "--once ", " --once"},
         false,
         false,
         false,
         false},
        {{"--HDR", "--Hdr", "-hdr", "/hdr", "hdr", "--hdr=1", "--hdr ", " --hdr", "--hdr10",
          "--hd"},
         false,
         false,
         false,
         false},
        {{"--rawx", "--stat", "--", "-", ""}, false, false, false, false},
        {{"foo", "--stats", "bar", "--raw", "baz"}, false, true, true, false},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) {
            joined += "[" + a + "]";
        }
        SCOPED_TRACE(joined);
        const Options o = Parse(c.args);
        EXPECT_EQ(o.once, c.once);
        EXPECT_EQ(o.stats, c.stats);
        EXPECT_EQ(o.raw, c.raw);
        EXPECT_EQ(o.hdr, c.hdr);
    }
}

TEST(ParseOptions, ProgramNameIsNeverAnOption) {
    const char* argv[] = {"--once", nullptr};
    EXPECT_FALSE(ParseOptions(1, argv).once);
    const char* hdrFirst[] = {"--hdr", "--stats", nullptr};
    const Options o = ParseOptions(2, hdrFirst);
    EXPECT_FALSE(o.hdr);
    EXPECT_TRUE(o.stats);
}

TEST(ParseOptions, FollowOnlyAsTheWholeArgument) {
    EXPECT_TRUE(Parse({"--follow"}).follow);
    EXPECT_TRUE(Parse({"--once", "--follow", "--hdr"}).follow);
    EXPECT_FALSE(Parse({}).follow);
    for (const char* miss : {"--Follow", "-follow", "/follow", "follow", "--follow=1", "--follow ",
                             " --follow", "--follows", "--foll", "--followonce"}) {
        SCOPED_TRACE(miss);
        const Options o = Parse({miss});
        EXPECT_FALSE(o.follow || o.once || o.stats || o.raw || o.hdr);
    }
}
