// The screenshot deflate encoder's streams read back by libdeflate's decompressor, for the inputs
// that reach each of its paths: empty and tiny input, runs, repeated rows, the window's edge,
// codes that hit the length limit, many blocks; and its refusal of room that is too small.
#include "output/ScreenDeflate.h"

#include <gtest/gtest.h>

#include <libdeflate.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Random {
    std::uint32_t state;
    std::uint8_t Byte() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<std::uint8_t>(state >> 11);
    }
    Bytes Fill(std::size_t n) {
        Bytes b(n);
        for (std::uint8_t& v : b) {
            v = Byte();
        }
        return b;
    }
};

Bytes Compress(ScreenDeflate& deflate, const Bytes& in, std::size_t pixel, std::size_t row) {
    Bytes out(in.size() + in.size() / 1000 + 64);
    const std::size_t size =
        deflate.Compress({in.data(), in.size(), pixel, row}, out.data(), out.size());
    out.resize(size);
    return out;
}

// libdeflate with its checks: the Adler-32, the final block, no bytes left over.
bool Inflates(const Bytes& stream, const Bytes& expected) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Bytes out(expected.size() + 1);
    std::size_t inUsed = 0;
    std::size_t outSize = 0;
    const libdeflate_result r = libdeflate_zlib_decompress_ex(
        d, stream.data(), stream.size(), out.data(), out.size(), &inUsed, &outSize);
    libdeflate_free_decompressor(d);
    out.resize(outSize);
    return r == LIBDEFLATE_SUCCESS && inUsed == stream.size() && out == expected;
}

// Matches whose distance codes come in Fibonacci proportions, the rarest once: an unlimited
// Huffman code would give it 19 bits. Each is four bytes copied from a position the hashed probe
// has seen (a literal or a match's start, five bytes apart) and no other match copied, and
// follows one random literal; random bytes first, as far back as the longest distance.
Bytes FibonacciDistances() {
    // Distance codes 4 and 6..24: the first distance of each and of the next.
    const std::uint32_t first[] = {5,   9,   13,  17,  25,   33,   49,   65,   97,   129, 193,
                                   257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145};
    const std::size_t codes = sizeof first / sizeof first[0] - 1;
    std::vector<std::size_t> order;
    std::uint32_t a = 1;
    std::uint32_t b = 1;
    for (std::size_t code = 0; code < codes; ++code, b += a, a = b - a) {
        order.insert(order.end(), a, code);
    }
    Random random{11};
    for (std::size_t i = order.size(); i > 1; --i) {
        std::swap(order[i - 1],
                  order[(random.Byte() * 65536u + random.Byte() * 256u + random.Byte()) % i]);
    }
    Bytes bytes = random.Fill(6200);
    std::vector<bool> copied(bytes.size() + order.size() * 5);
    int ends = -1; // the byte that would make the last match longer
    for (const std::size_t code : order) {
        const std::uint8_t literal = random.Byte();
        bytes.push_back(literal == ends ? literal ^ 1 : literal);
        std::size_t from = 0;
        for (std::uint32_t d = first[code]; d < first[code + 1] && from == 0; ++d) {
            const std::size_t at = bytes.size() - d;
            if ((at < 6200 || (at - 6200) % 5 < 2) && !copied[at]) {
                from = at;
            }
        }
        copied[from] = true;
        for (std::size_t k = 0; k < 4; ++k) {
            bytes.push_back(bytes[from + k]);
        }
        ends = bytes[from + 4];
    }
    return bytes;
}

Bytes RowsAtStride(std::size_t stride, std::size_t rows, std::size_t changesPerRow) {
    Random random{77};
    const Bytes first = random.Fill(stride);
    Bytes b;
    for (std::size_t y = 0; y < rows; ++y) {
        Bytes row = first;
        for (std::size_t k = 0; k < changesPerRow; ++k) {
            row[(random.Byte() * 131u + random.Byte()) % stride] = random.Byte();
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

Bytes ZeroRuns() {
    Bytes b(100000, 0);
    const Bytes bits = Random{5}.Fill(7);
    b.insert(b.end(), bits.begin(), bits.end());
    b.insert(b.end(), 5000, 0);
    return b;
}

// Bytes of a small, skewed alphabet, as a text frame's filtered bytes are: many more symbols
// than one block holds.
Bytes SkewedText(std::size_t n) {
    Random random{99};
    Bytes b(n);
    for (std::uint8_t& v : b) {
        const std::uint8_t r = random.Byte();
        v = r < 128 ? 0 : r < 192 ? 0x20 : static_cast<std::uint8_t>(r & 0x1F);
    }
    return b;
}

// A 64-byte phrase (a glyph's row) among noise every 700 bytes, at distances neither a pixel nor
// a row: only the hashed probe finds it.
Bytes PhraseAmongNoise() {
    Random random{3};
    const Bytes phrase = random.Fill(64);
    Bytes b;
    for (int i = 0; i < 40; ++i) {
        const Bytes noise = random.Fill(636);
        b.insert(b.end(), noise.begin(), noise.end());
        b.insert(b.end(), phrase.begin(), phrase.end());
    }
    return b;
}

TEST(ScreenDeflate, EveryInputInflatesExactlyAndMatchesAreFound) {
    struct Case {
        std::string what;
        Bytes bytes;
        std::size_t pixel;
        std::size_t row;
        std::size_t atMost; // a stream this small shows the matches were used; 0: no bound
    };
    const Case cases[] = {
        {"empty", {}, 4, 0, 16},
        {"one byte", {0x42}, 4, 0, 16},
        {"zero runs longer than 258", ZeroRuns(), 4, 0, 400},
        {"random bytes", Random{1}.Fill(100000), 4, 0, 100000 + 100},
        {"rows repeating at a 4K stride", RowsAtStride(15361, 40, 4), 4, 15361, 15361 + 40 * 250},
        {"rows at the window's edge", RowsAtStride(32768, 3, 0), 4, 32768, 34000},
        {"rows one byte beyond the window", RowsAtStride(32769, 3, 0), 4, 32769, 0},
        {"a phrase among noise", PhraseAmongNoise(), 4, 0, 40 * 636 + 40 * 10 + 200},
        {"distances that need the length limit", FibonacciDistances(), 0, 0, 0},
        {"more symbols than one block", SkewedText(400000), 4, 0, 0},
    };
    ScreenDeflate deflate; // one encoder for all: its tables are reused
    for (const Case& c : cases) {
        const Bytes stream = Compress(deflate, c.bytes, c.pixel, c.row);
        ASSERT_FALSE(stream.empty()) << c.what;
        EXPECT_TRUE(Inflates(stream, c.bytes)) << c.what;
        if (c.atMost > 0) {
            EXPECT_LE(stream.size(), c.atMost) << c.what;
        }
    }
}

// Counts in Fibonacci proportions would give an unlimited Huffman code as many bits as symbols:
// the codes stop at the limit and stay complete (their Kraft sum is exactly one), the rarer
// symbol never getting the shorter code.
TEST(ScreenDeflate, SkewedCountsGetCompleteCodesWithinTheLimit) {
    struct Case {
        int symbols;
        int limit;
    };
    for (const Case c : {Case{286, 15}, Case{30, 15}, Case{19, 7}}) {
        std::vector<std::uint32_t> count(std::size_t(c.symbols));
        std::uint32_t a = 1;
        std::uint32_t b = 1;
        for (int s = 0; s < c.symbols && s < 30; ++s, b += a, a = b - a) {
            count[std::size_t(s)] = a;
        }
        std::vector<std::uint8_t> lengths(std::size_t(c.symbols));
        DeflateCodeLengths(count.data(), c.symbols, c.limit, lengths.data());
        std::uint64_t kraft = 0; // in units of 2^-limit
        for (int s = 0; s < c.symbols; ++s) {
            const int len = lengths[std::size_t(s)];
            EXPECT_EQ(len == 0, count[std::size_t(s)] == 0) << s;
            EXPECT_LE(len, c.limit) << s;
            if (len > 0 && len <= c.limit) {
                kraft += std::uint64_t(1) << (c.limit - len);
            }
            if (s > 0 && count[std::size_t(s)] > 0) {
                EXPECT_LE(len, lengths[std::size_t(s - 1)]) << s;
            }
        }
        EXPECT_EQ(kraft, std::uint64_t(1) << c.limit) << c.symbols;
        EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), c.limit) << c.symbols;
    }
}

// Room for less than the whole stream, or a stream running above the pace it may give up at:
// nothing claimed, nothing written past the room (the sanitizers watch the exact-size buffer).
TEST(ScreenDeflate, TooLittleRoomOrTooSlowAPaceGivesNoStream) {
    ScreenDeflate deflate;
    const Bytes in = SkewedText(200000);
    const Bytes whole = Compress(deflate, in, 4, 0);
    ASSERT_FALSE(whole.empty());
    for (const std::size_t room : {whole.size() - 1, whole.size() / 2, std::size_t(3)}) {
        Bytes out(room);
        EXPECT_EQ(deflate.Compress({in.data(), in.size(), 4, 0}, out.data(), out.size()), 0u)
            << room;
    }
    // The stream's own pace, then a third below it (more than the slack allows at this size).
    const double pace = double(whole.size()) / double(in.size());
    Bytes out(whole.size() + 64);
    ScreenDeflateInput input = {in.data(), in.size(), 4, 0, pace * 1.01};
    EXPECT_EQ(deflate.Compress(input, out.data(), out.size()), whole.size());
    input.giveUpRatio = pace * 0.66;
    EXPECT_EQ(deflate.Compress(input, out.data(), out.size()), 0u);
}

} // namespace
