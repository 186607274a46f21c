// The resampler's hand-written AVX2 passes, kept apart from the plain code they stand in for.
// Integer throughout, so each gives exactly the plain code's samples.
#include "engine/pixels/x86/ResamplerAvx2.h"

#include <cstddef>
#include <cstring>
#include <immintrin.h>

namespace tov::engine::avx2 {

namespace {

constexpr int WeightBits = kResampleWeightBits;
constexpr int Rounder = 1 << (WeightBits - 1);

// Four outputs at a time: each one's 8-sample windows widened to 16 bits and multiplied by
// its weights in pairs, the four sums gathered by horizontal adds. Integer throughout, so the
// result is the scalar one. Returns how many outputs it wrote (a multiple of 4).
template <int Chunks>
[[gnu::target("avx2")]] int RowHChunks(const std::uint8_t* __restrict src,
                                       std::uint8_t* __restrict dst, const int* offsets,
                                       const std::int16_t* weights, int chunks, int count) {
    if constexpr (Chunks > 0) {
        chunks = Chunks;
    }
    const int stride = chunks * 8;
    const __m128i rounder = _mm_set1_epi32(Rounder);
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        __m128i sums[4];
        for (int j = 0; j < 4; ++j) {
            const std::uint8_t* s = src + offsets[x + j];
            const std::int16_t* w = weights + static_cast<std::ptrdiff_t>(x + j) * stride;
            __m128i sum = _mm_setzero_si128();
            for (int c = 0; c < chunks; ++c) {
                const __m128i pixels =
                    _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + c * 8)));
                const __m128i coeffs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + c * 8));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(pixels, coeffs));
            }
            sums[j] = sum;
        }
        __m128i v =
            _mm_hadd_epi32(_mm_hadd_epi32(sums[0], sums[1]), _mm_hadd_epi32(sums[2], sums[3]));
        v = _mm_srai_epi32(_mm_add_epi32(v, rounder), WeightBits);
        v = _mm_packs_epi32(v, v);
        v = _mm_packus_epi16(v, v);
        const int four = _mm_cvtsi128_si32(v);
        std::memcpy(dst + x, &four, 4);
    }
    return x;
}

// Up to 8 taps, eight outputs at a time: two windows to a 256-bit register. The sums come out
// of the horizontal adds as outputs 0 2 4 6 | 1 3 5 7 and are interleaved back.
} // namespace

[[gnu::target("avx2")]] int RowH8(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst,
                                  const int* offsets, const std::int16_t* weights, int count) {
    const __m256i rounder = _mm256_set1_epi32(Rounder);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256i sums[4];
        for (int j = 0; j < 4; ++j) {
            const __m128i windows = _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + offsets[x + 2 * j])),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + offsets[x + 2 * j + 1])));
            const __m256i coeffs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                weights + static_cast<std::ptrdiff_t>(x + 2 * j) * 8));
            sums[j] = _mm256_madd_epi16(_mm256_cvtepu8_epi16(windows), coeffs);
        }
        __m256i v = _mm256_hadd_epi32(_mm256_hadd_epi32(sums[0], sums[1]),
                                      _mm256_hadd_epi32(sums[2], sums[3]));
        v = _mm256_srai_epi32(_mm256_add_epi32(v, rounder), WeightBits);
        const __m128i even = _mm256_castsi256_si128(v);
        const __m128i odd = _mm256_extracti128_si256(v, 1);
        const __m128i words =
            _mm_packs_epi32(_mm_unpacklo_epi32(even, odd), _mm_unpackhi_epi32(even, odd));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(words, words));
    }
    return x;
}

// Sixteen outputs at a time down the rows: the samples of two source rows interleaved and
// widened to 16 bits, then multiplied by the two rows' weights in one pair multiply-add.
// Returns how many outputs it wrote.
[[gnu::target("avx2")]] int RowV(const std::uint8_t* const* rows, const std::int16_t* weights,
                                 int taps, std::uint8_t* __restrict out, int count) {
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        __m256i lo = _mm256_set1_epi32(Rounder);
        __m256i hi = lo;
        for (int k = 0; k < taps; k += 2) {
            const bool pair = k + 1 < taps;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
            const __m128i b =
                pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x))
                     : _mm_setzero_si128();
            const int wb = pair ? weights[k + 1] : 0;
            const __m256i w = _mm256_set1_epi32(static_cast<int>(
                (static_cast<std::uint32_t>(static_cast<std::uint16_t>(wb)) << 16) |
                static_cast<std::uint16_t>(weights[k])));
            lo = _mm256_add_epi32(
                lo, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(a, b)), w));
            hi = _mm256_add_epi32(
                hi, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(a, b)), w));
        }
        // Outputs 0-7 in lo, 8-15 in hi; the pack works within 128-bit lanes.
        const __m256i words =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(_mm256_srai_epi32(lo, WeightBits),
                                                        _mm256_srai_epi32(hi, WeightBits)),
                                     0xD8);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + x),
            _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
    }
    return x;
}

[[gnu::target("avx2")]] int RowH(const std::uint8_t* src, std::uint8_t* dst, const int* offsets,
                                 const std::int16_t* weights, int chunks, int count) {
    // The common chunk counts get their own copies, with the inner loop's bound known.
    switch (chunks) {
    case 1:
        return RowHChunks<1>(src, dst, offsets, weights, 1, count);
    case 2:
        return RowHChunks<2>(src, dst, offsets, weights, 2, count);
    default:
        return RowHChunks<0>(src, dst, offsets, weights, chunks, count);
    }
}

} // namespace tov::engine::avx2
