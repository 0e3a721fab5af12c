/*
 * Hands out byte runs from the tail of the newest block and frees them all together. Take adds a
 * block when the current one is too full, Resize moves the tail, and two counters let Wasteful
 * tell when dead runs outweigh live ones.
 */
#include "platform/ui/text_runs.h"

#include <sys/mman.h>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kHugePage = size_t{2} << 20;  // blocks grow to this and stay

}  // namespace

char* TextRuns::Take(size_t n) {
  n = Rounded(n);
  // A run never spans two blocks: what is left of the current one is abandoned, and no later run
  // uses it.
  if (static_cast<size_t>(m_end - m_tail) < n) {
    // Each block twice the last, up to a huge page: a short list stays small.
    size_t size = m_blocks.empty() ? kFirstBlock : std::min(m_blocks.back().size * 2, kHugePage);
    // A run larger than the planned block gets a block of its own size.
    size = std::max(size, n);
    const size_t align = size >= kHugePage ? kHugePage : alignof(std::max_align_t);
    char* data = static_cast<char*>(::operator new(size, std::align_val_t{align}));
#ifdef MADV_HUGEPAGE
    if (size >= kHugePage) ::madvise(data, size - size % kHugePage, MADV_HUGEPAGE);  // a hint: may be refused
#endif
    m_blocks.push_back(Block{data, size, align});
    m_tail = data;
    m_end = data + size;
  }
  char* run = m_tail;
  m_tail += n;
  m_taken += n;
  return run;
}

// The size must be the run's current one, or the tail test fails. A run of 5 bytes occupies 8;
// growing it to 10 moves the tail to 12.
bool TextRuns::Resize(char* run, size_t size, size_t n) {
  size = Rounded(size);
  n = Rounded(n);
  if (run + size != m_tail || static_cast<size_t>(m_end - run) < n) return false;
  m_tail = run + n;
  m_taken = m_taken - size + n;
  return true;
}

bool TextRuns::Wasteful() const { return m_given > kFirstBlock && m_given > m_taken - m_given; }

void TextRuns::Clear() {
  // The alignment must match the one given to operator new, which is why each block records it.
  for (const Block& block : m_blocks) ::operator delete(block.data, std::align_val_t{block.align});
  m_blocks.clear();
  m_tail = m_end = nullptr;
  m_taken = m_given = 0;
}

// Only pointers and counters change hands, so runs keep their addresses.
void TextRuns::Swap(TextRuns& other) noexcept {
  std::swap(m_blocks, other.m_blocks);
  std::swap(m_tail, other.m_tail);
  std::swap(m_end, other.m_end);
  std::swap(m_taken, other.m_taken);
  std::swap(m_given, other.m_given);
}

}  // namespace ui
