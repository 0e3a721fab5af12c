// Where a list keeps its rows' texts: runs of bytes carved one after another
// from blocks that never move. A list of 64,001 rows costs a few blocks
// rather than an allocation per row, and the big blocks may be backed by huge
// pages: one page fault where there would be 512.
//
// A run is taken at the tail and may grow there while it is the last one
// taken. A run given back is only counted: its bytes are reclaimed when the
// owner copies the live runs to a fresh store (see Wasteful).
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace ui {

class TextRuns {
 public:
  TextRuns() = default;
  TextRuns(const TextRuns&) = delete;
  TextRuns& operator=(const TextRuns&) = delete;
  ~TextRuns() { Clear(); }

  // n bytes of room, 4-aligned; valid until Clear. O(1) amortised.
  char* Take(size_t n);
  // Grows or shrinks run, taken with size bytes, to n bytes where it lies:
  // true when it is the last run taken and its block has the room.
  bool Resize(char* run, size_t size, size_t n);
  void GiveBack(size_t size) { m_given += Rounded(size); }
  // True when given-back runs hold more than the live ones, and enough to
  // be worth copying the live ones out.
  bool Wasteful() const;
  void Clear();
  void Swap(TextRuns& other) noexcept;

 private:
  struct Block {
    char* data;
    size_t size;
    size_t align;
  };
  static size_t Rounded(size_t n) { return (n + 3) & ~size_t{3}; }
  std::vector<Block> m_blocks;
  char* m_tail = nullptr;
  char* m_end = nullptr;
  size_t m_taken = 0;  // bytes of every run taken
  size_t m_given = 0;  // of those, given back
};

}  // namespace ui
