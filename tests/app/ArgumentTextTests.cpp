// The arguments' text: UTF-16 to the parser's UTF-8 and back without losing a unit.
#include "app/ArgumentText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ArgumentText, EveryUtf16TextComesBackUnchanged) {
    struct Case {
        const char* what;
        std::wstring wide;
        std::string utf8;
    };
    // The emoji's pair D83D DE00 is U+1F600 and becomes one four-byte sequence. A surrogate
    // without its partner becomes three bytes of its own, D800 as ED A0 80, so it can be restored.
    // A low before a high is no pair and gives two such sequences.
    const std::vector<Case> cases = {
        {"ASCII", L"--dir=D:\\Shots", "--dir=D:\\Shots"},
        {"full-width and CJK", L"\xFF33\x622A\x56FE", "\xEF\xBC\xB3\xE6\x88\xAA\xE5\x9B\xBE"},
        {"a combining mark", L"e\x0301", "e\xCC\x81"},
        {"an emoji, a surrogate pair", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"a lone high surrogate", L"a\xD800z", "a\xED\xA0\x80z"},
        {"a lone low surrogate at the end", L"a\xDC00", "a\xED\xB0\x80"},
        {"a low before a high", L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
        {"U+FFFF and U+0080", L"\xFFFF\x0080", "\xEF\xBF\xBF\xC2\x80"},
        {"empty", L"", ""},
    };
    // Each direction is compared with fixed text, so two errors that cancel out in a round trip
    // still fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ArgumentFromWide(c.wide), c.utf8);
        EXPECT_EQ(ArgumentToWide(c.utf8), c.wide);
    }
}

TEST(ArgumentText, BytesThatStartNoSequenceBecomeReplacementCharacters) {
    struct Case {
        const char* what;
        std::string utf8;
        std::wstring wide;
    };
    // Each rejected byte gives its own U+FFFD: E6 88 gives two, and F4 90 80 80 gives four because
    // 90 may not follow F4.
    const std::vector<Case> cases = {
        {"a stray continuation byte", "a\x80z", L"a\xFFFDz"},
        {"a sequence cut short", "a\xE6\x88", L"a\xFFFD\xFFFD"},
        {"an overlong slash", "\xC0\xAF", L"\xFFFD\xFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"a byte no UTF-8 uses", "\xFF", L"\xFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ArgumentToWide(c.utf8), c.wide);
    }
}
