// A zlib stream encoder made for screenshots' flat areas and text: matches of the same pixel, of
// the row above and of repeated glyphs, coded in dynamic-Huffman blocks. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// What the encoder is told about its input beside the bytes: the distances where screenshots
// repeat themselves.
struct ScreenDeflateInput {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::size_t pixelBytes = 4; // the same pixel again: this far back
    std::size_t rowBytes = 0;   // the row above: this far back (beyond deflate's window: not tried)
    // Above 0: the encoding gives up (no stream) once what it wrote passes this many bytes per
    // byte read, plus kGiveUpSlack, checked after each block; a trial that is losing stops early.
    double giveUpRatio = 0.0;
};

inline constexpr std::size_t kGiveUpSlack = 4096;

// Code lengths of a complete canonical Huffman code for count[0..n) (n at most 286), none longer
// than limit bits (15 for deflate's codes, 7 for its code-length code), unused symbols 0; when
// fewer than two symbols occur, two get length 1, as decoders want a complete code.
void DeflateCodeLengths(const std::uint32_t* count, int n, int limit, std::uint8_t* lengths);

// One encoder's tables, kept from one stream to the next so that a writer's later shots find
// their pages mapped. Not for two threads at once.
class ScreenDeflate {
  public:
    ScreenDeflate();
    ~ScreenDeflate();
    ScreenDeflate(const ScreenDeflate&) = delete;
    ScreenDeflate& operator=(const ScreenDeflate&) = delete;

    // The symbols one Huffman block codes at most; each block has its own code from its counts.
    static constexpr std::size_t kBlockSymbols = std::size_t(1) << 16;
    // What an encoder holds at most: its match table and one block's symbols.
    static constexpr std::size_t kHeldBytes = (std::size_t(1) << 16) * 4 + kBlockSymbols * 4;

    // input as one zlib stream (header, deflate blocks, Adler-32) into out; its size, or 0 when
    // it does not fit in capacity, the tables cannot be had, or the input is 4 GiB or more.
    std::size_t Compress(const ScreenDeflateInput& input, std::uint8_t* out, std::size_t capacity);

    // Bytes held now.
    std::size_t HeldBytes() const;
    void Release();

    struct Tables;

  private:
    std::unique_ptr<Tables> tables_;
};
