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

// The arguments for a trace: "[--key][F10]".
std::string Joined(const std::vector<std::string>& args) {
    std::string joined;
    for (const auto& a : args) {
        joined += "[" + a + "]";
    }
    return joined;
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
        SCOPED_TRACE(Joined(c.args));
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

TEST(ParseHotkeyName, AcceptsTheListedKeysWithModifiersInAnyOrderAndCase) {
    struct Case {
        const char* text;
        unsigned modifiers; // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8
        unsigned virtualKey;
        const char* name;
    };
    const Case cases[] = {
        {"F1", 0, 0x70, "F1"},
        {"f9", 0, 0x78, "F9"},
        {"F10", 0, 0x79, "F10"},
        {"F24", 0, 0x87, "F24"},
        {"PrintScreen", 0, 0x2C, "PrintScreen"},
        {"pause", 0, 0x13, "Pause"},
        {"SCROLLLOCK", 0, 0x91, "ScrollLock"},
        {"Insert", 0, 0x2D, "Insert"},
        {"home", 0, 0x24, "Home"},
        {"End", 0, 0x23, "End"},
        {"pageup", 0, 0x21, "PageUp"},
        {"PageDown", 0, 0x22, "PageDown"},
        {"ctrl+shift+s", 2 | 4, 0x53, "Ctrl+Shift+S"},
        {"Shift+Ctrl+S", 2 | 4, 0x53, "Ctrl+Shift+S"},
        {"alt+0", 1, 0x30, "Alt+0"},
        {"WIN+9", 8, 0x39, "Win+9"},
        {"Win+Shift+Alt+Ctrl+z", 1 | 2 | 4 | 8, 0x5A, "Ctrl+Alt+Shift+Win+Z"},
        {"alt+F4", 1, 0x73, "Alt+F4"},
        {"Ctrl+PageDown", 2, 0x22, "Ctrl+PageDown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HotkeySpec key;
        ASSERT_TRUE(ParseHotkeyName(c.text, &key));
        EXPECT_EQ(key.modifiers, c.modifiers);
        EXPECT_EQ(key.virtualKey, c.virtualKey);
        EXPECT_EQ(key.name, c.name);
    }
}

TEST(ParseHotkeyName, RefusesEverythingElse) {
    const char* const bad[] = {
        "",
        "S",
        "7",
        "F0",
        "F25",
        "F01",
        "F",
        "F1x",
        "F-1",
        "F+1",
        "Ctrl+",
        "+F9",
        "Ctrl++S",
        "Ctrl+Ctrl+S",
        "Ctl+S",
        "Ctrl S",
        "Ctrl-S",
        " F9",
        "F9 ",
        "Ctrl+SS",
        "Shift",
        "PrtSc",
        "Del",
        "Esc",
        "Ctrl+Space",
        "Ctrl+é",
        "Ctrl+F9+Alt",
        "PageUp2",
        "Num1",
        "Ctrl+,",
        "\xEF\xBC\xA6\x39", // full-width F, then 9
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        HotkeySpec key;
        key.name = "unchanged";
        EXPECT_FALSE(ParseHotkeyName(text, &key));
        EXPECT_EQ(key.name, "unchanged");
    }
}

TEST(ParseOptions, ValuesComeFromTheNextArgumentOrAfterAnEqualsSign) {
    struct Case {
        std::vector<std::string> args;
        const char* keyName; // as registered
        const char* dir;
        float peak;
        float white;
        float exposure;
        bool once;
    };
    const std::vector<Case> cases = {
        {{}, "F9", "", 0, 0, 0, false},
        {{"--key", "F10"}, "F10", "", 0, 0, 0, false},
        {{"--key=ctrl+alt+p", "--once"}, "Ctrl+Alt+P", "", 0, 0, 0, true},
        {{"--dir", "D:\\Shots", "--once"}, "F9", "D:\\Shots", 0, 0, 0, true},
        {{"--dir=shots\\game one"}, "F9", "shots\\game one", 0, 0, 0, false},
        // A value may hold "=".
        {{"--dir", "a=b"}, "F9", "a=b", 0, 0, 0, false},
        {{"--peak", "600", "--white=203", "--exposure", "1/2"}, "F9", "", 600, 203, 0.5f, false},
        // A later value replaces an earlier one.
        {{"--key", "F10", "--key=F11", "--peak=100", "--peak", "200"}, "F11", "", 200, 0, 0, false},
        // Unknown spellings are still ignored, values and all.
        {{"--KEY", "F10", "-key=F10", "--keys=F10", "--Peak=9"}, "F9", "", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Options o = Parse(c.args);
        EXPECT_FALSE(o.error.present) << o.error.option << " " << o.error.value;
        EXPECT_EQ(o.key.name, c.keyName);
        EXPECT_EQ(o.dir, c.dir);
        EXPECT_EQ(o.peakNits, c.peak);
        EXPECT_EQ(o.whiteNits, c.white);
        EXPECT_EQ(o.exposure, c.exposure);
        EXPECT_EQ(o.once, c.once);
    }
}

TEST(ParseOptions, CurveIsReinhardOrNaturalInAnyLetterCase) {
    struct Case {
        std::vector<std::string> args;
        ToneCurve curve;
        const char* refused; // the value kept in error, or null when accepted
    };
    const std::vector<Case> cases = {
        {{}, ToneCurve::Reinhard, nullptr},
        {{"--curve", "natural"}, ToneCurve::Natural, nullptr},
        {{"--curve=Natural", "--once"}, ToneCurve::Natural, nullptr},
        {{"--curve", "natural", "--curve=REINHARD"}, ToneCurve::Reinhard, nullptr},
        {{"--curve", "filmic"}, ToneCurve::Reinhard, "filmic"},
        {{"--curve", "natural "}, ToneCurve::Reinhard, "natural "},
        {{"--curve=nat"}, ToneCurve::Reinhard, "nat"},
        {{"--curve="}, ToneCurve::Reinhard, ""},
        {{"--curve", "--once"}, ToneCurve::Reinhard, ""},
        {{"--curve"}, ToneCurve::Reinhard, ""},
        // A refused value leaves the earlier choice.
        {{"--curve", "natural", "--curve", "reinhart"}, ToneCurve::Natural, "reinhart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Options o = Parse(c.args);
        EXPECT_EQ(o.curve, c.curve);
        EXPECT_EQ(o.error.present, c.refused != nullptr);
        if (c.refused != nullptr) {
            EXPECT_EQ(o.error.option, "--curve");
            EXPECT_EQ(o.error.value, c.refused);
        }
    }
}

TEST(ParseOptions, NumbersAreTakenOnlyWhenWholeFiniteAndInRange) {
    struct Case {
        const char* option;
        const char* value;
        bool ok;
        float number;
    };
    const Case cases[] = {
        {"--peak", "80", true, 80},
        {"--peak", "10000", true, 10000},
        {"--peak", "600.5", true, 600.5f},
        {"--peak", "1e3", true, 1000},
        {"--peak", "79.99", false, 0},
        {"--peak", "10000.01", false, 0},
        {"--peak", "600nits", false, 0},
        {"--peak", "600 ", false, 0},
        {"--peak", " 600", false, 0},
        {"--peak", "+600", false, 0},
        {"--peak", "1000/2", false, 0}, // fractions are for the exposure
        {"--peak", "0x200", false, 0},
        {"--peak", "nan", false, 0},
        {"--peak", "NaN", false, 0},
        {"--peak", "inf", false, 0},
        {"--peak", "infinity", false, 0},
        {"--peak", "1e400", false, 0},
        {"--peak", "abc", false, 0},
        {"--peak", "", false, 0},
        {"--white", "40", true, 40},
        {"--white", "1000", true, 1000},
        {"--white", "203.5", true, 203.5f},
        {"--white", "39.9", false, 0},
        {"--white", "1001", false, 0},
        {"--white", "-200", false, 0},
        {"--white", "200nit", false, 0},
        {"--white", "1,5", false, 0},
        {"--exposure", "1/16", true, 0.0625f},
        {"--exposure", "0.0625", true, 0.0625f},
        {"--exposure", "16", true, 16},
        {"--exposure", "1/2", true, 0.5f},
        {"--exposure", "3/2", true, 1.5f},
        {"--exposure", "2.5", true, 2.5f},
        {"--exposure", "32/2", true, 16},
        {"--exposure", "1/17", false, 0},
        {"--exposure", "16.01", false, 0},
        {"--exposure", "0", false, 0},
        {"--exposure", "-1", false, 0},
        {"--exposure", "1/0", false, 0},
        {"--exposure", "0/0", false, 0},
        {"--exposure", "1/", false, 0},
        {"--exposure", "/2", false, 0},
        {"--exposure", "1/2/3", false, 0},
        {"--exposure", "1/2x", false, 0},
        {"--exposure", "-inf", false, 0},
        {"--exposure", "2x", false, 0},
        {"--exposure", ".", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " [" + c.value + "]");
        for (const bool joined : {false, true}) {
            const Options o = joined ? Parse({std::string(c.option) + "=" + c.value})
                                     : Parse({c.option, c.value});
            EXPECT_EQ(o.error.present, !c.ok);
            if (c.ok) {
                const float got = std::string(c.option) == "--peak"    ? o.peakNits
                                  : std::string(c.option) == "--white" ? o.whiteNits
                                                                       : o.exposure;
                EXPECT_EQ(got, c.number);
            } else {
                EXPECT_EQ(o.error.option, c.option);
                EXPECT_EQ(o.error.value, c.value);
                EXPECT_EQ(o.peakNits + o.whiteNits + o.exposure, 0.0f);
            }
        }
    }
}

TEST(ParseOptions, TheFirstBadValueIsKeptAndMissingValuesAreEmpty) {
    struct Case {
        std::vector<std::string> args;
        const char* option;
        const char* value;
    };
    const std::vector<Case> cases = {
        {{"--key"}, "--key", ""},
        {{"--once", "--dir"}, "--dir", ""},
        {{"--dir="}, "--dir", ""},
        {{"--key="}, "--key", ""},
        // The next argument is another option: the value is missing, and the option still counts.
        {{"--dir", "--once"}, "--dir", ""},
        {{"--key", "s"}, "--key", "s"},
        {{"--key=Ctrl+"}, "--key", "Ctrl+"},
        {{"--peak", "20000", "--key", "F99"}, "--peak", "20000"},
        {{"--key", "F10", "--white", "x", "--exposure"}, "--white", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Options o = Parse(c.args);
        ASSERT_TRUE(o.error.present);
        EXPECT_EQ(o.error.option, c.option);
        EXPECT_EQ(o.error.value, c.value);
    }
    EXPECT_TRUE(Parse({"--dir", "--once"}).once);
}
