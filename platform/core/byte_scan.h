// Byte tests eight bytes at a time, for runs through a whole table's text.
// Each answers whether ANY byte of the word passes; the answer is exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

constexpr uint64_t kEachByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

inline bool AnyByteZero(uint64_t w) { return ((w - kEachByte) & ~w & kHighBits) != 0; }
inline bool AnyByteIs(uint64_t w, unsigned char c) { return AnyByteZero(w ^ (kEachByte * c)); }
// REQUIRES: n <= 0x80.
inline bool AnyByteBelow(uint64_t w, unsigned char n) { return ((w - kEachByte * n) & ~w & kHighBits) != 0; }
inline bool AnyByteHigh(uint64_t w) { return (w & kHighBits) != 0; }

// How many bytes from p on, of n, pass byteOk. wordOk(w) must be true exactly
// when all eight bytes of w pass byteOk.
template <typename WordOk, typename ByteOk>
size_t CountWhile(const void* p, size_t n, WordOk wordOk, ByteOk byteOk) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  size_t i = 0;
  for (uint64_t w; i + 8 <= n; i += 8) {
    std::memcpy(&w, bytes + i, 8);
    if (!wordOk(w)) break;
  }
  while (i < n && byteOk(bytes[i])) ++i;
  return i;
}

// Whether all n bytes from p on pass byteOk, with wordOk as for CountWhile.
template <typename WordOk, typename ByteOk>
bool AllPass(const void* p, size_t n, WordOk wordOk, ByteOk byteOk) {
  if (n < 8) return CountWhile(p, n, wordOk, byteOk) == n;
  const auto* bytes = static_cast<const unsigned char*>(p);
  uint64_t w;
  for (size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&w, bytes + i, 8);
    if (!wordOk(w)) return false;
  }
  std::memcpy(&w, bytes + n - 8, 8);  // the last eight, overlapping the words before
  return wordOk(w);
}

}  // namespace platform
