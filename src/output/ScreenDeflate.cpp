// Greedy matching on the three distances screenshots repeat at (the pixel to the left, the row
// above, a hashed earlier occurrence of the next four bytes), blocks of bounded symbol counts
// each with canonical Huffman codes of its own, stored blocks where coding would not pay.
// Written for little-endian machines (x86-64 and ARM64 as Windows runs them).
#include "output/ScreenDeflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

static_assert(std::endian::native == std::endian::little,
              "the bit writer stores words as they lie");

namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 4;
constexpr std::size_t kMaxMatch = 258;
constexpr unsigned kHashBits = 16;
constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;
constexpr std::uint32_t kMatchFlag = 0x80000000u;

constexpr int kLitLenSymbols = 286; // 0..255 literals, 256 end of block, 257..285 lengths
constexpr int kDistSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kEndOfBlock = 256;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;

// The order in which a dynamic block's header lists the code-length code's lengths.
constexpr std::uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// Length codes 257..285: the first length each stands for and its extra bits.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

struct LengthCodes {
    std::uint8_t code[kMaxMatch + 1] = {}; // length -> index into kLengthBase
    constexpr LengthCodes() {
        for (int c = 0; c < 29; ++c) {
            const int last = c + 1 < 29 ? kLengthBase[c + 1] - 1 : kMaxMatch;
            for (int len = kLengthBase[c]; len <= last && len <= int(kMaxMatch); ++len) {
                code[len] = static_cast<std::uint8_t>(c);
            }
        }
        // 258 has a code of its own (285), not 284's last extra value.
        code[kMaxMatch] = 28;
    }
};
constexpr LengthCodes kLengthCodes;

// Distance d (1..32768) as its code, extra bits and their value.
struct DistanceCode {
    unsigned code;
    unsigned extraBits;
    unsigned extra;
};

DistanceCode CodeOfDistance(std::uint32_t distance) {
    const std::uint32_t d = distance - 1;
    if (d < 4) {
        return {d, 0, 0};
    }
    const unsigned log = static_cast<unsigned>(std::bit_width(d)) - 1;
    const unsigned half = (d >> (log - 1)) & 1;
    return {2 * log + half, log - 1, d - ((2 + half) << (log - 1))};
}

} // namespace

void DeflateCodeLengths(const std::uint32_t* count, int n, int limit, std::uint8_t* lengths) {
    std::array<std::uint16_t, kLitLenSymbols> symbols{};
    int used = 0;
    for (int s = 0; s < n; ++s) {
        lengths[s] = 0;
        if (count[s] != 0) {
            symbols[used++] = static_cast<std::uint16_t>(s);
        }
    }
    if (used < 2) {
        const int first = used == 1 ? symbols[0] : 0;
        lengths[first] = 1;
        lengths[first == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(symbols.begin(), symbols.begin() + used, [&](std::uint16_t a, std::uint16_t b) {
        return count[a] != count[b] ? count[a] < count[b] : a < b;
    });
    // Huffman's tree by two queues (leaves in order of weight, then the merged nodes, which come
    // out in order of weight too); nodes 0..used-1 are the leaves.
    std::array<std::uint32_t, 2 * kLitLenSymbols> weight{};
    std::array<std::uint16_t, 2 * kLitLenSymbols> parent{};
    for (int i = 0; i < used; ++i) {
        weight[i] = count[symbols[i]];
    }
    int leaf = 0;
    int merged = used;
    for (int next = used; next < 2 * used - 1; ++next) {
        weight[next] = 0;
        for (int k = 0; k < 2; ++k) {
            const bool takeLeaf = leaf < used && (merged >= next || weight[leaf] <= weight[merged]);
            const int child = takeLeaf ? leaf++ : merged++;
            parent[child] = static_cast<std::uint16_t>(next);
            weight[next] += weight[child];
        }
    }
    // Depths from the root down, then how many leaves sit at each depth.
    std::array<std::uint16_t, 2 * kLitLenSymbols> depth{};
    depth[2 * used - 2] = 0;
    std::array<int, 2 * kLitLenSymbols> atDepth{};
    int deepest = 0;
    for (int i = 2 * used - 3; i >= 0; --i) {
        depth[i] = static_cast<std::uint16_t>(depth[parent[i]] + 1);
        if (i < used) {
            ++atDepth[depth[i]];
            deepest = std::max(deepest, int(depth[i]));
        }
    }
    // Too deep: each pair of the deepest leaves becomes one leaf a level up and one beside a
    // shallower leaf, which keeps the code complete (the adjustment JPEG's Annex K describes).
    for (int d = deepest; d > limit; --d) {
        while (atDepth[d] > 0) {
            int j = d - 2;
            while (atDepth[j] == 0) {
                --j;
            }
            atDepth[d] -= 2;
            atDepth[d - 1] += 1;
            atDepth[j + 1] += 2;
            atDepth[j] -= 1;
        }
    }
    // The longest codes go to the rarest symbols.
    int i = 0;
    for (int d = std::min(deepest, limit); d >= 1; --d) {
        for (int k = 0; k < atDepth[d]; ++k) {
            lengths[symbols[i++]] = static_cast<std::uint8_t>(d);
        }
    }
}

namespace {

// Canonical codes of lengths, bit-reversed for deflate's bit order.
void BuildCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
    int perLength[kMaxCodeBits + 1] = {};
    for (int s = 0; s < n; ++s) {
        ++perLength[lengths[s]];
    }
    perLength[0] = 0;
    unsigned next[kMaxCodeBits + 1] = {};
    unsigned code = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        code = (code + perLength[len - 1]) << 1;
        next[len] = code;
    }
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0) {
            codes[s] = 0;
            continue;
        }
        unsigned c = next[len]++;
        unsigned reversed = 0;
        for (int b = 0; b < len; ++b, c >>= 1) {
            reversed = (reversed << 1) | (c & 1);
        }
        codes[s] = static_cast<std::uint16_t>(reversed);
    }
}

// Bits go in from the low end of a 64-bit word, which goes out eight bytes at a time (callers
// keep eight bytes of room past what they will write).
struct BitWriter {
    std::uint8_t* out;
    std::uint64_t bits = 0;
    unsigned count = 0;

    // At most 56 bits between two Flushes.
    void Put(std::uint32_t value, unsigned n) {
        bits |= std::uint64_t(value) << count;
        count += n;
    }
    void Flush() {
        std::memcpy(out, &bits, 8);
        out += count >> 3;
        bits >>= count & ~7u;
        count &= 7;
    }
    // To the next byte boundary, the bits there written.
    void Align() {
        Flush();
        if (count > 0) {
            ++out;
            bits = 0;
            count = 0;
        }
    }
};

// The lengths of a dynamic block's two codes, run-length coded with the code-length code's 16
// (repeat the last 3-6 times), 17 (3-10 zeros) and 18 (11-138 zeros).
struct LengthRuns {
    std::uint8_t symbol[kLitLenSymbols + kDistSymbols];
    std::uint8_t extra[kLitLenSymbols + kDistSymbols];
    int n = 0;
    std::uint32_t count[kCodeLengthSymbols] = {};

    void Add(int s, int e) {
        symbol[n] = static_cast<std::uint8_t>(s);
        extra[n++] = static_cast<std::uint8_t>(e);
        ++count[s];
    }
    void Make(const std::uint8_t* lengths, int total) {
        for (int i = 0; i < total;) {
            const std::uint8_t v = lengths[i];
            int run = 1;
            while (i + run < total && lengths[i + run] == v) {
                ++run;
            }
            i += run;
            if (v == 0) {
                for (; run >= 11; run -= std::min(run, 138)) {
                    Add(18, std::min(run, 138) - 11);
                }
                if (run >= 3) {
                    Add(17, run - 3);
                    run = 0;
                }
            } else {
                Add(v, 0);
                --run;
                for (; run >= 3; run -= std::min(run, 6)) {
                    Add(16, std::min(run, 6) - 3);
                }
            }
            for (; run > 0; --run) {
                Add(v, 0);
            }
        }
    }
};

constexpr unsigned kCodeLengthExtra[kCodeLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 2, 3, 7};

std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How many bytes at a and b agree, up to limit, eight at a time.
std::size_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
    for (; n + 8 <= limit; n += 8) {
        const std::uint64_t differ = Load64(a + n) ^ Load64(b + n);
        if (differ != 0) {
            return n + (static_cast<std::size_t>(std::countr_zero(differ)) >> 3);
        }
    }
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

std::uint32_t HashOf(std::uint32_t four) {
    return (four * 0x9E3779B1u) >> (32 - kHashBits);
}

} // namespace

struct ScreenDeflate::Tables {
    // The last position of each hash of four bytes.
    std::unique_ptr<std::uint32_t[]> head;
    // One block's symbols: a literal byte, or kMatchFlag | length << 16 | distance - 1.
    std::unique_ptr<std::uint32_t[]> symbols;
};

static_assert(ScreenDeflate::kHeldBytes ==
              ((std::size_t(1) << kHashBits) + ScreenDeflate::kBlockSymbols) * 4);

namespace {

// One block's counts and codes.
struct Block {
    std::uint32_t litLenCount[kLitLenSymbols] = {};
    std::uint32_t distCount[kDistSymbols] = {};
    std::uint8_t lengths[kLitLenSymbols + kDistSymbols] = {};
    std::uint16_t litLenCode[kLitLenSymbols] = {};
    std::uint16_t distCode[kDistSymbols] = {};
    int litLens = 0;
    int dists = 0;
    LengthRuns runs;
    std::uint8_t runLengths[kCodeLengthSymbols] = {};
    std::uint16_t runCodes[kCodeLengthSymbols] = {};
    int runCodesSent = 0;

    // The codes from the counts; the block's coded size in bits.
    std::uint64_t Plan() {
        litLenCount[kEndOfBlock] = 1;
        DeflateCodeLengths(litLenCount, kLitLenSymbols, kMaxCodeBits, lengths);
        litLens = kLitLenSymbols;
        while (litLens > 257 && lengths[litLens - 1] == 0) {
            --litLens;
        }
        std::uint8_t distLengths[kDistSymbols];
        DeflateCodeLengths(distCount, kDistSymbols, kMaxCodeBits, distLengths);
        dists = kDistSymbols;
        while (dists > 1 && distLengths[dists - 1] == 0) {
            --dists;
        }
        BuildCodes(lengths, kLitLenSymbols, litLenCode);
        BuildCodes(distLengths, kDistSymbols, distCode);
        // One list of both codes' lengths, as the header sends them.
        std::memcpy(lengths + litLens, distLengths, std::size_t(dists));
        runs = LengthRuns{};
        runs.Make(lengths, litLens + dists);
        DeflateCodeLengths(runs.count, kCodeLengthSymbols, kMaxCodeLengthBits, runLengths);
        BuildCodes(runLengths, kCodeLengthSymbols, runCodes);
        runCodesSent = kCodeLengthSymbols;
        while (runCodesSent > 4 && runLengths[kCodeLengthOrder[runCodesSent - 1]] == 0) {
            --runCodesSent;
        }

        std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * std::uint64_t(runCodesSent);
        for (int s = 0; s < kCodeLengthSymbols; ++s) {
            bits += std::uint64_t(runs.count[s]) * (runLengths[s] + kCodeLengthExtra[s]);
        }
        for (int s = 0; s < litLens; ++s) {
            const unsigned extra = s > kEndOfBlock ? kLengthExtra[s - 257] : 0;
            bits += std::uint64_t(litLenCount[s]) * (lengths[s] + extra);
        }
        for (int d = 0; d < dists; ++d) {
            const unsigned extra = d < 4 ? 0 : unsigned(d / 2 - 1);
            bits += std::uint64_t(distCount[d]) * (lengths[litLens + d] + extra);
        }
        return bits;
    }

    void WriteHeader(BitWriter& w, bool last) const {
        w.Put(last ? 1 : 0, 1);
        w.Put(2, 2); // dynamic Huffman codes
        w.Put(static_cast<std::uint32_t>(litLens - 257), 5);
        w.Put(static_cast<std::uint32_t>(dists - 1), 5);
        w.Put(static_cast<std::uint32_t>(runCodesSent - 4), 4);
        w.Flush();
        for (int i = 0; i < runCodesSent; ++i) {
            w.Put(runLengths[kCodeLengthOrder[i]], 3);
            w.Flush();
        }
        for (int i = 0; i < runs.n; ++i) {
            const int s = runs.symbol[i];
            w.Put(runCodes[s], runLengths[s]);
            w.Put(runs.extra[i], kCodeLengthExtra[s]);
            w.Flush();
        }
    }

    void WriteSymbols(BitWriter& w, const std::uint32_t* symbols, std::size_t n) const {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t s = symbols[i];
            if ((s & kMatchFlag) == 0) {
                w.Put(litLenCode[s], lengths[s]);
            } else {
                const unsigned length = (s >> 16) & 0x1FF;
                const unsigned c = kLengthCodes.code[length];
                w.Put(litLenCode[257 + c], lengths[257 + c]);
                w.Put(length - kLengthBase[c], kLengthExtra[c]);
                const DistanceCode d = CodeOfDistance((s & 0xFFFF) + 1);
                w.Put(distCode[d.code], lengths[litLens + d.code]);
                w.Put(d.extra, d.extraBits);
            }
            w.Flush();
        }
        w.Put(litLenCode[kEndOfBlock], lengths[kEndOfBlock]);
        w.Flush();
    }
};

// The bits of stored blocks for n bytes, the first header after pendingBits bits of a byte:
// each block its 3 header bits, the rest of that byte, LEN and NLEN, at most 65535 bytes.
std::uint64_t StoredBits(std::size_t n, unsigned pendingBits) {
    const std::uint64_t blocks = n == 0 ? 1 : (n + 65534) / 65535;
    const std::uint64_t first = (pendingBits + 3 + 7) / 8 * 8 - pendingBits;
    return first + 32 + (blocks - 1) * (8 + 32) + std::uint64_t(n) * 8;
}

// Stored blocks for bytes [from, from + n), the last one final when last says so.
void WriteStored(BitWriter& w, const std::uint8_t* from, std::size_t n, bool last) {
    do {
        const std::size_t part = std::min<std::size_t>(n, 65535);
        n -= part;
        w.Put(last && n == 0 ? 1 : 0, 1);
        w.Put(0, 2);
        w.Align();
        const std::uint8_t lengths[4] = {
            static_cast<std::uint8_t>(part), static_cast<std::uint8_t>(part >> 8),
            static_cast<std::uint8_t>(~part), static_cast<std::uint8_t>(~part >> 8)};
        std::memcpy(w.out, lengths, 4);
        if (part > 0) {
            std::memcpy(w.out + 4, from, part);
        }
        w.out += 4 + part;
        from += part;
    } while (n > 0);
}

} // namespace

ScreenDeflate::ScreenDeflate() : tables_(new Tables) {}

ScreenDeflate::~ScreenDeflate() = default;

std::size_t ScreenDeflate::HeldBytes() const {
    return (tables_->head ? (std::size_t(1) << kHashBits) * 4 : 0) +
           (tables_->symbols ? kBlockSymbols * 4 : 0);
}

void ScreenDeflate::Release() {
    tables_->head.reset();
    tables_->symbols.reset();
}

std::size_t ScreenDeflate::Compress(const ScreenDeflateInput& input, std::uint8_t* out,
                                    std::size_t capacity) {
    const std::uint8_t* const in = input.bytes;
    const std::size_t size = input.size;
    // Positions live in 32 bits, kNoPosition aside.
    if (size >= kNoPosition || capacity < 2 + 4 + 8 || (in == nullptr && size > 0)) {
        return 0;
    }
    if (!tables_->head) {
        tables_->head.reset(new (std::nothrow) std::uint32_t[std::size_t(1) << kHashBits]);
    }
    if (!tables_->symbols) {
        tables_->symbols.reset(new (std::nothrow) std::uint32_t[kBlockSymbols]);
    }
    if (!tables_->head || !tables_->symbols) {
        Release();
        return 0;
    }
    std::uint32_t* const head = tables_->head.get();
    std::uint32_t* const symbols = tables_->symbols.get();
    std::fill(head, head + (std::size_t(1) << kHashBits), kNoPosition);
    const std::size_t pixel = input.pixelBytes;
    const std::size_t row = input.rowBytes <= kWindow ? input.rowBytes : 0;

    // The zlib header: deflate with a 32 KiB window, the fastest level's flag, no dictionary.
    std::uint8_t* const end = out + capacity;
    out[0] = 0x78;
    out[1] = 0x01;
    BitWriter w{out + 2};
    Block block;
    std::size_t pos = 0;
    bool last = false;
    while (!last) {
        const std::size_t blockStart = pos;
        block = Block{};
        std::size_t n = 0;
        // One symbol a turn; the last few bytes, too few for a four-byte match, go as literals.
        while (n < kBlockSymbols && pos < size) {
            if (size - pos < kMinMatch) {
                const std::uint8_t b = in[pos++];
                symbols[n++] = b;
                ++block.litLenCount[b];
                continue;
            }
            const std::uint32_t four = Load32(in + pos);
            const std::size_t limit = std::min(kMaxMatch, size - pos);
            std::size_t best = 0;
            std::size_t distance = 0;
            if (pos >= pixel && pixel > 0 && Load32(in + pos - pixel) == four) {
                best = MatchLength(in + pos, in + pos - pixel, limit);
                distance = pixel;
            }
            if (best < limit && row > 0 && pos >= row && Load32(in + pos - row) == four) {
                const std::size_t len = MatchLength(in + pos, in + pos - row, limit);
                if (len > best) {
                    best = len;
                    distance = row;
                }
            }
            std::uint32_t& slot = head[HashOf(four)];
            const std::uint32_t earlier = slot;
            slot = static_cast<std::uint32_t>(pos);
            if (best < limit && earlier != kNoPosition && pos - earlier <= kWindow &&
                Load32(in + earlier) == four) {
                const std::size_t len = MatchLength(in + pos, in + earlier, limit);
                if (len > best) {
                    best = len;
                    distance = pos - earlier;
                }
            }
            if (best >= kMinMatch) {
                symbols[n++] = kMatchFlag | std::uint32_t(best) << 16 | std::uint32_t(distance - 1);
                ++block.litLenCount[257 + kLengthCodes.code[best]];
                ++block.distCount[CodeOfDistance(static_cast<std::uint32_t>(distance)).code];
                pos += best;
            } else {
                const std::uint8_t b = in[pos++];
                symbols[n++] = b;
                ++block.litLenCount[b];
            }
        }
        last = pos == size;
        const std::uint64_t coded = block.Plan();
        const std::uint64_t stored = StoredBits(pos - blockStart, w.count);
        const std::uint64_t bits = std::min(coded, stored);
        // Room for the block and the bit writer's eight-byte stores past it, which also hold the
        // Adler-32: no byte is written beyond capacity.
        if (std::uint64_t(end - w.out) < (bits + w.count + 7) / 8 + 8) {
            return 0;
        }
        if (stored <= coded) {
            WriteStored(w, in + blockStart, pos - blockStart, last);
        } else {
            block.WriteHeader(w, last);
            block.WriteSymbols(w, symbols, n);
        }
        if (input.giveUpRatio > 0.0 &&
            double(w.out - out) > input.giveUpRatio * double(pos) + double(kGiveUpSlack)) {
            return 0;
        }
    }
    w.Align();
    const std::uint32_t adler = libdeflate_adler32(1, in, size);
    const std::uint8_t trailer[4] = {
        static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
        static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
    std::memcpy(w.out, trailer, 4);
    return std::size_t(w.out + 4 - out);
}
