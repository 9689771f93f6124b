// UTF-16 arguments to UTF-8 (WTF-8 for lone surrogates) and back, by hand: the system's UTF-8
// conversion would turn a lone surrogate into U+FFFD and so name another file.
#include "app/ArgumentText.h"

namespace {

// Converts in both directions one code point at a time. ArgumentFromWide joins surrogate pairs and
// passes each code to AppendUtf8; ArgumentToWide has NextCode read a code and move the index, then
// AppendUtf16 writes it. A lone surrogate travels as three bytes and comes back as the same unit.
// Malformed bytes become U+FFFD, so neither direction reports an error.
constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Surrogates take the three-byte branch like other codes of their size. For example, U+20AC
// becomes E2 82 AC.
void AppendUtf8(char32_t code, std::string* out) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

void AppendUtf16(char32_t code, std::wstring* out) {
    if (code < 0x10000) {
        out->push_back(static_cast<wchar_t>(code));
    } else {
        // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
        code -= 0x10000;
        out->push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        out->push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    }
}

// The character that starts at text[*at], with *at moved past it; kReplacement and one byte for
// what is no shortest-form sequence. Surrogates in three bytes are taken: they are WTF-8's.
char32_t NextCode(std::string_view text, std::size_t* at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(*at);
    std::size_t length = 0;
    char32_t code = 0;
    // The smallest code that needs this length; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    char32_t least = 0;
    if (lead < 0x80) {
        ++*at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        ++*at;
        return kReplacement;
    }
    if (*at + length > text.size()) {
        ++*at;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Only the lead byte is skipped, so a character that cuts a sequence short is still read:
        // C3 41 gives U+FFFD, then A.
        if ((byte(*at + i) & 0xC0) != 0x80) {
            ++*at;
            return kReplacement;
        }
        code = (code << 6) | (byte(*at + i) & 0x3F);
    }
    // The upper bound matters for four bytes: F4 90 80 80 decodes to 0x110000.
    if (code < least || code > 0x10FFFF) {
        ++*at;
        return kReplacement;
    }
    *at += length;
    return code;
}

} // namespace

std::string ArgumentFromWide(std::wstring_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = static_cast<char16_t>(text[i]);
        // A high surrogate at the end, or without a low one after it, stays a single unit.
        if (IsHighSurrogate(unit) && i + 1 < text.size() &&
            IsLowSurrogate(static_cast<char16_t>(text[i + 1]))) {
            const char32_t low = static_cast<char16_t>(text[++i]);
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(unit, &utf8);
    }
    return utf8;
}

std::wstring ArgumentToWide(std::string_view text) {
    std::wstring wide;
    // Enough for the whole result, as no sequence yields more UTF-16 units than it has bytes.
    wide.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // NextCode moves at by at least one byte on every path, so the loop ends.
        AppendUtf16(NextCode(text, &at), &wide);
    }
    return wide;
}
