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
    case PngFilter::PerImage:
        break;
    }
    return 0;
}

void FilterBytes(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                 std::size_t from, std::size_t size, std::size_t bpp, std::uint8_t* out) {
    for (std::size_t i = from; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] -
                                           Predict(filter, row[i - bpp], prior[i], prior[i - bpp]));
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

// |x - y| of unsigned bytes.
__m128i Distance(__m128i x, __m128i y) {
    return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
}

// x <= y of unsigned bytes, as a mask.
__m128i AtMost(__m128i x, __m128i y) {
    return _mm_cmpeq_epi8(_mm_min_epu8(x, y), x);
}

// Paeth's predictor on sixteen bytes without widening them: p - a = b - c, p - b = a - c, and
// p - c is their sum, whose magnitude is pa + pb when both lean the same way (saturating at 255
// changes no comparison, as pc is then above both) and |pa - pb| when they do not.
__m128i PaethOf(__m128i a, __m128i b, __m128i c) {
    const __m128i pa = Distance(b, c);
    const __m128i pb = Distance(a, c);
    const __m128i bUp = _mm_cmpeq_epi8(_mm_max_epu8(b, c), b);
    const __m128i aUp = _mm_cmpeq_epi8(_mm_max_epu8(a, c), a);
    const __m128i opposite = _mm_xor_si128(aUp, bUp);
    const __m128i pc = Select(opposite, Distance(pa, pb), _mm_adds_epu8(pa, pb));
    const __m128i takeA = _mm_and_si128(AtMost(pa, pb), AtMost(pa, pc));
    const __m128i takeB = AtMost(pb, pc);
    return Select(takeA, a, Select(takeB, b, c));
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
        case PngFilter::PerImage:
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
    if (filter == PngFilter::None || filter == PngFilter::PerRow || filter == PngFilter::PerImage) {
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
