// PNG's five row filters and the per-row choice among them, sixteen bytes at a time with SSE2
// (every x64 compiler has it) and byte by byte for the rest of a row and on other machines.
#include "output/PngRowFilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define ZUNO_PNG_SSE2 1
#endif

namespace {

int PaethOf(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) {
        return a;
    }
    return pb <= pc ? b : c;
}

// The predictor of filter for a byte whose left, upper and upper-left neighbours are a, b, c.
int Predict(PngFilter filter, int a, int b, int c) {
    switch (filter) {
    case PngFilter::Sub:
        return a;
    case PngFilter::Up:
        return b;
    case PngFilter::Average:
        return (a + b) >> 1;
    case PngFilter::Paeth:
        return PaethOf(a, b, c);
    case PngFilter::None:
    case PngFilter::PerRow:
        break;
    }
    return 0;
}

void FilterBytes(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                 std::size_t from, std::size_t size, std::size_t bpp, std::uint8_t* out) {
    for (std::size_t i = from; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>(
            row[i] - Predict(filter, row[i - bpp], prior[i], prior[i - bpp]));
    }
}

// A filtered byte's weight in the choice: its magnitude as a signed byte.
unsigned Magnitude(std::uint8_t v) {
    return v < 128 ? v : 256u - v;
}

constexpr int kFilters = 5;

void SumBytes(const std::uint8_t* row, const std::uint8_t* prior, std::size_t from,
              std::size_t size, std::size_t bpp, std::uint64_t (&sums)[kFilters]) {
    for (std::size_t i = from; i < size; ++i) {
        const int x = row[i];
        const int a = row[i - bpp];
        const int b = prior[i];
        const int c = prior[i - bpp];
        sums[0] += Magnitude(static_cast<std::uint8_t>(x));
        sums[1] += Magnitude(static_cast<std::uint8_t>(x - a));
        sums[2] += Magnitude(static_cast<std::uint8_t>(x - b));
        sums[3] += Magnitude(static_cast<std::uint8_t>(x - ((a + b) >> 1)));
        sums[4] += Magnitude(static_cast<std::uint8_t>(x - PaethOf(a, b, c)));
    }
}

#ifdef ZUNO_PNG_SSE2

__m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// floor((a + b) / 2): pavgb rounds up, so the lost low bit comes off again.
__m128i AverageOf(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

__m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

__m128i Abs16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Paeth's predictor on eight bytes widened to 16 bits: p - a = b - c, p - b = a - c and
// p - c = (b - c) + (a - c).
__m128i PaethHalf(__m128i a, __m128i b, __m128i c) {
    const __m128i toA = _mm_sub_epi16(b, c);
    const __m128i toB = _mm_sub_epi16(a, c);
    const __m128i pc = Abs16(_mm_add_epi16(toA, toB));
    const __m128i pa = Abs16(toA);
    const __m128i pb = Abs16(toB);
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    return Select(notA, Select(notB, c, b), a);
}

__m128i PaethOf(__m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = PaethHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                  _mm_unpacklo_epi8(c, zero));
    const __m128i high = PaethHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                   _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(low, high);
}

// The magnitudes of sixteen filtered bytes as signed bytes, summed into two 64-bit lanes.
__m128i MagnitudeSum(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}

std::uint64_t Lanes(__m128i v) {
    std::uint64_t lanes[2];
    std::memcpy(lanes, &v, sizeof lanes);
    return lanes[0] + lanes[1];
}

// The sixteen-byte blocks of the row; the rest is left to the plain code.
std::size_t FilterBlocks(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                         std::size_t size, std::size_t bpp, std::uint8_t* out) {
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i x = Load(row + i);
        __m128i predicted = _mm_setzero_si128();
        switch (filter) {
        case PngFilter::Sub:
            predicted = Load(row + i - bpp);
            break;
        case PngFilter::Up:
            predicted = Load(prior + i);
            break;
        case PngFilter::Average:
            predicted = AverageOf(Load(row + i - bpp), Load(prior + i));
            break;
        case PngFilter::Paeth:
            predicted = PaethOf(Load(row + i - bpp), Load(prior + i), Load(prior + i - bpp));
            break;
        case PngFilter::None:
        case PngFilter::PerRow:
            break;
        }
        Store(out + i, _mm_sub_epi8(x, predicted));
    }
    return i;
}

std::size_t SumBlocks(const std::uint8_t* row, const std::uint8_t* prior, std::size_t size,
                      std::size_t bpp, std::uint64_t (&sums)[kFilters]) {
    __m128i acc[kFilters];
    for (__m128i& a : acc) {
        a = _mm_setzero_si128();
    }
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i x = Load(row + i);
        const __m128i a = Load(row + i - bpp);
        const __m128i b = Load(prior + i);
        const __m128i c = Load(prior + i - bpp);
        acc[0] = _mm_add_epi64(acc[0], MagnitudeSum(x));
        acc[1] = _mm_add_epi64(acc[1], MagnitudeSum(_mm_sub_epi8(x, a)));
        acc[2] = _mm_add_epi64(acc[2], MagnitudeSum(_mm_sub_epi8(x, b)));
        acc[3] = _mm_add_epi64(acc[3], MagnitudeSum(_mm_sub_epi8(x, AverageOf(a, b))));
        acc[4] = _mm_add_epi64(acc[4], MagnitudeSum(_mm_sub_epi8(x, PaethOf(a, b, c))));
    }
    for (int f = 0; f < kFilters; ++f) {
        sums[f] += Lanes(acc[f]);
    }
    return i;
}

#else

std::size_t FilterBlocks(PngFilter, const std::uint8_t*, const std::uint8_t*, std::size_t,
                         std::size_t, std::uint8_t*) {
    return 0;
}

std::size_t SumBlocks(const std::uint8_t*, const std::uint8_t*, std::size_t, std::size_t,
                      std::uint64_t (&)[kFilters]) {
    return 0;
}

#endif

} // namespace

void FilterPngRow(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                  std::size_t size, std::size_t bpp, std::uint8_t* out) {
    if (filter == PngFilter::None || filter == PngFilter::PerRow) {
        std::memcpy(out, row, size);
        return;
    }
    const std::size_t done = FilterBlocks(filter, row, prior, size, bpp, out);
    FilterBytes(filter, row, prior, done, size, bpp, out);
}

PngFilter FilterPngRowPerRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t size,
                             std::size_t bpp, std::uint8_t* out) {
    std::uint64_t sums[kFilters] = {};
    const std::size_t done = SumBlocks(row, prior, size, bpp, sums);
    SumBytes(row, prior, done, size, bpp, sums);
    int best = 0;
    for (int f = 1; f < kFilters; ++f) {
        if (sums[f] < sums[best]) {
            best = f;
        }
    }
    const PngFilter filter = static_cast<PngFilter>(best);
    FilterPngRow(filter, row, prior, size, bpp, out);
    return filter;
}
