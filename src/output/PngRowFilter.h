// PNG's row filters for the encoder: one filter over a row, and the choice per row of the filter
// whose bytes look most compressible. SSE2 where the compiler offers it, plain code elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

// PNG's row filters (the byte in front of every filtered row), and two choices that are no filter
// byte: PerRow, where each row takes the filter with the smallest sum of its bytes as signed
// magnitudes, and PerImage, where every row takes the one filtering (a filter, or PerRow) that
// compressed a sample of the image's rows smallest.
enum class PngFilter : std::uint8_t {
    None = 0,
    Sub = 1,
    Up = 2,
    Average = 3,
    Paeth = 4,
    PerRow,
    PerImage
};

// The stored rows hand to the filters with this many zero bytes in front of them, so that the
// pixel left of the first one reads as zeros, as PNG has it.
inline constexpr std::size_t kPngRowLead = 16;

// row filtered against prior (the row above as stored; zeros for the first) with filter, size
// bytes into out; bpp bytes per pixel (at most kPngRowLead). row[-bpp..-1] and prior[-bpp..-1]
// must be zeros. filter is one of the five PNG filters.
void FilterPngRow(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                  std::size_t size, std::size_t bpp, std::uint8_t* out);

// The filter of the five whose bytes for row have the smallest sum of absolute values as signed
// bytes (ties go to the lower filter number), with that filtering in out. The same conditions as
// FilterPngRow.
PngFilter FilterPngRowPerRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t size,
                             std::size_t bpp, std::uint8_t* out);
