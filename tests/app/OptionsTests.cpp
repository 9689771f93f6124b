// ParseOptions: exact matches set flags and take values; every bad value and every other
// argument is listed.
#include "app/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One row of the whole-argument table below. The braces fill the members by position, so the four
// flags must stay in the order once, stats, raw, hdr; {{"--hdr", "--hdr", "--stats"}, false, true,
// false, true} expects stats and hdr.
struct OptionsCase {
    std::vector<std::string> args; // after the program name
    bool once;
    bool stats;
    bool raw;
    bool hdr;
};

// Builds an argument list as main receives it and hands it to ParseOptions. The program name takes
// index 0, so the count is one more than args: for {"--key", "F10"} it is 3. The pointers borrow
// the strings in args, which must stay unchanged until ParseOptions returns.
Options Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"zuno.exe"};
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    // The closing null is not counted: two arguments give four entries in argv but a count of 3,
    // so argv[count] is this null.
    argv.push_back(nullptr);
    return ParseOptions(static_cast<int>(args.size() + 1), argv.data());
}

// The arguments for a trace: "[--key][F10]".
std::string Joined(const std::vector<std::string>& args) {
    std::string joined;
    for (const auto& a : args) {
        // The brackets keep empty arguments and outer spaces visible in a failure: "" shows as []
        // and "--once " as [--once ].
        joined += "[" + a + "]";
    }
    return joined;
}

} // namespace

// A flag is set only by its exact spelling, wherever it stands in the list. Repeating it changes
// nothing, and words that are no option do not stop the parse: in "foo --stats bar --raw baz" both
// flags still count. The near misses share one row, so a single one that set a flag would fail it.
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
        // The checks below sit on the same lines for each row, so only this trace tells which
        // arguments failed.
        SCOPED_TRACE(Joined(c.args));
        const Options o = Parse(c.args);
        EXPECT_EQ(o.once, c.once);
        EXPECT_EQ(o.stats, c.stats);
        EXPECT_EQ(o.raw, c.raw);
        EXPECT_EQ(o.hdr, c.hdr);
    }
}

// Parsing starts at index 1. The lists are built by hand because Parse puts "zuno.exe" at index 0.
// With a count of 1 there is nothing to read after "--once"; with a count of 2, "--hdr" is passed
// over as the program name and "--stats" is taken.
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
        // The other flags are checked too, so that a miss is not taken for a different option:
        // "--followonce" must set neither follow nor once.
        EXPECT_FALSE(o.follow || o.once || o.stats || o.raw || o.hdr);
    }
}

// However the text is typed, the name comes out in one form: modifiers in the order Ctrl, Alt,
// Shift, Win, then the key in its fixed spelling. "Win+Shift+Alt+Ctrl+z" gives modifiers 1 + 2 + 4
// + 8 = 15, key 0x5A and the name "Ctrl+Alt+Shift+Win+Z". Letters and digits appear here only with
// a modifier, since a bare "S" or "7" is refused in the next test.
TEST(ParseHotkeyName, AcceptsTheListedKeysWithModifiersInAnyOrderAndCase) {
    struct Case {
        const char* text;
        unsigned modifiers; // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8
        unsigned virtualKey;
        const char* name;
    };
    // Windows numbers the function keys in a row from F1 at 0x70, so F9 is 0x70 + 8 = 0x78 and F24
    // is 0x70 + 23 = 0x87. Letters and digits use the code of their upper-case ASCII character: S
    // is 0x53 and 0 is 0x30.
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
        // After a refusal the fields would say nothing about this row, so the test ends here
        // instead of comparing them.
        ASSERT_TRUE(ParseHotkeyName(c.text, &key));
        EXPECT_EQ(key.modifiers, c.modifiers);
        EXPECT_EQ(key.virtualKey, c.virtualKey);
        EXPECT_EQ(key.name, c.name);
    }
}

// The refusals fall into groups: numbers outside F1 to F24 or with a leading zero, letters and
// digits without a modifier, empty parts as in "Ctrl++S", a repeated modifier, a modifier alone or
// after the key, spaces that are not trimmed, and names outside the list such as "Esc". A refused
// text must also leave the caller's key as it was.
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
        // A new HotkeySpec already has the name "F9", so a marker of its own is needed: it shows
        // both a partly written key and one set back to the default.
        key.name = "unchanged";
        EXPECT_FALSE(ParseHotkeyName(text, &key));
        EXPECT_EQ(key.name, "unchanged");
    }
}

// "--peak 600" and "--peak=600" are two ways to give the same value, and they can be mixed in one
// list. Each row states the whole result, so an option that was not given must still have its
// default: F9 for the key, an empty folder and 0 for the numbers.
TEST(ParseOptions, ValuesComeFromTheNextArgumentOrAfterAnEqualsSign) {
    struct Case {
        std::vector<std::string> args;
        const char* keyName; // as registered
        const char* dir;
        // In these three, 0 means that no value was taken. It cannot be mistaken for a real one,
        // because the accepted ranges start at 80, 40 and 1/16.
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
        // Values as typed, fractions of a nit included.
        {{"--peak=600.5", "--white", "203.25"}, "F9", "", 600.5f, 203.25f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Options o = Parse(c.args);
        // The message is built only when the check fails, and then there is at least one error, so
        // errors[0] exists whenever it is read.
        EXPECT_TRUE(o.errors.empty()) << o.errors[0].option << " " << o.errors[0].value;
        EXPECT_EQ(o.key.name, c.keyName);
        EXPECT_EQ(o.dir, c.dir);
        // Exact comparison of floats works here because the fractions in the table, such as 600.5,
        // 203.25 and 0.5, have exact binary forms.
        EXPECT_EQ(o.peakNits, c.peak);
        EXPECT_EQ(o.whiteNits, c.white);
        EXPECT_EQ(o.exposure, c.exposure);
        EXPECT_EQ(o.once, c.once);
    }
}

// Reinhard is the curve when none is chosen. A missing value is refused as an empty one in three
// cases: nothing after "--curve=", another option next, or the end of the list. Spaces are not
// trimmed, so "natural " is refused and kept with its space.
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
        // Null and "" differ in this column: null expects no error, "" expects one error with an
        // empty value. The count must hold before errors[0] is read below, so a wrong one ends the
        // test.
        ASSERT_EQ(o.errors.size(), c.refused != nullptr ? 1u : 0u);
        if (c.refused != nullptr) {
            EXPECT_EQ(o.errors[0].option, "--curve");
            EXPECT_EQ(o.errors[0].value, c.refused);
        }
    }
}

// The three flags are independent of each other and of their order. A value attached to a flag
// does not make a refused value: "--clip=1" is simply no option, so errors stays empty and the
// text is listed as unknown.
TEST(ParseOptions, QuietClipAndByGameAreFlags) {
    struct Case {
        std::vector<std::string> args;
        bool quiet;
        bool clip;
        bool byGame;
    };
    const std::vector<Case> cases = {
        {{}, false, false, false},
        {{"--quiet"}, true, false, false},
        {{"--clip", "--once"}, false, true, false},
        {{"--by-game"}, false, false, true},
        {{"--by-game", "--clip", "--quiet"}, true, true, true},
        // Only the exact spelling counts.
        {{"--Quiet", "--clip=1", "--bygame", "--by_game", "-clip"}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Options o = Parse(c.args);
        EXPECT_EQ(o.quiet, c.quiet);
        EXPECT_EQ(o.clip, c.clip);
        EXPECT_EQ(o.byGame, c.byGame);
        EXPECT_TRUE(o.errors.empty());
    }
    // The misspellings come back unchanged and in the order typed.
    EXPECT_EQ(Parse({"--Quiet", "--clip=1", "--bygame"}).unknown,
              (std::vector<std::string>{"--Quiet", "--clip=1", "--bygame"}));
}

// Two steps work together here. ParseOptions checks the value itself, digits only and 1 to 60;
// CheckOptionCombinations then checks that --once is there too. Each row has --once, so any error
// in the table comes from the first step, which gives no reason. In {"--delay", "--once"} the
// value is missing, yet --once still counts.
TEST(ParseOptions, DelayIsWholeSecondsFrom1To60AndNeedsOnce) {
    struct Case {
        std::vector<std::string> args;
        int delay;
        const char* refused; // the value kept in error, or null when accepted
    };
    const std::vector<Case> cases = {
        {{"--once"}, 0, nullptr},
        {{"--once", "--delay", "1"}, 1, nullptr},
        {{"--delay=60", "--once"}, 60, nullptr},
        {{"--once", "--delay", "5", "--delay=7"}, 7, nullptr},
        {{"--once", "--delay", "0"}, 0, "0"},
        {{"--once", "--delay", "61"}, 0, "61"},
        {{"--once", "--delay", "-5"}, 0, "-5"},
        {{"--once", "--delay", "+5"}, 0, "+5"},
        {{"--once", "--delay", "1.5"}, 0, "1.5"},
        {{"--once", "--delay", "5s"}, 0, "5s"},
        {{"--once", "--delay", " 5"}, 0, " 5"},
        {{"--once", "--delay", "99999999999"}, 0, "99999999999"},
        {{"--once", "--delay="}, 0, ""},
        {{"--once", "--delay"}, 0, ""},
        {{"--delay", "--once"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        // Not const, because CheckOptionCombinations adds its errors to the options it is given.
        Options o = Parse(c.args);
        CheckOptionCombinations(o);
        EXPECT_EQ(o.delaySeconds, c.delay);
        ASSERT_EQ(o.errors.size(), c.refused != nullptr ? 1u : 0u);
        if (c.refused != nullptr) {
            EXPECT_EQ(o.errors[0].option, "--delay");
            EXPECT_EQ(o.errors[0].value, c.refused);
            EXPECT_EQ(o.errors[0].reason, "");
        }
    }
    // Without --once the good value is refused with the reason; a bad one only for itself.
    Options resident = Parse({"--delay", "5", "--stats"});
    // Parsing alone finds nothing wrong: --once may come after --delay, as in "--delay=60 --once",
    // so its absence is known only when the whole list has been read.
    EXPECT_TRUE(resident.errors.empty());
    CheckOptionCombinations(resident);
    ASSERT_EQ(resident.errors.size(), 1u);
    EXPECT_EQ(resident.errors[0].option, "--delay");
    EXPECT_EQ(resident.errors[0].value, "5");
    // The text says that the option can only be used together with --once. It is compared whole,
    // so a change of wording must be made here as well.
    EXPECT_EQ(resident.errors[0].reason, "只能和 --once 一起用");
    Options bad = Parse({"--delay", "0"});
    CheckOptionCombinations(bad);
    // The 0 was refused while parsing. The count must stay at 1 after the second step, so that one
    // --delay is not reported twice.
    EXPECT_EQ(bad.errors.size(), 1u);
}

// Quality is 90 unless a whole number from 50 to 100 replaces it. A refused value leaves the 90
// and does not affect --jpeg: "--jpeg --quality 49" still asks for JPEG, at 90, with "49" among
// the errors. Signs, decimals and a percent sign are refused even when the number would fit, as
// "+80" shows.
TEST(ParseOptions, JpegAndItsQualityFrom50To100) {
    struct Case {
        std::vector<std::string> args;
        bool jpeg;
        int quality;
        const char* refused; // the --quality value kept in error, or null when accepted
    };
    const std::vector<Case> cases = {
        {{}, false, 90, nullptr},
        {{"--jpeg"}, true, 90, nullptr},
        {{"--jpeg", "--quality", "50"}, true, 50, nullptr},
        {{"--quality=100", "--jpeg"}, true, 100, nullptr},
        {{"--jpeg", "--quality", "70", "--quality=85"}, true, 85, nullptr},
        {{"--jpeg", "--quality", "49"}, true, 90, "49"},
        {{"--jpeg", "--quality", "101"}, true, 90, "101"},
        {{"--jpeg", "--quality", "+80"}, true, 90, "+80"},
        {{"--jpeg", "--quality", "80.5"}, true, 90, "80.5"},
        {{"--jpeg", "--quality", "80%"}, true, 90, "80%"},
        {{"--jpeg", "--quality="}, true, 90, ""},
        {{"--quality", "--jpeg"}, true, 90, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Options o = Parse(c.args);
        EXPECT_EQ(o.jpeg, c.jpeg);
        EXPECT_EQ(o.quality, c.quality);
        ASSERT_EQ(o.errors.size(), c.refused != nullptr ? 1u : 0u);
        if (c.refused != nullptr) {
            EXPECT_EQ(o.errors[0].option, "--quality");
            EXPECT_EQ(o.errors[0].value, c.refused);
        }
    }
    // "--jpg" is no short form of "--jpeg": like the upper-case spelling, it ends up among the
    // unknown arguments.
    EXPECT_EQ(Parse({"--JPEG", "--jpg"}).unknown, (std::vector<std::string>{"--JPEG", "--jpg"}));
}

// The full text must be a number, so leading or trailing characters, spaces, a plus sign and
// hexadecimal are refused, as are "nan" and "inf". An exponent is allowed: "1e3" is 1000.
TEST(ParseOptions, NumbersAreTakenOnlyWhenWholeFiniteAndInRange) {
    struct Case {
        const char* option;
        const char* value;
        bool ok;
        // Read only for rows with ok true; the refused rows carry a 0 that is not compared.
        float number;
    };
    // The limits themselves are accepted and the values just outside are not: 80 passes, 79.99
    // fails. For a fraction the range applies to the result, not to its parts: "32/2" passes as 16
    // although 32 alone is too large, while "1/17" is about 0.059, below 1/16 = 0.0625, and fails.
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
        // No sign in a fraction: -1/-2 must not pass as a half.
        {"--exposure", "-1/-2", false, 0},
        {"--exposure", "-1/2", false, 0},
        {"--exposure", "1/-2", false, 0},
        {"--exposure", "-0/1", false, 0},
        {"--exposure", "1/0.0", false, 0},
        {"--exposure", "1/-0", false, 0},
        {"--exposure", "1/2x", false, 0},
        {"--exposure", "-inf", false, 0},
        {"--exposure", "2x", false, 0},
        {"--exposure", ".", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " [" + c.value + "]");
        // Both forms must give the same outcome. The separate one also shows that a single dash
        // does not make the next argument an option: "--white", "-200" is refused with the value
        // "-200", not as a missing value.
        for (const bool joined : {false, true}) {
            const Options o = joined ? Parse({std::string(c.option) + "=" + c.value})
                                     : Parse({c.option, c.value});
            EXPECT_EQ(o.errors.empty(), c.ok);
            if (c.ok) {
                // The last branch takes whatever is neither --peak nor --white. A row for a
                // further number option needs a branch of its own here, or it would be compared
                // with the exposure.
                const float got = std::string(c.option) == "--peak"    ? o.peakNits
                                  : std::string(c.option) == "--white" ? o.whiteNits
                                                                       : o.exposure;
                EXPECT_EQ(got, c.number);
            } else {
                ASSERT_EQ(o.errors.size(), 1u);
                EXPECT_EQ(o.errors[0].option, c.option);
                EXPECT_EQ(o.errors[0].value, c.value);
                // One sum covers three fields: accepted values are above 0, so a total of 0 means
                // that none of them was set by the refused text.
                EXPECT_EQ(o.peakNits + o.whiteNits + o.exposure, 0.0f);
            }
        }
    }
}

// Errors pile up in the order of the arguments, one for each bad value, even when the same option
// is refused twice: "--peak 600 --peak=1 --peak 2" keeps "1" and then "2". The parse goes on after
// a refusal, so the row that starts with "--exposure abc" collects four.
TEST(ParseOptions, EveryBadValueIsKeptInOrderAndMissingValuesAreEmpty) {
    struct Refusal {
        const char* option;
        const char* value;
    };
    struct Case {
        std::vector<std::string> args;
        std::vector<Refusal> refused;
    };
    const std::vector<Case> cases = {
        {{"--key"}, {{"--key", ""}}},
        {{"--once", "--dir"}, {{"--dir", ""}}},
        {{"--dir="}, {{"--dir", ""}}},
        {{"--key="}, {{"--key", ""}}},
        // The next argument is another option: the value is missing, and the option still counts.
        {{"--dir", "--once"}, {{"--dir", ""}}},
        {{"--key", "s"}, {{"--key", "s"}}},
        {{"--key=Ctrl+"}, {{"--key", "Ctrl+"}}},
        {{"--peak", "20000", "--key", "F99"}, {{"--peak", "20000"}, {"--key", "F99"}}},
        {{"--key", "F10", "--white", "x", "--exposure"}, {{"--white", "x"}, {"--exposure", ""}}},
        // A good value later does not excuse a bad one earlier, nor the other way round.
        {{"--key", "F99", "--key", "F10"}, {{"--key", "F99"}}},
        {{"--peak", "1", "--peak", "600"}, {{"--peak", "1"}}},
        {{"--peak", "600", "--peak=1", "--peak", "2"}, {{"--peak", "1"}, {"--peak", "2"}}},
        {{"--exposure", "abc", "--dir=", "--white=0", "--key", "F12"},
         {{"--exposure", "abc"}, {"--dir", ""}, {"--white", "0"}, {"--key", "F12"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Options o = Parse(c.args);
        // Equal sizes are needed before the loop, which uses one index for both lists; with fewer
        // errors than expected it would read past the end.
        ASSERT_EQ(o.errors.size(), c.refused.size());
        for (std::size_t i = 0; i < c.refused.size(); ++i) {
            EXPECT_EQ(o.errors[i].option, c.refused[i].option) << i;
            EXPECT_EQ(o.errors[i].value, c.refused[i].value) << i;
        }
    }
    EXPECT_TRUE(Parse({"--dir", "--once"}).once);
    // The later good value is the one in use.
    EXPECT_EQ(Parse({"--key", "F99", "--key", "F10"}).key.name, "F10");
    // A refusal does not block its option: 1 is below the range and goes to errors, then 600 is
    // taken as usual.
    EXPECT_EQ(Parse({"--peak", "1", "--peak", "600"}).peakNits, 600.0f);
}

// The short forms of --help are exactly "-h" and "/?": "-H", "/h" and "-?" do not count, and "-v"
// is no short form of --version. Neither flag ends the parse or hides the other, so "--once --help
// --version" sets both.
TEST(ParseOptions, HelpAndVersionAreFlagsOfTheirOwn) {
    struct Case {
        std::vector<std::string> args;
        bool help;
        bool version;
    };
    const std::vector<Case> cases = {
        {{}, false, false},
        {{"--help"}, true, false},
        {{"-h"}, true, false},
        {{"/?"}, true, false},
        {{"--version"}, false, true},
        {{"--once", "--help", "--version"}, true, true},
        {{"--HELP", "-H", "/h", "-?", "--help=1", "--versions", "-v", "/version", "help"},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Options o = Parse(c.args);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
        // Neither is ever taken for an unknown argument.
        for (const std::string& unknown : o.unknown) {
            EXPECT_NE(unknown, "--help");
            EXPECT_NE(unknown, "--version");
        }
    }
}

// An option that takes a value uses up the next argument, even when it then refuses it: in "--peak
// abc zz" only "zz" is left over. Each occurrence is listed, so a repeated "--folow" appears
// twice, and an empty argument is kept as an empty entry.
TEST(ParseOptions, EveryArgumentThatIsNoOptionIsListedOnceInOrder) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> unknown;
    };
    const std::vector<Case> cases = {
        {{"--once", "--stats", "--raw", "--hdr", "--follow", "--quiet", "--clip", "--by-game",
          "--help", "-h", "/?", "--version"},
         {}},
        {{"--folow", "--hrd", "--once"}, {"--folow", "--hrd"}},
        {{"--ONCE", "-x", "--once=1", "", "--"}, {"--ONCE", "-x", "--once=1", "", "--"}},
        // A value belongs to its option; an unknown option's would-be value is just another word.
        {{"--key", "F10", "--dir=D:\\x", "--peak", "600", "--KEY", "F11"}, {"--KEY", "F11"}},
        {{"--keys=F10", "--dir", "shots", "--folow"}, {"--keys=F10", "--folow"}},
        // A refused value is refused, not unknown.
        {{"--peak", "abc", "zz"}, {"zz"}},
        {{"--folow", "--folow"}, {"--folow", "--folow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        EXPECT_EQ(Parse(c.args).unknown, c.unknown);
    }
}

// The caller can supply its own check for folders. It returns an empty string to accept a folder,
// or the reason for refusing it, which ParseOptions stores with the error.
TEST(ParseOptions, DirValuesGoThroughTheCheckWhichGivesTheReason) {
    std::vector<std::string> asked;
    OptionChecks checks;
    // Records each question as well as answering it, so the test can tell which values reached the
    // check and in what order.
    checks.dir = [&asked](const std::string& dir) -> std::string {
        asked.push_back(dir);
        return dir == "CON" ? "reserved" : "";
    };
    // "good" is accepted, "CON" is refused with the reason, the empty value is refused without
    // asking and so has no reason, and "last" then replaces "good".
    const std::vector<std::string> args = {"--dir", "good", "--dir=CON", "--dir=", "--dir", "last"};
    // Built by hand because Parse has no parameter for the checks.
    std::vector<const char*> argv{"zuno.exe"};
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    const Options o = ParseOptions(static_cast<int>(argv.size()), argv.data(), checks);
    // Every value given is checked, the empty one aside; the last good one is used.
    EXPECT_EQ(asked, (std::vector<std::string>{"good", "CON", "last"}));
    EXPECT_EQ(o.dir, "last");
    ASSERT_EQ(o.errors.size(), 2u);
    EXPECT_EQ(o.errors[0].value, "CON");
    EXPECT_EQ(o.errors[0].reason, "reserved");
    EXPECT_EQ(o.errors[1].value, "");
    EXPECT_EQ(o.errors[1].reason, "");
}

// F12 is in the key list but is refused without a modifier, and unlike the other refusals tried
// here it explains itself. The reason must name the key and contain 调试器, the word for debugger.
TEST(ParseHotkeyName, F12AloneIsRefusedWithTheReasonAndTakenWithAModifier) {
    for (const char* alone : {"F12", "f12"}) {
        SCOPED_TRACE(alone);
        HotkeySpec key;
        std::string reason;
        EXPECT_FALSE(ParseHotkeyName(alone, &key, &reason));
        // The refused key still has the name a new HotkeySpec starts with.
        EXPECT_EQ(key.name, "F9");
        EXPECT_NE(reason.find("F12"), std::string::npos) << reason;
        EXPECT_NE(reason.find("调试器"), std::string::npos) << reason;
    }
    // Other keys give no reason beyond their name.
    HotkeySpec key;
    std::string reason;
    EXPECT_FALSE(ParseHotkeyName("F13x", &key, &reason));
    // "F13x" is simply not a key name, so the reason stays empty and the caller has only the
    // refused text to show.
    EXPECT_EQ(reason, "");
    EXPECT_TRUE(ParseHotkeyName("ctrl+F12", &key, &reason));
    EXPECT_EQ(key.name, "Ctrl+F12");
    // Counted from F1 at 0x70, F12 is 0x70 + 11 = 0x7B; the modifier does not change the key code.
    EXPECT_EQ(key.virtualKey, 0x7Bu);
    // The reason may be left out, as here, by callers that do not need it.
    EXPECT_TRUE(ParseHotkeyName("F11", &key));
    const Options o = Parse({"--key=F12"});
    ASSERT_EQ(o.errors.size(), 1u);
    // The reason also travels through ParseOptions: it arrives in the error entry next to the
    // option and its value.
    EXPECT_NE(o.errors[0].reason.find("F12"), std::string::npos);
}

// Win anywhere among the modifiers is enough, with or without others. Three other modifiers
// together, as in "ctrl+alt+shift+s", do not count.
TEST(ParseHotkeyName, OnlyCombinationsWithWinAreWindows) {
    const std::pair<const char*, bool> cases[] = {
        {"F9", false},
        {"Win+F9", true},
        {"ctrl+alt+shift+s", false},
        {"shift+win+s", true},
        {"Ctrl+Win+PrintScreen", true},
    };
    for (const auto& [text, windows] : cases) {
        SCOPED_TRACE(text);
        HotkeySpec key;
        ASSERT_TRUE(ParseHotkeyName(text, &key));
        EXPECT_EQ(IsWindowsKeyCombination(key), windows);
    }
}

// Ties the list of options that take a value to their help texts. A new one needs a text from
// OptionForms and a place in the list expected below, which also fixes the order.
TEST(OptionForms, EveryOptionWithAValueSaysWhatItTakes) {
    for (const std::string& option : ValueOptionNames()) {
        SCOPED_TRACE(option);
        const char* forms = OptionForms(option);
        // Must hold before the next line, which makes a std::string from the pointer; doing that
        // with null is undefined.
        ASSERT_NE(forms, nullptr);
        // rfind with position 0 only tries the start of the text, so this means "begins with". The
        // space after the name makes sure the name is whole.
        EXPECT_EQ(std::string(forms).rfind("[i] " + option + " ", 0), 0u) << forms;
    }
    // Also guards the loop above, which would pass without checking anything if the list were
    // empty.
    EXPECT_EQ(ValueOptionNames(), (std::vector<std::string>{"--key", "--dir", "--peak", "--white",
                                                            "--exposure", "--curve", "--delay",
                                                            "--quality"}));
    // A flag has no value to describe and "--keys" is no option; both get null, so callers must
    // test the pointer before they print it.
    EXPECT_EQ(OptionForms("--once"), nullptr);
    EXPECT_EQ(OptionForms("--keys"), nullptr);
}
