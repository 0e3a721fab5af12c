// Big-endian encoding of the file's integers. Put... appends, Get... reads.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace pdb {

using Bytes = std::vector<BYTE>;

// Shifting, not copying memory, makes the result independent of the host's byte order: 0x1234 is
// appended as 0x12, then 0x34.
inline void PutWord(Bytes& out, WORD v) {
  out.push_back(static_cast<BYTE>(v >> 8));
  out.push_back(static_cast<BYTE>(v));
}
inline void PutDword(Bytes& out, DWORD v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<BYTE>(v >> shift));
}
// Overwrites two bytes already in place, for a value known only after its room was reserved. The
// caller guarantees the room.
inline void SetWord(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v >> 8);
  p[1] = static_cast<BYTE>(v);
}
inline void SetDword(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v >> 24);
  p[1] = static_cast<BYTE>(v >> 16);
  p[2] = static_cast<BYTE>(v >> 8);
  p[3] = static_cast<BYTE>(v);
}
inline WORD GetWord(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }
inline DWORD GetDword(const BYTE* p) {
  // Each cast precedes its shift because a BYTE promotes to int, where a first byte of 0x80 or
  // more would reach the sign bit.
  return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) | p[3];
}
inline ULONGLONG GetQword(const BYTE* p) { return (static_cast<ULONGLONG>(GetDword(p)) << 32) | GetDword(p + 4); }
inline void PutQword(Bytes& out, ULONGLONG v) {
  PutDword(out, static_cast<DWORD>(v >> 32));
  PutDword(out, static_cast<DWORD>(v));
}

}  // namespace pdb
