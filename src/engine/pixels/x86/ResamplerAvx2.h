#pragma once
// The resampler's AVX2 passes. Callers check that the processor has AVX2 first. Each pass
// returns how many outputs it wrote; the plain code does the rest.
#include <cstdint>

namespace tov::engine {

// Weights are fixed point with this many fraction bits.
inline constexpr int kResampleWeightBits = 14;

namespace avx2 {

// Along a row, four outputs at a time; each output's weights padded to chunks of 8 taps.
int RowH(const std::uint8_t* src, std::uint8_t* dst, const int* offsets,
         const std::int16_t* weights, int chunks, int count);
// Along a row with at most 8 taps, eight outputs at a time.
int RowH8(const std::uint8_t* src, std::uint8_t* dst, const int* offsets,
          const std::int16_t* weights, int count);
// Down the rows, sixteen outputs at a time.
int RowV(const std::uint8_t* const* rows, const std::int16_t* weights, int taps, std::uint8_t* out,
         int count);

} // namespace avx2

} // namespace tov::engine
